/*
 * Plays the continuous hums attached to bodies and the occasional chatter of the selected body.
 * Many bodies can share one sound slot, so Sound_vUpdateHum first gathers their gains, directions
 * and nearest distance into one accumulator per slot, then places a single looping voice for each
 * slot. Attaching and detaching only change fields on the body, and the next update turns them
 * into sound. Sound_vInitHum clears the accumulators and marks the channel initialised; enabling
 * is a separate call. Bodies, listener view and random source are reached through qel::Installed.
 */
#include "game/shell/audio/hum.h"

#include "game/shell/config/settings.h"
#include "game/shell/audio/soundmgr.h"

#include <cfloat>
#include <cmath>

// Indexed by sound slot, so it must have at least SOUND_SLOT_COUNT entries.
stcHumAccumulator g_aHumAccumulators[250];

namespace {

uint32_t g_uChatterSeed = 0x2545F491u;

// The fallback stream gives 0 to 32767, taken from the upper half of the seed because the low bits
// of such a generator repeat quickly.
uint32_t localRandom() {
    uint32_t drawn = 0;
    if (qel::Installed<SoundRandom>::get().bDraw(&drawn)) return drawn;
    // Our own stream when none is installed (never the game's stream).
    g_uChatterSeed = g_uChatterSeed * 1103515245u + 12345u;
    return (g_uChatterSeed >> 16) & 0x7FFFu;
}

// Gives the slot only if it is loaded and of type 0; the null result lets callers skip all other
// slots with one test.
cssSoundSlot* humSlot(int slot) {
    cssSoundSlot* s = Sound_rManager().pSlot(slot);
    return (s && s->bIsLoaded() && s->iType == 0) ? s : nullptr;
}

void stopBodyHums() {
    for (SoundBody* b : qel::Installed<SoundBodies>::get().rBodies()) {
        if (!b || b->bDestroyed) continue;
        if (cssSoundSlot* s = humSlot(b->hum.iHumSlot)) s->iStop();
    }
}

// Treats the point as a row vector, with the translation in the matrix's fourth row. With an
// identity rotation and m[3] = {10, 0, 0}, the point {1, 2, 3} becomes {11, 2, 3}.
D3DVECTOR transformPoint(const D3DVECTOR& p, const SoundMatrix& m) {
    return D3DVECTOR{p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0],
                     p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1],
                     p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2]};
}

// Decides whether a body is heard in this update. Its slot range test also protects the
// accumulator index used by the caller. Transform types below SOUND_TRANSFORMTYPE_BODY skip the
// state and detection tests.
bool bodyContributes(const SoundBody& b, uint32_t now) {
    if (b.bDestroyed || b.hum.iHumSlot < 0 || b.hum.iHumSlot >= SOUND_SLOT_COUNT) return false;
    if (b.iTransformType >= SOUND_TRANSFORMTYPE_BODY) {
        if (!b.aiStateFlags[0] || !b.aiStateFlags[1]) return false;
        if (g_Settings.Interface.flag_fog_of_war && !g_Settings.Scenario.flag_scenario_edit_mode &&
            b.iTransformType != SOUND_TRANSFORMTYPE_ASTEROID && b.iTransformType != SOUND_TRANSFORMTYPE_NAVPOINT) {
            int player = qel::Installed<SoundView>::get().iViewingPlayer;
            if (player < 0 || player > 15) return false;
            // Detection holds two bits for each player, sixteen players in 32 bits: player 3 uses
            // bits 6 and 7. Zero means the viewer has not detected the body, so its hum must not
            // give it away.
            if (((b.iDetection >> (player * 2)) & 3) == 0) return false;
        }
        if (!b.aiStateFlags[2]) return false;
    }
    // Unsigned difference: the clock wraps.
    if (static_cast<int32_t>(now - b.hum.uHumStartTime) < 0) return false;
    return humSlot(b.hum.iHumSlot) != nullptr;
}

}  // namespace

