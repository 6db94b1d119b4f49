// The unit order actions: a scenario's triggers command units as a player
// would. BUILD UNIT launches units from a builder, MOVE UNIT sends units (or
// the groups they fly in) to a point, a zone or a unit, MOVE UNIT TO UNIT IN
// ZONE to a unit lying in a zone, DOCK WITH home to dock, HYPERSPACE jumps,
// STOP UNIT stops, SCAN BODY reveals bodies to a team and SEND RECOVERY
// sends a team after an ejected hero. Every one ignores the trigger's owners
// and finishes at once.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "game/behaviour/steering.h"
#include "game/bodies/aireactions.h"
#include "game/bodies/body.h"
#include "game/bodies/bodykinds.h"
#include "game/bodies/computer.h"
#include "game/bodies/ship.h"
#include "game/bodies/zone.h"
#include "game/foundation/profiler.h"
#include "game/players/player.h"
#include "game/players/playerroles.h"
#include "game/players/playertable.h"
#include "game/scene/motion/command.h"
#include "game/scene/motion/mission.h"
#include "game/scene/motion/movejournal.h"
#include "game/scripting/flowactions.h"
#include "game/scripting/runnerservices.h"
#include "game/scripting/scriptunits.h"
#include "game/scripting/scriptworld.h"
#include "game/scripting/triggerclasses.h"
#include "game/scripting/unitindex.h"
#include "game/scripting/unitmatch.h"
#include "game/shell/config/settings.h"
#include "game/tables/combat.h"
#include "game/tables/tables.h"

// --- Shared helpers ---------------------------------------------------------------------------------

std::string Script_sPlayerHead(int index) { return "   -Player " + Script_sQuoted(Script_pcPlayerName(index, "NA")); }


std::vector<cssBodyTransform*> Script_vLiving(const PlayerBodyList& list) {
    std::vector<cssBodyTransform*> living;
    UnitIndex_vTakeList(list, living);
    return living;
}

cssBodyTransform* Script_pMover(cssBodyTransform* unit, bool joinTarget) {
    if (!unit) return nullptr;
    cssBodyTransform* parent = unit->prGetParent(0);
    if (parent && !parent->bDestroyed && parent->iGetFormationUsage() >= 3) return parent;
    if (joinTarget) {
        if (cssCommand* join = unit->prFindCommand(COMMAND_JOINFORMATION)) {
            auto* target = dynamic_cast<cssBodyTransform*>(pCommandTarget(*join));
            if (target && !target->bDestroyed && target->iGetFormationUsage() >= 3) return target;
        }
    }
    return unit;
}

cssUnitType* Script_pRaceUnitType(const char* text) {
    if (!text || !text[0]) return nullptr;
    static constexpr int kRaceOrder[kRaceCategories] = {1, 0, 2, 3, 4};
    for (int race : kRaceOrder) {
        char name[80] = {};
        pCopyCategoryName(race, name, sizeof name);
        const size_t n = std::strlen(name);
        if (n == 0 || strncasecmp(text, name, n) != 0) continue;
        const char* dash = std::strchr(text, '-');
        if (!dash || !dash[1]) return nullptr;
        return pFindUnitTypeByName(pGetUnitTypeList(race), dash + 2);
    }
    return nullptr;
}

int Script_iUnitTypeId(const cssUnitType* type) { return type && type->pFrame ? type->pFrame->iSpecType : -1; }

