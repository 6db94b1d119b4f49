// Sightings of enemy forces and the computer player's answer to them: the
// clusters of what a player sees (the general list, for the viewing
// player's combat music, and the computer player's own list), the weighing
// of each cluster against the fleet, the units sent to converge on it, and
// the retreat of units that stand far from home when the enemy is stronger.
#include <algorithm>
#include <vector>

#include "game/bodies/body.h"
#include "game/bodies/computer.h"
#include "game/bodies/formation.h"
#include "game/bodies/sensors.h"
#include "game/bodies/weapons.h"
#include "game/foundation/profiler.h"
#include "game/players/aitick.h"
#include "game/players/personality.h"
#include "game/players/player.h"
#include "game/players/playerservices.h"
#include "game/players/playertable.h"
#include "game/shell/audio/music.h"
#include "game/shell/config/settings.h"
#include "game/tables/combat.h"
#include "game/tables/records.h"

namespace {

constexpr int kProfileSetSightings = 58;
constexpr int kProfileCheckSightings = 59;
// Two bodies within this distance belong to one sighting.
constexpr float kSightingRange2 = 30000.0f * 30000.0f;
// A unit weighs a sighting within this distance of where it is headed.
constexpr float kConvergeRange2 = 2.5e11f;
// A unit with a sensor task retreats only from a sighting this near.
constexpr float kRetreatRange2 = 1e10f;
constexpr int kMaxFormationMembers = 512;
constexpr int kSightingBaseValue = 30;
constexpr int kSightingPlatformValue = 5;
constexpr int kBattleMood = 3;
constexpr int kGameMode = 2;

// The AI order kinds the threat response reads and sets.
enum { ACTION_GUARD = 1, ACTION_STRIKE = 7, ACTION_CONVERGE = 9, ACTION_ATTACK = 10, ACTION_RETREAT = 15 };

float fSightDistance2(const D3DVECTOR& a, const D3DVECTOR& b) {
    const D3DVECTOR d = a - b;
    return d.x * d.x + d.y * d.y + d.z * d.z;
}

// Alive, of another team, fully detected by the team, its computer working.
bool bVisibleToTeam(const cssBodyTransform* b, int team) {
    if (!bLivingBody(b) || b->iTeamId == team) return false;
    const cssBody* body = b->pBodyOrNull();
    if (!body || team < 0 || body->iGetDetection(team) != 3) return false;
    return !b->pComputer || !b->pComputer->bIsDisabled;
}

int iValueAgainst(const cssUnitType* type, const cssUnitType* threat) {
    if (!type || !threat) return 0;
    return iGetCombatValue(type->iCategory, type->iIndex, threat->iCategory, threat->iIndex);
}

// The formation a unit is, if it is one (a body never is: it is answered
// without the type search).
cssFormation* pAsFormation(cssBodyTransform* b) { return b->pBodyOrNull() ? nullptr : dynamic_cast<cssFormation*>(b); }

// A body's combat value against the threat type; a formation's is the sum
// over its members (member formations flattened, at most 512).
int iBodyValueAgainst(cssBodyTransform* b, const cssUnitType* threat) {
    cssFormation* f = pAsFormation(b);
    if (!f) return iValueAgainst(b->pUnitType, threat);
    // Filled up to the count the walk answers.
    cssBodyTransform* members[kMaxFormationMembers + 1];
    const int n = f->iGetAllMembers(members, kMaxFormationMembers + 1, 0);
    int value = 0;
    for (int i = 0; i < n; ++i)
        if (members[i] && members[i]->iTransformType != TRANSFORMTYPE_FORMATION)
            value += iValueAgainst(members[i]->pUnitType, threat);
    return value;
}

stcAIOrder* pOrderOf(cssBodyTransform* b) { return b && b->pComputer ? b->pComputer->pAIOrder.get() : nullptr; }

// Adds a contribution to the first sighting within range (it moves to the
// body and counts again), or opens a new sighting at the head of the list.
void vMergeSighting(std::vector<stcSighting>& list, const cssBodyTransform* body, int value, uint32_t tick,
                    bool keepZero) {
    const D3DVECTOR& at = body->TranslationVector;
    for (stcSighting& s : list) {
        // The x part alone out of range puts the whole distance out of range
        // (the sum of squares is never below one of them).
        const float dx = s.rLocation.x - at.x;
        if (dx * dx > kSightingRange2) continue;
        if (fSightDistance2(s.rLocation, at) > kSightingRange2) continue;
        s.iFleetValue += value;
        s.rLocation = body->TranslationVector;
        s.bLostShips = 0;
        s.uUpdate = tick;
        return;
    }
    if (!keepZero && value == 0) return;
    stcSighting fresh;
    fresh.rLocation = body->TranslationVector;
    fresh.iFleetValue = value;
    fresh.uUpdate = tick;
    list.insert(list.begin(), fresh);
}

void vDropSpentSightings(std::vector<stcSighting>& list) {
    list.erase(std::remove_if(list.begin(), list.end(),
                              [](const stcSighting& s) { return s.bLostShips != 0 || s.iFleetValue == 0; }),
               list.end());
}

// The value of a satellite in the general list: a space port counts as a
// base, a platform or later satellite 5, others nothing.
int iSatelliteValue(const cssBodyTransform* b) {
    const int t = b->iGetUnitType();
    if (t == SPACEPORT) return kSightingBaseValue;
    return t >= MISSILE_PLATFORM ? kSightingPlatformValue : 0;
}

// The reach of a unit's second sensors: a formation's widest member, a
// ship's second sensor (0 without one).
float fSecondSensorRange(cssBodyTransform* b) {
    if (cssFormation* f = pAsFormation(b)) return f->fGetMaxSensor2Range();
    if (!b->pSensor || b->pSensor->ppSensorRanges.size() < 2) return 0.0f;
    return b->pSensor->ppSensorRanges[1].fRange;
}

bool bHostileInReach(cssBodyTransform* b) { return b->pComputer && b->pComputer->prCheckProximityForAI(b); }

// The units of the threat response: alive, owned, with a computer, not in
// a special formation.
bool bCommandable(cssBodyTransform* b, int player) {
    return bLivingBody(b) && b->iOwner == player && b->pComputer && !cssBodyTransform::bIsInSpecialFormation(b);
}

bool bArmedCapital(cssBodyTransform* b) {
    return b->iGetUnitClass() == SHIP_CAPITAL && b->pWeapon && b->pWeapon->bHasWeapons;
}

}  // namespace