void Sound_vAttachSound(int slot, SoundBody* body, const D3DVECTOR& localPosition, float rangeFactor) {
    if (!body || slot < 0 || slot >= SOUND_SLOT_COUNT) return;
    body->hum.iHumSlot = slot;
    body->hum.fHumRangeFactor = rangeFactor;
    body->hum.vHumLocalPosition = localPosition;
    // The hum waits for the slot's delay. With a delay of 200 ms, bodyContributes first sees a
    // difference of -200 and keeps the body silent until it reaches 0.
    body->hum.uHumStartTime = Audio_uMsCount() + static_cast<uint32_t>(Sound_rManager().aSlots[slot].iDelay);
}

// Does nothing if the body has since been given another slot. The voice is not stopped here; the
// next Sound_vUpdateHum does that once no body feeds the slot.
void Sound_vDetachSound(int slot, SoundBody* body) {
    if (body && body->hum.iHumSlot == slot) body->hum.iHumSlot = -1;
}

void Sound_vDetachAllSounds() {
    for (SoundBody* b : qel::Installed<SoundBodies>::get().rBodies())
        if (b && !b->bDestroyed) b->hum.iHumSlot = -1;
}

int Sound_iEnableHumSounds(bool on) {
    // Voices are stopped here because Sound_vUpdateHum returns early when the channel is off and
    // would leave them looping.
    if (!on) stopBodyHums();
    g_SoundState.aSoundChannels[SOUNDCH_HUM].bEnabled = on ? 1 : 0;
    return 0;
}

// Keeps the index, not the converted volume, since Sound_vUpdateHum converts it again for each
// voice it plays.
void Sound_vSetHumVolume(int index) {
    g_SoundState.aSoundChannels[SOUNDCH_HUM].iVolume = index;
    stcSoundParams p{};
    p.dwFlags = SOUNDPARAM_VOLUME;
    p.iVolume = Sound_iVolumeOfIndex(index);
    for (int i = 0; i < SOUND_SLOT_COUNT; ++i)
        if (cssSoundSlot* s = humSlot(i)) s->vSetParams(p);
}

void Sound_vInitHum() {
    for (stcHumAccumulator& a : g_aHumAccumulators) a = stcHumAccumulator{0, 0, 0.0f, 0.0f, 0.0f, 0.0f, FLT_MAX};
    g_SoundState.aSoundChannels[SOUNDCH_HUM].bInitialised = 1;
}

void Sound_vReleaseHum() {
    stopBodyHums();
    g_SoundState.aSoundChannels[SOUNDCH_HUM].bEnabled = 0;
    g_SoundState.aSoundChannels[SOUNDCH_HUM].bInitialised = 0;
}