namespace {

enum : int {
    kSectionBuildUnit = 158,
    kSectionDockWith = 176,
    kSectionHyperSpace = 178,
    kSectionMoveUnit = 188,
    kSectionMoveUnitToUnitInZone = 189,
    kSectionScan = 196,
    kSectionSendRecovery = 199,
    kSectionStopUnit = 219,
};

// Unit type ids the orders know.
constexpr int kProbeModelKind = 31;
constexpr int kEjectedHeroKind = 44;
constexpr int kRecoveryKind = 55;
// The computer's order kinds of a recovery team and its escort.
constexpr int kAIPickupHero = 17;
constexpr int kAIGuardPickup = 19;
// Missions the scripts give carry this source mark.
constexpr int kScriptMissionSource = 3;

// The speed limits of one candidate, when its group has some.
struct stcLimits {
    bool bSet = false;
    float af[2] = {0.0f, 0.0f};
    cssTargetArg Arg() const { return bSet ? cssTargetArg::Floats(af[0], af[1]) : cssTargetArg(); }
};

stcLimits rLimitsFor(const std::vector<cssBodyTransform*>& candidates, int index) {
    stcLimits l;
    l.bSet = Runner_Services().bGetGroupSpeedLimits(candidates, index, l.af);
    return l;
}

// *give*: through the queue's own rules; the mission given carries the
// mark (the head of the queue may be another mission the queue kept).
void vGiveScripted(cssBodyTransform* mover, int type, cssWorldTransform* target, const cssTargetArg& limits) {
    if (cssMission* given = mover->prGiveMission(type, target, target, limits, 1, 1))
        given->iMissionSource = kScriptMissionSource;
}

// A mission built for the mover, marked as the scripts'.
cssMission* pBuildScripted(cssBodyTransform* mover, int type, cssWorldTransform* target, const cssTargetArg& limits) {
    auto* m = new cssMission(type, target, target, limits, mover);
    m->iMissionSource = kScriptMissionSource;
    return m;
}

// *put first*: beside the current missions when the mover may take it now,
// else at the end of its queue.
void vPutFirst(cssBodyTransform* mover, cssMission* m) {
    if (mover->bCanTakeOrder(m->iType))
        mover->vInsertMission(m, mover->iGetCurrentPriority() - 1);
    else
        mover->iAddMission(m);
}

// A reach into a portal flies into it: no stopping short, the smallest offset.
void vFlyIntoPortal(cssCommand* reach) {
    if (auto* move = dynamic_cast<stcMove*>(reach)) {
        move->rRefMoveOffset = D3DVECTOR(0.0f, 0.0f, 0.000001f);
        move->bComputeStopDistance = 0;
    }
}

cssBodyTransform* pNavPointAt(int owner, const D3DVECTOR& at) { return AIServices().prCreateNavPoint(owner, at); }

// The first body of the player's lists (satellites, bases, ships) that the
// specifier names.
cssBodyTransform* pFindBuilder(cssPlayer& player, const char* text, const stcUnitSpecifier& parsed) {
    for (const PlayerBodyList* list : {&player.prSatellites, &player.prBases, &player.prShips})
        for (cssBodyTransform* b : Script_vLiving(*list))
            if (bMatchUnitSpecifier(b, text, parsed)) return b;
    return nullptr;
}

std::string sCoordinates(const D3DVECTOR& v) {
    char text[96];
    std::snprintf(text, sizeof text, "%.7g, %.7g, %.7g", static_cast<double>(v.x), static_cast<double>(v.y),
                  static_cast<double>(v.z));
    return text;
}

// The targets of a move: player2's ships when it names a player, else every
// body of the world.
std::vector<cssBodyTransform*> vMoveTargets(int player2) {
    if (cssPlayer* p = Script_pPlayer(player2)) return Script_vLiving(p->prShips);
    std::vector<cssBodyTransform*> all;
    Runner_Services().vGetWorldBodies(all);
    return all;
}

}  // namespace

// --- BUILD UNIT -------------------------------------------------------------------------------------

template <>
bool cssTableAction<cssBuildUnitAction>::bExecute(const int*) {
    const ProfileSectionScope section(kSectionBuildUnit);
    const auto& a = static_cast<const cssBuildUnitAction&>(*this);
    cssPlayer* player = Script_pPlayer(a.Player);
    cssUnitType* type = Script_pRaceUnitType(a.Unit);
    if (!player || !type) return true;
    cssBodyTransform* builder = pFindBuilder(*player, a.acBuildUnit, a.acBuildUnitParsed);
    if (!builder) return true;
    const int amount = std::min(a.iAmount, kScriptMaxLaunches);
    // Launched free of cost: the launch does not ask whether the player may build it.
    for (int i = 0; i < amount; ++i) Players_rRoles().prLaunchUnit(player->iPlayerId, type, builder);
    return true;
}