// --- The general list -------------------------------------------------------------------------

void cssPlayer::vCheckSightings() {
    ProfileSectionScope section(kProfileCheckSightings);
    if (!g_PlayerSettings.bPlayerSightings) return;
    const uint32_t tick = static_cast<uint32_t>(Players_Services().iUpdateTick());
    for (stcSighting& s : prSightings) s.iFleetValue = 0;
    for (int slot = 0; slot < iNumPlayers && slot < kMaxPlayers; ++slot) {
        cssPlayer* other = aprPlayers[slot];
        if (!other || other == this || other->iTeamId == iTeamId) continue;
        for (cssBodyTransform* b : other->prShips.Snapshot())
            if (b->iTransformType == TRANSFORMTYPE_SHIP && bVisibleToTeam(b, iTeamId))
                vMergeSighting(prSightings, b, iThreatValue(b->pUnitType), tick, true);
        for (cssBodyTransform* b : other->prBases.Snapshot())
            if (bVisibleToTeam(b, iTeamId)) vMergeSighting(prSightings, b, kSightingBaseValue, tick, true);
        for (cssBodyTransform* b : other->prSatellites.Snapshot())
            if (bVisibleToTeam(b, iTeamId)) vMergeSighting(prSightings, b, iSatelliteValue(b), tick, true);
    }
    vDropSpentSightings(prSightings);
    if (this != prViewingPlayer) return;

    const int level = iSightingDangerLevel();
    const AudioSettings& audio = g_Settings.Audio;
    if (g_Settings.game_mode != kGameMode || Players_Services().bIsFadeActive()) return;
    if (level == 0) {
        if (Music_iGetMood() == kBattleMood) Music_iSetMood(iOldMood);
        Music_vSetMasterVolume(audio.small_volume);
        return;
    }
    if (Music_iGetMood() != kBattleMood) {
        iOldMood = Music_iGetMood();
        Music_iSetMood(kBattleMood);
    }
    Music_vSetMasterVolume(level == 1 ? audio.small_volume : level == 2 ? audio.medium_volume : audio.large_volume);
}

