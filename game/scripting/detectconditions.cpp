// The detection, docking, scanning and harvest conditions: DETECTED (a
// player's units see given bodies, or fail to), DOCKED (a unit is docked,
// or holds a given body docked), SCANNED (a player has scanned a body) and
// CANNOT HARVEST (a player has lost every means of gathering resources).
// None of them reads the trigger's owner flags.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "game/bodies/asteroid.h"
#include "game/bodies/body.h"
#include "game/bodies/bodytuning.h"
#include "game/bodies/bodykinds.h"
#include "game/bodies/sensors.h"
#include "game/foundation/profiler.h"
#include "game/players/player.h"
#include "game/scripting/runnerservices.h"
#include "game/scripting/scriptbodies.h"
#include "game/scripting/scriptunits.h"
#include "game/scripting/triggerclasses.h"
#include "game/scripting/unitindex.h"
#include "game/scripting/unitmatch.h"
#include "game/tables/records.h"
#include "game/tables/tables.h"

namespace {

enum : int {
    kSectionCannotHarvest = 111,
    kSectionDetected = 123,
    kSectionDocked = 124,
    kSectionScanned = 137,
};

// What a unit or resource costs when its race lists none.
constexpr float kUnlistedPrice = 1000000.0f;

// The reach of sensor n of a unit (0 the inner, 1 the outer; 0 without one).
float fSensorReach(const cssBodyTransform* unit, int n) {
    if (!unit->pSensor || static_cast<int>(unit->pSensor->ppSensorRanges.size()) <= n) return 0.0f;
    return unit->pSensor->ppSensorRanges[static_cast<size_t>(n)].fRange;
}

// The player's team's detection of the body is strong enough for the reach.
bool bTeamDetects(const cssBodyTransform* body, int team, int range) {
    if (team < 0 || team > 15) return false;
    const int bits = static_cast<int>((body->iFogowar >> (2 * team)) & 3u);
    return range == 0 ? bits == 3 : range == 1 && bits >= 1;
}

// The unit sees the body within the reach (by distance: the world keeps no
// fog-of-war grid that could answer instead).
bool bUnitSees(const cssBodyTransform* unit, const cssBodyTransform* body, int range) {
    if (range != 0 && range != 1) return false;
    const D3DVECTOR d3 = body->TranslationVector - unit->TranslationVector;
    const float d = d3.x * d3.x + d3.y * d3.y + d3.z * d3.z;
    const float reach = fSensorReach(unit, range);
    return d <= reach * reach;
}

void vNoteDetected(const cssBodyTransform* body) {
    std::snprintf(acDetectedShip, sizeof acDetectedShip, "%s", body->acName);
}

std::vector<cssBodyTransform*> Concatenated(std::initializer_list<const PlayerBodyList*> lists) {
    std::vector<cssBodyTransform*> out;
    for (const PlayerBodyList* list : lists) {
        const std::vector<cssBodyTransform*> part = Script_vLiving(*list);
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

const char* pcYesNoQuoted(int state) { return state ? "yes\" " : "no\" "; }

}  // namespace

// --- DETECTED -------------------------------------------------------------------------------------

template <>
bool cssTableCondition<cssDetectedCondition>::bEvaluate(const int*) {
    const ProfileSectionScope section(kSectionDetected);
    const auto& c = static_cast<const cssDetectedCondition&>(*this);
    const bool wantDetected = c.iMode != 0;
    cssPlayer* player = Script_pPlayer(c.Player);
    if (!player) return !wantDetected;
    ScriptBodies candidates{ScriptBodies::List{}};
    if (Script_bNoneNamed(c.acName, c.acNameParsed)) {
        // No body bears the name: none is detected.
    } else if (c.Player2 < 0) {
        candidates = Script_WorldBodiesFor(c.acName, c.acNameParsed);
    } else if (const cssPlayer* owner = Script_pPlayer(c.Player2)) {
        candidates = ScriptBodies(Concatenated({&owner->prShips, &owner->prSatellites, &owner->prBases}));
    }
    const bool anyUnit = std::strcmp(c.acUnit, "all") == 0;
    // The player's units, in the order they are asked; those that match are
    // found once, unless the match reads the name a candidate has just
    // written ("detected ship"): then each candidate asks them anew.
    const bool matchEachTime = c.acUnitParsed.iDetected != -1;
    std::vector<cssBodyTransform*> units, detectors;
    auto matchDetectors = [&] {
        detectors.clear();
        for (cssBodyTransform* unit : units)
            if (bMatchUnitSpecifier(unit, c.acUnit, c.acUnitParsed)) detectors.push_back(unit);
    };
    if (!anyUnit && !Script_bNoneNamed(c.acUnit, c.acUnitParsed)) {
        units = Concatenated({&player->prShips, &player->prBases, &player->prSatellites});
        if (!matchEachTime) matchDetectors();
    }
    for (cssBodyTransform* body : candidates) {
        if (body->bDestroyed) continue;
        if (body->iGetUnitClass() < 1 && body->iTransformType != TRANSFORMTYPE_PARTICLE_DEBRIS) continue;
        if (c.Player2 >= 0 && body->iOwner != c.Player2) continue;
        if (!bMatchUnitSpecifier(body, c.acName, c.acNameParsed)) continue;
        if (!bTeamDetects(body, player->iTeamId, c.iRange)) continue;
        vNoteDetected(body);
        if (anyUnit) return wantDetected;
        if (matchEachTime) matchDetectors();
        for (const cssBodyTransform* unit : detectors)
            if (bUnitSees(unit, body, c.iRange)) {
                vNoteDetected(body);
                return wantDetected;
            }
    }
    return !wantDetected;
}

template <>
const char* cssTableCondition<cssDetectedCondition>::pcDescribe() {
    const auto& c = static_cast<const cssDetectedCondition&>(*this);
    const char* owner = Script_bPlayerIndex(c.Player2) ? Script_pcPlayerName(c.Player2) : "NA";
    return Script_pcDescribed("   -Player " + Script_sQuoted(Script_pcPlayerName(c.Player)) + "'s Unit " +
                              Script_sQuoted(c.acUnit) + " detects \"" + pcYesNoQuoted(c.iMode) + "AnyUnit " +
                              Script_sQuoted(c.acName) + " owner by Player2 " + Script_sQuoted(owner) + " Range \"" +
                              (c.iRange ? "Passive\" " : "Active\" "));
}

template <>
int cssTableCondition<cssDetectedCondition>::iGetPlayer() {
    return static_cast<const cssDetectedCondition&>(*this).Player;
}

// --- DOCKED ---------------------------------------------------------------------------------------

template <>
bool cssTableCondition<cssDockedCondition>::bEvaluate(const int*) {
    const ProfileSectionScope section(kSectionDocked);
    const auto& c = static_cast<const cssDockedCondition&>(*this);
    const bool wantDocked = c.iMode != 0;
    // With a target: the carriers that hold a matching body, found in one
    // walk, so that each unit is then looked up instead of walking the
    // world again for it. Only docked bodies hold a carrier: the walk takes
    // the bodies of the target's name, or the docked ones, when the pass
    // index knows them.
    // The world's list is taken once, for both walks, when either needs it.
    ScriptBodies world{ScriptBodies::List{}};
    bool worldTaken = false;
    auto whole = [&]() -> const std::vector<cssBodyTransform*>& {
        if (!worldTaken) world = Script_WorldBodies();
        worldTaken = true;
        return world.rList();
    };
    std::vector<const cssBodyTransform*> holders;
    if (c.acTarget[0]) {
        std::vector<cssBodyTransform*> found;
        const std::vector<cssBodyTransform*>* targets = &found;
        if (const std::vector<cssBodyTransform*>* named = UnitIndex_pNamed(c.acTarget, c.acTargetParsed))
            found = *named;
        else if (const std::vector<cssBodyTransform*>* dockedBodies = UnitIndex_pDocked())
            found = *dockedBodies;
        else
            targets = &whole();
        for (cssBodyTransform* t : *targets) {
            const cssBody* docked = t->pBodyOrNull();
            const cssBody* carrier = docked ? static_cast<const cssBody*>(docked->pDockedIn) : nullptr;
            if (carrier && bMatchUnitSpecifier(t, c.acTarget, c.acTargetParsed)) holders.push_back(carrier);
        }
        if (holders.empty()) return !wantDocked;
        std::sort(holders.begin(), holders.end());
    }
    // The units: those of the name; else, with fast docking and no target,
    // where a unit is docked when its bays link is set, the docked ones.
    std::vector<cssBodyTransform*> found;
    const std::vector<cssBodyTransform*>* units = &found;
    const std::vector<cssBodyTransform*>* dockedBodies = nullptr;
    if (const std::vector<cssBodyTransform*>* named = UnitIndex_pNamed(c.acUnit, c.acUnitParsed))
        found = *named;
    else if (!c.acTarget[0] && g_BodySettings.bFastDock && (dockedBodies = UnitIndex_pDocked()) != nullptr)
        found = *dockedBodies;
    else
        units = &whole();
    for (cssBodyTransform* unit : *units) {
        if (unit->bDestroyed || !bMatchUnitSpecifier(unit, c.acUnit, c.acUnitParsed)) continue;
        const bool counts = c.acTarget[0] ? std::binary_search(holders.begin(), holders.end(), unit) : unit->bIsDocked();
        if (counts) return wantDocked;
    }
    return !wantDocked;
}

template <>
const char* cssTableCondition<cssDockedCondition>::pcDescribe() {
    const auto& c = static_cast<const cssDockedCondition&>(*this);
    return Script_pcDescribed("   -AnyUnit " + Script_sQuoted(c.acUnit) + " is Docked in TargetUnit " +
                              Script_sQuoted(c.acTarget[0] ? c.acTarget : "any") + " Condition \"" +
                              pcYesNoQuoted(c.iMode));
}

// --- SCANNED ---------------------------------------------------------------------------------------

template <>
bool cssTableCondition<cssScannedCondition>::bEvaluate(const int*) {
    const ProfileSectionScope section(kSectionScanned);
    const auto& c = static_cast<const cssScannedCondition&>(*this);
    if (c.iPlayer < 0 || c.iPlayer >= 8) return false;
    for (cssBodyTransform* body : Script_WorldBodiesFor(c.acUnit, c.acUnitParsed))
        if (bMatchUnitSpecifier(body, c.acUnit, c.acUnitParsed) && (body->aiScanned[c.iPlayer] & 1)) return true;
    return false;
}

template <>
const char* cssTableCondition<cssScannedCondition>::pcDescribe() {
    const auto& c = static_cast<const cssScannedCondition&>(*this);
    return Script_pcDescribed("   -Player " + Script_sQuoted(Script_pcPlayerName(c.iPlayer)) + " has Scanned " +
                              Script_sQuoted(c.acUnit));
}

template <>
int cssTableCondition<cssScannedCondition>::iGetPlayer() {
    return static_cast<const cssScannedCondition&>(*this).iPlayer;
}

// --- CANNOT HARVEST --------------------------------------------------------------------------------

namespace {
// The price of a unit of the type ids first .. last in the player's race
// list (the last listed wins); races other than 0 and 1 list none.
float fHarvestPrice(const cssPlayer& player, int first, int last) {
    float price = kUnlistedPrice;
    if (player.iRaceId != 0 && player.iRaceId != 1) return price;
    for (cssNode* n = pGetUnitTypeList(player.iRaceId); n; n = n->pNext) {
        const auto* type = static_cast<const cssUnitType*>(n->pData);
        if (type && type->pFrame && type->pFrame->iSpecType >= first && type->pFrame->iSpecType <= last)
            price = type->fCost;
    }
    return price;
}

float fHeldResources(const cssBodyTransform* body) {
    return body->frameStats.empty() ? 0.0f : body->frameStats[0].fFrameResources;
}
}  // namespace

template <>
bool cssTableCondition<cssCannotHarvestCondition>::bEvaluate(const int*) {
    const ProfileSectionScope section(kSectionCannotHarvest);
    const auto& c = static_cast<const cssCannotHarvestCondition&>(*this);
    cssPlayer* player = Script_pPlayer(c.Player);
    if (!player) return false;
    const std::vector<cssBodyTransform*> ships = Script_vLiving(player->prShips);
    if (player->prSatellites.iCount() == 0 && player->prBases.iCount() == 0 && !ships.empty()) {
        const int id = ships.front()->iGetUnitType();
        if (id != LIGHT_CARRIER && id != LIGHT_CARRIER2 && id != BATTLE_CRUISER && id != BATTLE_CRUISER2) return true;
    }
    int bases = 0;
    for (cssBodyTransform* base : Script_vLiving(player->prBases))
        if (base->iGetAsteroidState() == cssAsteroid::MINE && fHeldResources(base) > 0.0f) ++bases;
    const float available = player->fGetAvailableResources();
    if (bases == 0) {
        int rocks = 0;
        std::vector<cssBodyTransform*> asteroids;
        Runner_Services().vGetWorldAsteroids(asteroids);
        for (cssBodyTransform* rock : asteroids)
            if (rock->iGetAsteroidState() == cssAsteroid::RESOURCES && fHeldResources(rock) > 0.0f &&
                Runner_Services().bIsInPlayArea(rock->TranslationVector))
                ++rocks;
        if (rocks == 0) return true;
        return available < fHarvestPrice(*player, CONTAINER, CONTAINER);
    }
    for (cssBodyTransform* ship : ships) {
        const int id = ship->iGetUnitType();
        if (!ship->bDestroyed && id >= CARGO1 && id <= CARGO3) return false;
    }
    return available < fHarvestPrice(*player, CARGO1, CARGO3);
}

template <>
const char* cssTableCondition<cssCannotHarvestCondition>::pcDescribe() {
    const auto& c = static_cast<const cssCannotHarvestCondition&>(*this);
    return Script_pcDescribed("   -Player " + Script_sQuoted(Script_pcPlayerName(c.Player)) + " Cannot Harvest");
}

template <>
int cssTableCondition<cssCannotHarvestCondition>::iGetPlayer() {
    return static_cast<const cssCannotHarvestCondition&>(*this).Player;
}