template <>
const char* cssTableAction<cssBuildUnitAction>::pcDescribe() {
    const auto& a = static_cast<const cssBuildUnitAction&>(*this);
    return Script_pcDescribed(Script_sPlayerHead(a.Player) + " Builds Amount " + Script_sQuoted(a.iAmount) +
                              "  of Unittype " + Script_sQuoted(a.Unit) + " in Unit " + Script_sQuoted(a.acBuildUnit));
}

template <>
int cssTableAction<cssBuildUnitAction>::iGetPlayer() {
    return static_cast<const cssBuildUnitAction&>(*this).Player;
}

// --- MOVE UNIT --------------------------------------------------------------------------------------

namespace {

// The target search of one list for one mover; true when it stopped at a
// target (the list is done).
bool bMoveToTargets(const cssMoveUnitsAction& a, cssBodyTransform* mover, const stcLimits& limits,
                    const std::vector<cssBodyTransform*>& targets, const cssZone* zone) {
    for (cssBodyTransform* t : targets) {
        if (!t || t->bDestroyed || mover->bDestroyed) continue;
        if (!bMatchUnitSpecifier(t, a.TargetUnit, a.TargetUnitParsed)) continue;
        if (zone && bMatchUnitSpecifier(t, a.Unit, a.UnitParsed) && bIsInZone(t, zone)) continue;
        const bool portal = t->iTransformType == TRANSFORMTYPE_PORTAL;
        if (mover->iGetUnitType() == kProbeModelKind) {
            vGiveScripted(mover, MISSION_LAUNCH_MISSILE, pNavPointAt(mover->iOwner, t->TranslationVector),
                          limits.Arg());
            continue;
        }
        if (t->iTransformType == TRANSFORMTYPE_ZONE) {
            if (a.flag_addinit) {
                vGiveScripted(mover, MISSION_FLYTHROUGH1, t, limits.Arg());
                continue;
            }
            vPutFirst(mover, pBuildScripted(mover, MISSION_FLYTHROUGH1, t, limits.Arg()));
            return true;
        }
        if (t->iTransformType == TRANSFORMTYPE_PARTICLE_DEBRIS) {
            vGiveScripted(mover, MISSION_SCANDEBRIS, t, cssTargetArg());
            return true;
        }
        if (a.flag_addinit || mover->prFindCurrentMission(MISSION_JOINFORMATION)) {
            vGiveScripted(mover, MISSION_REACH, t, limits.Arg());
            if (portal) vFlyIntoPortal(mover->prFindCommand(COMMAND_REACH));
            continue;
        }
        cssMission* m = pBuildScripted(mover, MISSION_REACH, t, limits.Arg());
        if (portal) vFlyIntoPortal(m->prFindCommand(COMMAND_REACH));
        if (mover->bCanTakeOrder(MISSION_REACH)) {
            const cssMission* head = mover->pGetMission(0);
            if (head && (head->iType == MISSION_JOINFORMATION || head->iType == MISSION_BELONG))
                mover->prGiveMission(MISSION_FREE);
            mover->vInsertMission(m, mover->iGetCurrentPriority() - 1);
        } else {
            mover->iAddMission(m);
        }
        return true;
    }
    return false;
}

// `bNow`: the moved bodies (and the members of moved groups) are set down
// around the location, keeping their offsets from their centre.
void vPlaceAtOnce(std::vector<cssBodyTransform*> moved, const D3DVECTOR& location) {
    const size_t listed = moved.size();
    for (size_t i = 0; i < listed; ++i) {
        cssBodyTransform* b = moved[i];
        if (b->iGetFormationUsage() < 0) continue;
        for (int k = 0; cssBodyTransform* member = b->pGetMemberAt(k); ++k) moved.push_back(member);
    }
    D3DVECTOR centre(0.0f, 0.0f, 0.0f);
    for (cssBodyTransform* b : moved) centre = centre + b->TranslationVector;
    const float n = static_cast<float>(moved.size());
    centre = D3DVECTOR(centre.x / n, centre.y / n, centre.z / n);
    for (cssBodyTransform* b : moved) {
        const D3DVECTOR at = location + (b->TranslationVector - centre);
        // Through the move journal: readers that keep positions within the
        // tick (the team alerts, the pass index's zones) learn of the jump.
        vSetPosition(*b, at);
        b->rPositionOld = at;
        b->vUpdTranslationMatrix();
    }
}

}  // namespace