void cssPlayer::vSetSightings(cssBodyTransform* body) {
    ProfileSectionScope section(kProfileSetSightings);
    if (!g_PlayerSettings.bPlayerSightings || !body) return;
    if (body->iTransformType != TRANSFORMTYPE_SHIP || body->iTeamId == iTeamId) return;
    const int value = iThreatValue(body->pUnitType);
    for (stcSighting& s : prSightings) {
        if (fSightDistance2(s.rLocation, body->TranslationVector) > kSightingRange2) continue;
        s.bLostShips = 1;
        s.iFleetValue -= value;
    }
}

int cssPlayer::iSightingDangerLevel() const {
    const AudioSettings& audio = g_Settings.Audio;
    int level = 0;
    for (const stcSighting& own : prSightings)
        for (int slot = 0; slot < iNumPlayers && slot < kMaxPlayers; ++slot) {
            const cssPlayer* other = aprPlayers[slot];
            if (!other || other == this || other->iTeamId == iTeamId) continue;
            for (const stcSighting& enemy : other->prSightings) {
                if (!(fSightDistance2(own.rLocation, enemy.rLocation) < kSightingRange2)) continue;
                if (level < 3 && own.iFleetValue >= audio.large_combat_min_me &&
                    enemy.iFleetValue >= audio.large_combat_min_enemy)
                    level = 3;
                else if (level < 2 && own.iFleetValue >= audio.medium_combat_min_me &&
                         enemy.iFleetValue >= audio.medium_combat_min_enemy)
                    level = 2;
                else if (level == 0 && own.iFleetValue >= audio.small_combat_min_me &&
                         enemy.iFleetValue >= audio.small_combat_min_enemy)
                    level = 1;
            }
        }
    return level;
}

// --- The computer player's list ---------------------------------------------------------------

void cssPlayer::vUpdateAISightings(const cssUnitType* threat) {
    const uint32_t tick = static_cast<uint32_t>(Players_Services().iUpdateTick());
    // The walk's buffer is kept from tick to tick.
    std::vector<cssBodyTransform*> local;
    std::vector<cssBodyTransform*>& ships = prAIState ? prAIState->tick.sightShips : local;
    for (int slot = 0; slot < iNumPlayers && slot < kMaxPlayers; ++slot) {
        cssPlayer* other = aprPlayers[slot];
        if (!other || other == this || other->iTeamId == iTeamId) continue;
        TypeValueRun value([threat](const cssUnitType* type) { return iValueAgainst(type, threat); });
        for (cssBodyTransform* b : rAIPlanWalk(other->prShips, ships))
            if (b->iTransformType == TRANSFORMTYPE_SHIP && bVisibleToTeam(b, iTeamId))
                vMergeSighting(prAISightings, b, value(b->pUnitType), tick, false);
    }
}

void cssPlayer::vAISightingsTick(const cssUnitType* threat) {
    stcAIState* ai = prAIState.get();
    if (!ai) return;
    for (stcSighting& s : prAISightings) s.iFleetValue = 0;
    vUpdateAISightings(threat);
    vDropSpentSightings(prAISightings);
    const float gather = prPersonality ? prPersonality->fGatherDistance : 0.0f;
    const float far2 = (3.0f * gather) * (3.0f * gather);
    // Before the player's first gather points are placed (the builders'
    // step places them, later in its first tick) no unit stands far from
    // them: the world's origin is no place to measure a retreat from.
    const D3DVECTOR& main = ai->rMainForceLocation[3];
    const bool placed = main.x != 0.0f || main.y != 0.0f || main.z != 0.0f;
    // The units offered a retreat: the ships, then the formations, that stand
    // far from their gather points. Where a unit stands and where it
    // gathers stay as they are through this step (weighing and retreating
    // change orders, doctrines and missions only), so the units far away
    // are picked once, and again only when a list has changed meanwhile.
    std::vector<cssBodyTransform*>& far = ai->tick.sightUnits;
    bool picked = false;
    uint32_t shipsSeen = 0, groupsSeen = 0;
    auto pickFar = [&] {
        far.clear();
        auto keepFar = [&](const std::vector<cssBodyTransform*>& list) {
            for (cssBodyTransform* b : list) {
                D3DVECTOR home;
                ai->vGetGatherPoint(home, b);
                if (!(fSightDistance2(b->TranslationVector, home) < far2)) far.push_back(b);
            }
        };
        std::vector<cssBodyTransform*>& walk = ai->tick.sightGroups;
        keepFar(rAIPlanWalk(prShips, walk));
        keepFar(rAIPlanWalk(prFormations, walk));
        shipsSeen = prShips.uChanges();
        groupsSeen = prFormations.uChanges();
        picked = true;
    };
    // The list is not changed below; each sighting is weighed in turn.
    for (size_t i = 0; i < prAISightings.size(); ++i) {
        stcSighting& s = prAISightings[i];
        if (iAssessSighting(s) <= 0 || !placed) continue;
        if (!picked || shipsSeen != prShips.uChanges() || groupsSeen != prFormations.uChanges()) pickFar();
        for (cssBodyTransform* b : far) {
            // Every test here only reads: the cheap ones first.
            const stcAIOrder* order = pOrderOf(b);
            if (!order || order->iAction > ACTION_ATTACK) continue;
            if (!bCommandable(b, iPlayerId)) continue;
            vOrderRetreat(b, s, order->iAction < 4 ? 1 : 0);
        }
    }
}

