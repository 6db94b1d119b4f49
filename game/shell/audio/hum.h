// Engine hum and radio chatter: two per-frame sound steps that turn the state
// of the world into sound. Every body with a hum contributes to one looping
// voice of its hum slot; now and then a chatter sound plays at the first
// selected body.
#pragma once

#include "game/shell/audio/sound_world.h"

#include <cstdint>

struct stcHumAccumulator {
    uint8_t bActive;
    uint8_t bWasActive;
    float fRange;
    float fGainSum;
    float fDirX;
    float fDirZ;
    float fNearest;
};
extern stcHumAccumulator g_aHumAccumulators[250];

void Sound_vAttachSound(int slot, SoundBody* body, const D3DVECTOR& localPosition, float rangeFactor);
void Sound_vDetachSound(int slot, SoundBody* body);
void Sound_vDetachAllSounds();
int Sound_iEnableHumSounds(bool on);
void Sound_vSetHumVolume(int index);
void Sound_vInitHum();
void Sound_vReleaseHum();
void Sound_vUpdateHum();
void Sound_vUpdateChatter();