template <>
bool cssTableAction<cssMoveUnitsAction>::bExecute(const int*) {
    const ProfileSectionScope section(kSectionMoveUnit);
    const auto& a = static_cast<const cssMoveUnitsAction&>(*this);
    cssPlayer* player = Script_pPlayer(a.iPlayer);
    if (!player || Script_bNoneNamed(a.Unit, a.UnitParsed)) return true;
    const cssZone* zone = Script_pZoneNamed(a.acZone);
    std::vector<cssBodyTransform*> candidates;
    for (cssBodyTransform* s : Script_vLiving(player->prShips)) {
        if (static_cast<int>(candidates.size()) >= kScriptMaxMoveCandidates) break;
        if (bMatchUnitSpecifier(s, a.Unit, a.UnitParsed) && (!zone || bIsInZone(s, zone))) candidates.push_back(s);
    }
    cssPlayer* player2 = Script_pPlayer(a.iPlayer2);
    // The moved bodies, movers once each (a group moved for two of its members counts once).
    std::vector<cssBodyTransform*> moved;
    for (size_t i = 0; i < candidates.size(); ++i) {
        const stcLimits limits = rLimitsFor(candidates, static_cast<int>(i));
        cssBodyTransform* mover = Script_pMover(candidates[i], true);
        if (std::find(moved.begin(), moved.end(), mover) == moved.end()) moved.push_back(mover);
        if (a.TargetUnit[0]) {
            bMoveToTargets(a, mover, limits, vMoveTargets(a.iPlayer2), zone);
            if (player2) bMoveToTargets(a, mover, limits, Script_vLiving(player2->prSatellites), zone);
        } else if (!a.bNow) {
            const int type = mover->iGetUnitType() == kProbeModelKind ? MISSION_LAUNCH_MISSILE : MISSION_REACHNAVPOINT;
            if (cssBodyTransform* nav = pNavPointAt(mover->iOwner, a.location))
                vGiveScripted(mover, type, nav, limits.Arg());
        }
    }
    if (a.bNow && !a.TargetUnit[0] && !moved.empty()) vPlaceAtOnce(moved, a.location);
    return true;
}

template <>
const char* cssTableAction<cssMoveUnitsAction>::pcDescribe() {
    const auto& a = static_cast<const cssMoveUnitsAction&>(*this);
    std::string text = Script_sPlayerHead(a.iPlayer) + " moves Unit " + Script_sQuoted(a.Unit) + " (in Zone \"" +
                       (a.acZone[0] ? a.acZone : "zone") + "\") to Location \"";
    if (a.TargetUnit[0])
        text += std::string("location\" or to TargetUnit \"") + a.TargetUnit;
    else
        text += sCoordinates(a.location) + "\" or to TargetUnit \"targetunit";
    text += std::string("\" Owned by Player2 \"") + (Script_pPlayer(a.iPlayer2) ? Script_pcPlayerName(a.iPlayer2, "NA") : "any");
    text += std::string("\" (Now \"") + (a.bNow ? "yes" : "no") + "\")";
    return Script_pcDescribed(text);
}

template <>
int cssTableAction<cssMoveUnitsAction>::iGetPlayer() {
    return static_cast<const cssMoveUnitsAction&>(*this).iPlayer;
}

// --- MOVE UNIT TO UNIT IN ZONE ------------------------------------------------------------------

template <>
bool cssTableAction<cssMoveUnitsToUnitInZoneAction>::bExecute(const int*) {
    const ProfileSectionScope section(kSectionMoveUnitToUnitInZone);
    const auto& a = static_cast<const cssMoveUnitsToUnitInZoneAction&>(*this);
    cssPlayer* player = Script_pPlayer(a.iPlayer);
    const cssZone* zone = Script_pZoneNamed(a.acZone);
    if (!player || !zone || Script_bNoneNamed(a.Unit, a.UnitParsed)) return true;
    std::vector<cssBodyTransform*> candidates;
    for (cssBodyTransform* s : Script_vLiving(player->prShips)) {
        if (static_cast<int>(candidates.size()) >= kScriptMaxMoveCandidates) break;
        if (bMatchUnitSpecifier(s, a.Unit, a.UnitParsed)) candidates.push_back(s);
    }
    for (size_t i = 0; i < candidates.size(); ++i) {
        const stcLimits limits = rLimitsFor(candidates, static_cast<int>(i));
        cssBodyTransform* mover = Script_pMover(candidates[i], true);
        for (cssBodyTransform* t : vMoveTargets(a.iPlayer2)) {
            if (!t || t->bDestroyed || !bMatchUnitSpecifier(t, a.TargetUnit, a.TargetUnitParsed)) continue;
            if (bMatchUnitSpecifier(t, a.Unit, a.UnitParsed) || !bIsInZone(t, zone)) continue;
            vPutFirst(mover, pBuildScripted(mover, MISSION_REACH, t, limits.Arg()));
            break;
        }
    }
    return true;
}