void Sound_vUpdateHum() {
    if (!Sound_bChannelOn(SOUNDCH_HUM) || !qel::Installed<SoundView>::bInstalled()) return;
    for (stcHumAccumulator& a : g_aHumAccumulators) {
        // Must be saved before bActive is cleared: the pair tells the second pass which voices
        // have just lost their last body.
        a.bWasActive = a.bActive;
        a.bActive = 0;
        a.fRange = 0.0f;
        a.fGainSum = 0.0f;
        a.fDirX = 0.0f;
        a.fDirZ = 0.0f;
        a.fNearest = FLT_MAX;
    }
    const uint32_t now = Audio_uMsCount();

    {
        for (SoundBody* b : qel::Installed<SoundBodies>::get().rBodies()) {
            if (!b || !bodyContributes(*b, now)) continue;
            D3DVECTOR world = transformPoint(b->hum.vHumLocalPosition, b->mWorld);
            D3DVECTOR rel{};
            if (!Sound_bListenerRelative(world, rel)) continue;
            const float d2 = rel.x * rel.x + rel.y * rel.y + rel.z * rel.z;
            const float range = b->fRadiusMax * b->hum.fHumRangeFactor;
            float dist = 0.0f, gain = 1.0f, dx = 0.0f, dz = 0.0f;
            // A body exactly at the listener has no direction. It keeps full gain and adds none,
            // which avoids dividing by zero.
            if (d2 > 0.0f) {
                dist = std::sqrt(d2);
                // Full gain inside the hum range, then falling with distance: range 50 at distance
                // 200 gives 0.25.
                gain = range < dist ? range / dist : 1.0f;
                dx = rel.x / dist * gain;
                dz = rel.z / dist * gain;
            }
            stcHumAccumulator& a = g_aHumAccumulators[b->hum.iHumSlot];
            a.fGainSum += gain;
            a.fDirX += dx;
            a.fDirZ += dz;
            a.fRange = range;
            if (dist < a.fNearest) a.fNearest = dist;
            a.bActive = 1;
        }
    }

    for (int i = 0; i < SOUND_SLOT_COUNT; ++i) {
        cssSoundSlot* s = humSlot(i);
        if (!s) continue;
        stcHumAccumulator& a = g_aHumAccumulators[i];
        if (a.bActive) {
            const float n = a.fNearest;
            // A gain sum of zero (bodies of no hum range) places the voice
            // straight above the listener instead of dividing by zero.
            const float gx = a.fGainSum > 0.0f ? a.fDirX / a.fGainSum : 0.0f;
            const float gz = a.fGainSum > 0.0f ? a.fDirZ / a.fGainSum : 0.0f;
            // What the averaged direction lacks to length 1 goes upward. A lone body at {60, 0,
            // 80} gives 0.6 and 0.8, so l is about 0 and the voice sits at the body. Two equal
            // ones to left and right cancel out, so l is 1 and the voice is centred overhead at
            // the nearest distance.
            const float l = 1.0f - gx * gx - gz * gz;
            stcSoundParams p{};
            p.dwFlags = SOUNDPARAM_ALL;
            p.vPosition = D3DVECTOR{gx * n, l > 0.0f ? std::sqrt(l) * n : 0.0f, gz * n};
            p.vVelocity = D3DVECTOR{0.0f, 0.0f, 0.0f};
            p.fMinDistance = a.fRange;
            p.fMaxDistance = 500.0f * a.fRange;
            p.iVolume = Sound_iVolumeOfIndex(g_SoundState.aSoundChannels[SOUNDCH_HUM].iVolume);
            // Beyond 500 times the range the voice is stopped rather than left looping unheard.
            if (p.fMaxDistance < n)
                s->iStop();
            else
                s->vPlay(p, true);
        } else if (a.bWasActive) {
            s->iStop();
        }
    }
}

// Starts at most one chatter sound, at the first selected body. All tests come before the random
// draws, so a call that cannot play uses up no numbers.
void Sound_vUpdateChatter() {
    if (!Sound_bChannelOn(SOUNDCH_3D) || !qel::Installed<SoundView>::bInstalled()) return;
    const AudioSettings& c = g_Settings.Audio;
    // Ensures a non-zero divisor for the slot choice and keeps the whole chatter block inside the
    // slots. Subtracting, instead of adding start and number, cannot overflow.
    if (!c.sound_chatter_enabled || c.sound_chatter_num < 1 || c.sound_chatter_start < 0 ||
        c.sound_chatter_start > SOUND_SLOT_COUNT - c.sound_chatter_num)
        return;
    cssSoundManager& m = Sound_rManager();
    // Any 3D slot of type 2 still playing holds back the next one, so chatter never overlaps.
    for (cssSoundSlot& s : m.aSlots)
        if (s.bIsLoaded() && s.b3D && s.iType == 2 && s.bIsPlaying()) return;
    const SoundView& view = qel::Installed<SoundView>::get();
    if (view.selection.empty() || !view.selection[0]) return;
    // Lets about one call in eight through, so how often chatter is heard depends on how often
    // this is called.
    if ((localRandom() & 7u) != 0) return;
    // With start 10, number 4 and a draw of 7, the remainder 3 picks slot 13.
    const int slot = c.sound_chatter_start + static_cast<int>(localRandom() % static_cast<uint32_t>(c.sound_chatter_num));
    const SoundBody& b = *view.selection[0];
    Sound_vUpdate3DSound(b.vPosition, b.vVelocity, slot, 4.0f * b.fRadiusMax, 4000.0f * b.fRadiusMax);
}