int cssPlayer::iSightingContribution(cssBodyTransform* body, const stcSighting& s, int ownPosition, int sensorTest) {
    const stcAIOrder* order = pOrderOf(body);
    if (!body || !order) return 0;
    const D3DVECTOR p = ownPosition ? body->TranslationVector : order->rDest;
    const int a = order->iAction;
    bool contributes = false;
    if (a < 5 && sensorTest) {
        if (!body->pSensor && !pAsFormation(body)) {
            contributes = true;
        } else {
            const float range = fSecondSensorRange(body);
            contributes = bHostileInReach(body) && fSightDistance2(s.rLocation, p) <= range * range;
        }
    } else {
        contributes = a == ACTION_STRIKE || fSightDistance2(s.rLocation, p) <= kConvergeRange2;
    }
    return contributes ? iBodyValueAgainst(body, prThreatUnitType) : 0;
}

int cssPlayer::iAssessSighting(stcSighting& s) {
    stcAIState* ai = prAIState.get();
    const int V = s.iFleetValue;
    if (!ai || V <= 0) return 0;
    int R = V;
    if (!(V > 2 * ai->iFleetStrength)) {
        const std::vector<cssBodyTransform*>& groups = rAIPlanWalk(prFormations, ai->tick.sightGroups);
        const std::vector<cssBodyTransform*>& ships = rAIPlanWalk(prShips, ai->tick.sightShips);
        auto action = [](cssBodyTransform* b) {
            const stcAIOrder* o = pOrderOf(b);
            return o ? o->iAction : -1;
        };
        auto joining = [](cssBodyTransform* b) { return b->prFindMission(MISSION_JOINFORMATION) != nullptr; };
        // Until the commitment below nothing is changed: each unit's order
        // kind is read once for all the weighing passes, and only the units
        // that can be sent are kept, with their kinds, in list order.
        using WeighedUnit = stcAIState::TickValues::WeighedUnit;
        constexpr int kNotCommandable = -2;
        // Only the kinds below CONVERGE FOR ATTACK and ATTACK itself are ever
        // weighed or sent, and of the ships below CONVERGE FOR ATTACK only
        // the armed capital ones: any other unit is left out without the
        // commandable test.
        auto weighed = [](cssBodyTransform* b, int a, bool ship) {
            if (a == ACTION_ATTACK) return true;
            return a >= 0 && a < ACTION_CONVERGE && (!ship || bArmedCapital(b));
        };
        auto readStates = [&](const std::vector<cssBodyTransform*>& list, std::vector<WeighedUnit>& states,
                              bool ships) {
            states.clear();
            for (cssBodyTransform* b : list) {
                const int a = bLivingBody(b) ? action(b) : -1;
                if (weighed(b, a, ships) && bCommandable(b, iPlayerId)) states.push_back({b, a});
            }
        };
        std::vector<WeighedUnit>& groupStates = ai->tick.sightGroupStates;
        std::vector<WeighedUnit>& shipStates = ai->tick.sightShipStates;
        // What already attacks near it.
        readStates(groups, groupStates, false);
        for (const WeighedUnit& u : groupStates)
            if (u.iAction == ACTION_ATTACK) R -= iSightingContribution(u.pBody, s, 0, 0);
        if (R < 1) return R;
        readStates(ships, shipStates, true);
        for (const WeighedUnit& u : shipStates)
            if (u.iAction == ACTION_ATTACK) R -= iSightingContribution(u.pBody, s, 0, 0);
        if (R < 1) return R;
        // What could be sent, weighed without changing anything.
        int R2 = R;
        struct Pass {
            bool formations;
            int below;       // iAction below this (-1: equal to `equal`)
            int equal;
            bool capitalOnly;
            bool notJoining;
            int ownPosition, sensorTest;
        };
        const Pass planning[] = {
            {false, -1, ACTION_ATTACK, false, true, 0, 0},   {true, -1, ACTION_STRIKE, false, false, 1, 0},
            {false, -1, ACTION_STRIKE, true, true, 1, 0},    {true, ACTION_CONVERGE, 0, false, false, 1, 1},
            {false, ACTION_CONVERGE, 0, true, false, 1, 1},
        };
        // `a`: the unit's order kind, or kNotCommandable.
        auto matchesState = [&](cssBodyTransform* b, int a, const Pass& pass) {
            if (a == kNotCommandable) return false;
            if (pass.below >= 0 ? !(a >= 0 && a < pass.below) : a != pass.equal) return false;
            if (pass.capitalOnly && !bArmedCapital(b)) return false;
            return !(pass.notJoining && joining(b));
        };
        auto matches = [&](cssBodyTransform* b, const Pass& pass) {
            return matchesState(b, bCommandable(b, iPlayerId) ? action(b) : kNotCommandable, pass);
        };
        for (const Pass& pass : planning) {
            if (R2 < 1) break;
            for (const WeighedUnit& u : pass.formations ? groupStates : shipStates) {
                if (R2 < 1) break;
                if (matchesState(u.pBody, u.iAction, pass))
                    R2 -= iSightingContribution(u.pBody, s, pass.ownPosition, pass.sensorTest);
            }
        }
        if (R2 < 1) {
            const Pass commit[] = {
                {true, -1, ACTION_STRIKE, false, false, 1, 1},
                {false, -1, ACTION_STRIKE, true, true, 1, 1},
                {true, ACTION_CONVERGE, 0, false, false, 1, 1},
                {false, ACTION_CONVERGE, 0, true, false, 1, 1},
            };
            for (const Pass& pass : commit)
                for (cssBodyTransform* b : pass.formations ? groups : ships) {
                    if (!matches(b, pass)) continue;
                    const int c = iSightingContribution(b, s, 1, 1);
                    if (c == 0) continue;
                    b->pComputer->vSetDoctrine(b, 0, 0);
                    stcAIOrder* o = pOrderOf(b);
                    o->iAction = ACTION_CONVERGE;
                    o->rDest = s.rLocation;
                    ai->iFleetStrength -= c;
                    R -= c;
                    if (R < 1) return R;
                }
        }
        if (static_cast<float>(R2) / static_cast<float>(V) <= 0.5f) R = 0;
    }
    return static_cast<float>(R) / static_cast<float>(V) > 0.2f ? R : 0;
}

void cssPlayer::vOrderRetreat(cssBodyTransform* body, const stcSighting& s, int flag) {
    stcAIOrder* order = pOrderOf(body);
    if (!order || body->prFindMission(MISSION_FAST_DOCK) || order->iAction == ACTION_GUARD) return;
    const float d2 = fSightDistance2(s.rLocation, body->TranslationVector);
    if (order->iAction < 5 && flag) {
        if (body->pSensor || pAsFormation(body)) {
            const float range = fSecondSensorRange(body);
            if (!bHostileInReach(body) || d2 > range * range) return;
        }
    } else if (d2 > kRetreatRange2) {
        return;
    }
    order->iAction = ACTION_RETREAT;
    body->pComputer->vSetDoctrine(body, 9, 0);
    body->prGiveMission(MISSION_FREE, {}, {}, {}, 1, 1);
}

// --- The players' services answer with the player's own sightings -----------------------------

void PlayerServices::vCheckSightings(cssPlayer& player) { player.vCheckSightings(); }
void PlayerServices::vSetSightings(cssPlayer& player, cssBodyTransform* body) { player.vSetSightings(body); }