template <>
const char* cssTableAction<cssMoveUnitsToUnitInZoneAction>::pcDescribe() {
    const auto& a = static_cast<const cssMoveUnitsToUnitInZoneAction&>(*this);
    return Script_pcDescribed(Script_sPlayerHead(a.iPlayer) + " moves Unit " + Script_sQuoted(a.Unit) + " to TargetUnit " +
                              Script_sQuoted(a.TargetUnit) + " Owned by Player2 " +
                              Script_sQuoted(Script_pPlayer(a.iPlayer2) ? Script_pcPlayerName(a.iPlayer2, "NA") : "any") +
                              " in Zone " + Script_sQuoted(a.acZone));
}

template <>
int cssTableAction<cssMoveUnitsToUnitInZoneAction>::iGetPlayer() {
    return static_cast<const cssMoveUnitsToUnitInZoneAction&>(*this).iPlayer;
}

// --- DOCK WITH --------------------------------------------------------------------------------------

template <>
bool cssTableAction<cssDockWithAction>::bExecute(const int*) {
    const ProfileSectionScope section(kSectionDockWith);
    const auto& a = static_cast<const cssDockWithAction&>(*this);
    cssPlayer* player = Script_pPlayer(a.Player);
    if (!player || Script_bNoneNamed(a.Unit, a.UnitParsed)) return true;
    for (cssBodyTransform* s : Script_vLiving(player->prShips))
        if (!s->bDestroyed && bMatchUnitSpecifier(s, a.Unit, a.UnitParsed)) player->iDockAtNearestBase(s);
    return true;
}

template <>
const char* cssTableAction<cssDockWithAction>::pcDescribe() {
    const auto& a = static_cast<const cssDockWithAction&>(*this);
    return Script_pcDescribed(Script_sPlayerHead(a.Player) + "'s Unit " + Script_sQuoted(a.Unit) + " Docks " +
                              Script_sQuoted(a.Dock == 0 ? "with nearest carrier" : ""));
}

template <>
int cssTableAction<cssDockWithAction>::iGetPlayer() {
    return static_cast<const cssDockWithAction&>(*this).Player;
}

// --- HYPERSPACE -------------------------------------------------------------------------------------

namespace {
// The unit's type lets it jump and its last jump has recharged.
bool bCanJumpNow(const cssBodyTransform* ship) {
    const cssUnitState* state = ship->pUnitDyn.get();
    if (!state || !state->bJump) return false;
    const uint32_t now = static_cast<uint32_t>(Scripting_World().iUpdateTick());
    const uint32_t last = static_cast<uint32_t>(state->lLastJump);
    return last == 0 || last + static_cast<uint32_t>(state->lJumpRecharge) < now;
}
}  // namespace

template <>
bool cssTableAction<cssHyperspaceAction>::bExecute(const int*) {
    const ProfileSectionScope section(kSectionHyperSpace);
    const auto& a = static_cast<const cssHyperspaceAction&>(*this);
    cssPlayer* player = Script_pPlayer(a.Player);
    if (!player || Script_bNoneNamed(a.Unit, a.UnitParsed)) return true;
    for (cssBodyTransform* s : Script_vLiving(player->prShips)) {
        if (s->bDestroyed || !bMatchUnitSpecifier(s, a.Unit, a.UnitParsed) || !bCanJumpNow(s)) continue;
        if (cssBodyTransform* nav = pNavPointAt(s->iOwner, a.location))
            vGiveScripted(s, MISSION_JUMP, nav, cssTargetArg());
    }
    return true;
}

template <>
const char* cssTableAction<cssHyperspaceAction>::pcDescribe() {
    const auto& a = static_cast<const cssHyperspaceAction&>(*this);
    return Script_pcDescribed(Script_sPlayerHead(a.Player) + "'s Unit " + Script_sQuoted(a.Unit) + " jumps to Location " +
                              Script_sQuoted(sCoordinates(a.location)));
}

template <>
int cssTableAction<cssHyperspaceAction>::iGetPlayer() {
    return static_cast<const cssHyperspaceAction&>(*this).Player;
}

// --- STOP UNIT --------------------------------------------------------------------------------------

template <>
bool cssTableAction<cssStopUnitAction>::bExecute(const int*) {
    const ProfileSectionScope section(kSectionStopUnit);
    const auto& a = static_cast<const cssStopUnitAction&>(*this);
    cssPlayer* player = Script_pPlayer(a.iPlayer);
    if (!player || Script_bNoneNamed(a.Unit, a.UnitParsed)) return true;
    for (cssBodyTransform* s : Script_vLiving(player->prShips)) {
        if (s->bDestroyed || !bMatchUnitSpecifier(s, a.Unit, a.UnitParsed)) continue;
        vGiveScripted(Script_pMover(s, false), MISSION_FREE, nullptr, cssTargetArg());
    }
    return true;
}

template <>
const char* cssTableAction<cssStopUnitAction>::pcDescribe() {
    const auto& a = static_cast<const cssStopUnitAction&>(*this);
    return Script_pcDescribed(Script_sPlayerHead(a.iPlayer) + " stops Unit " + Script_sQuoted(a.Unit));
}

template <>
int cssTableAction<cssStopUnitAction>::iGetPlayer() {
    return static_cast<const cssStopUnitAction&>(*this).iPlayer;
}

// --- SCAN BODY --------------------------------------------------------------------------------------

template <>
bool cssTableAction<cssScanAction>::bExecute(const int*) {
    const ProfileSectionScope section(kSectionScan);
    const auto& a = static_cast<const cssScanAction&>(*this);
    const cssPlayer* player = Script_pPlayer(a.iPlayer);
    if (!player) return true;
    // The players of the scanner's team, found once: marking a body
    // changes no player.
    int team[kMaxPlayers];
    int members = 0;
    for (int k = 0; k < iNumPlayers && k < kMaxPlayers; ++k)
        if (aprPlayers[k] && aprPlayers[k]->iTeamId == player->iTeamId) team[members++] = k;
    const stcUnitSpecifier parsed = a.acBodyParsed;  // read once: marking a body changes nothing of the action
    for (cssBodyTransform* b : Script_WorldBodiesFor(a.acBody, a.acBodyParsed)) {
        if (!b || !bMatchUnitSpecifier(b, a.acBody, parsed)) continue;
        for (int m = 0; m < members; ++m) b->aiScanned[team[m]] = 1;
    }
    return true;
}

template <>
const char* cssTableAction<cssScanAction>::pcDescribe() {
    const auto& a = static_cast<const cssScanAction&>(*this);
    return Script_pcDescribed(Script_sPlayerHead(a.iPlayer) + " scans AnyUnit " + Script_sQuoted(a.acBody));
}

template <>
int cssTableAction<cssScanAction>::iGetPlayer() {
    return static_cast<const cssScanAction&>(*this).iPlayer;
}

// --- SEND RECOVERY ----------------------------------------------------------------------------------

namespace {

// The ejected hero to pick up: the player's own first (its first match,
// else its first hero), then its teammates', then the other teams'; in the
// last two stages a later match replaces the first hero seen.
cssBodyTransform* pFindEjectedHero(const cssSendRecoveryAction& a, const cssPlayer& own) {
    // A look that changes nothing: the ships are read from the pass's kept
    // snapshot of the list when there is one, not copied.
    auto heroes = [](const cssPlayer& p) {
        std::vector<cssBodyTransform*> out, taken;
        const std::vector<cssBodyTransform*>* ships = UnitIndex_pListSnapshot(p.prShips);
        if (!ships) {
            p.prShips.vSnapshotInto(taken);
            ships = &taken;
        }
        for (cssBodyTransform* s : *ships)
            if (!s->bDestroyed && s->iGetUnitType() == kEjectedHeroKind) out.push_back(s);
        return out;
    };
    cssBodyTransform* first = nullptr;
    for (cssBodyTransform* h : heroes(own)) {
        if (bMatchUnitSpecifier(h, a.acHero, a.acHeroParsed)) return h;
        if (!first) first = h;
    }
    if (first) return first;
    for (bool sameTeam : {true, false}) {
        cssBodyTransform* chosen = nullptr;
        for (int k = 0; k < iNumPlayers && k < kMaxPlayers; ++k) {
            const cssPlayer* p = aprPlayers[k];
            if (!p || p == &own || (p->iTeamId == own.iTeamId) != sameTeam) continue;
            for (cssBodyTransform* h : heroes(*p))
                if (!chosen || bMatchUnitSpecifier(h, a.acHero, a.acHeroParsed)) chosen = h;
        }
        if (chosen) return chosen;
    }
    return nullptr;
}

// The first unit type of the race's list that is a recovery craft.
cssUnitType* pRecoveryType(int race) {
    for (cssNode* n = pGetUnitTypeList(race); n; n = n->pNext)
        if (auto* type = static_cast<cssUnitType*>(n->pData); Script_iUnitTypeId(type) == kRecoveryKind) return type;
    return nullptr;
}

// A launched unit of the team: made by the computer, not for the player's
// hand, with its order towards the target (which it references).
void vTaskLaunched(cssBodyTransform* unit, int action, cssBodyTransform* target) {
    if (auto* ship = dynamic_cast<cssShip*>(unit)) ship->bAICreated = 1;
    unit->bIsClickable = 0;
    if (!unit->pComputer) return;
    unit->pComputer->pAIOrder = std::make_unique<stcAIOrder>();
    unit->pComputer->pAIOrder->iAction = action;
    unit->pComputer->pAIOrder->prTarget.vSet(target);
}

}  // namespace

template <>
bool cssTableAction<cssSendRecoveryAction>::bExecute(const int*) {
    const ProfileSectionScope section(kSectionSendRecovery);
    const auto& a = static_cast<const cssSendRecoveryAction&>(*this);
    cssPlayer* player = Script_pPlayer(a.iPlayer);
    if (!player) return true;
    cssBodyTransform* hero = pFindEjectedHero(a, *player);
    if (!hero) return true;
    cssBodyTransform* base = player->prFindNearestBase(hero, true);
    if (!base) return true;
    cssUnitType* escortType = Script_pRaceUnitType(a.acBody);
    cssUnitType* recoveryType = pRecoveryType(player->iRaceId);
    if (!escortType || !recoveryType) return true;
    // The team costs the player nothing, but the player must be able to
    // build each craft it sends: a design it may not build is not launched.
    PlayerRoles& roles = Players_rRoles();
    cssBodyTransform* recovery = roles.prLaunchBuildableUnit(player->iPlayerId, recoveryType, base);
    if (!recovery) return true;
    vTaskLaunched(recovery, kAIPickupHero, hero);
    const int escorts = std::min(a.iNumber, kScriptMaxLaunches);
    for (int i = 0; i < escorts; ++i) {
        cssBodyTransform* escort = roles.prLaunchBuildableUnit(player->iPlayerId, escortType, base);
        if (!escort) continue;
        vTaskLaunched(escort, kAIGuardPickup, recovery);
        if (recovery->pComputer) recovery->pComputer->iChangeDoctrine(1);
    }
    return true;
}

template <>
const char* cssTableAction<cssSendRecoveryAction>::pcDescribe() {
    const auto& a = static_cast<const cssSendRecoveryAction&>(*this);
    return Script_pcDescribed(Script_sPlayerHead(a.iPlayer) + " sends recovery team to EjectedHero " +
                              Script_sQuoted(a.acHero) + " with an escort of " + Script_sQuoted(a.iNumber) +
                              " UnitType " + Script_sQuoted(a.acBody));
}

template <>
int cssTableAction<cssSendRecoveryAction>::iGetPlayer() {
    return static_cast<const cssSendRecoveryAction&>(*this).iPlayer;
}
