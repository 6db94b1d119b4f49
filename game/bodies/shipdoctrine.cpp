// The ship's per-tick systems operation and the reactions of its doctrine to
// the hostile its computer's proximity check finds: fighters attack, ram,
// hold their anchor, fall back or retreat as their doctrine says; capital
// ships do the same with their capital attack (a dreadnaught may ram);
// builders go to repair a damaged ship of their own side; every other ship
// only marks itself engaged (and an evasive one retreats). Fighters of one
// type and doctrine attacking near each other gather into attack groups; a
// fighter in a group when a hostile comes takes its free kin out into a
// group of their own; a running attack takes on the hostiles around.
//
// The troop transports board disabled enemies here, on their own doctrine;
// their AI routine (shipai.cpp) only shadows and marks enemies for capture.
#include <vector>

#include "game/bodies/proximityeach.h"
#include "game/bodies/aireactions.h"
#include "game/bodies/boardingspots.h"
#include "game/bodies/bodytuning.h"
#include "game/bodies/computer.h"
#include "game/bodies/formation.h"
#include "game/bodies/playercomputer.h"
#include "game/bodies/sensors.h"
#include "game/bodies/ship.h"
#include "game/bodies/shipai.h"
#include "game/bodies/subsystem.h"
#include "game/bodies/targeting.h"
#include "game/bodies/weapons.h"
#include "game/foundation/profiler.h"
#include "game/foundation/random.h"
#include "game/foundation/vecmath.h"
#include "game/scene/motion/missionservices.h"
#include "game/tables/records.h"

namespace {

// The first queued mission that is neither a defend nor the free mission
// (the head mission when all are).
cssMission* pFirstBusy(cssTransformAI* b) {
    for (int i = 0; i < b->iMissionCount(); ++i) {
        cssMission* m = b->pGetMission(i);
        if (m->iType != MISSION_DEFEND && m->iType != MISSION_FREE) return m;
    }
    return b->pGetMission(0);
}

// A belong mission ties the ship to a body of its own team.
bool bBoundToOwnSide(const cssShip* s) {
    for (const cssMission& m : s->Missions()) {
        if (m.iType != MISSION_BELONG || m.orders.empty() || m.orders.front().commands.empty()) continue;
        const auto* t = dynamic_cast<const cssBodyTransform*>(pCommandTarget(m.orders.front().commands.front()));
        if (t && t->iTeamId == s->iTeamId) return true;
    }
    return false;
}

bool bIdleType(const cssMission* m) { return !m || m->iType == MISSION_DEFEND || m->iType == MISSION_FREE; }

// The range of a ship's first sensor (0 without one).
float fFirstSensorRange(const cssShip* s) {
    return s->pSensor && !s->pSensor->ppSensorRanges.empty() ? s->pSensor->ppSensorRanges[0].fRange : 0.0f;
}

bool bFighterType(int type) { return type >= LIGHT_FIGHTER && type <= HEAVY_FIGHTER3; }

// A new group of the owner at the point, facing +Z, with the shape of the
// doctrine. The owner makes it and files it among its formations, so its
// planning, the regrouping and the navigation see it (as a loaded group is
// filed); without an owner that files groups it stands alone.
cssFormation* pNewGroup(int owner, int doctrine, const D3DVECTOR& at) {
    const int shape = Players_Doctrines().iDefaultFormation(owner, doctrine);
    const D3DVECTOR facing = at + D3DVECTOR(0, 0, 1);
    cssBodyTransform* made = Players_Computer().prCreateGroup(owner, shape, at, facing);
    if (auto* group = dynamic_cast<cssFormation*>(made)) return group;
    return new cssFormation(owner, shape, at, facing, {}, 0);
}

// A hostile around the ship that its running attack may take on.
bool bAttackCandidate(const cssShip* s, const cssBodyTransform* b) {
    if (!b || b->bDestroyed || b->iTransformType < TRANSFORMTYPE_BODY || !b->pComputer) return false;
    if (s->iTeamId >= 0 && ((b->iFogowar >> (2 * s->iTeamId)) & 3u) != 3u) return false;
    if (b->fCloakDuration != -1.0f || b->iOwner < 0 || b->iTeamId == s->iTeamId) return false;
    const cssBodyComputer* c = b->pComputer.get();
    if (c->iCapture == 1) return false;
    if (c->bIsDisabled && s->iOwner >= 0 && s->iOwner < 8 && c->abBeCaptured[s->iOwner]) return false;
    return CanBeAttacked(s, b, true) && AIServices().bIsInPlayArea(b->TranslationVector);
}

// A mission built here and inserted one below the head's priority.
cssMission* pInsert(cssShip* s, int type, cssBodyTransform* target) {
    auto* m = new cssMission(type, target, target, nullptr, s);
    s->vInsertMission(m, s->iGetCurrentPriority() - 1);
    return m;
}
}  // namespace

bool cssShip::bUpdateShip() {
    ProfileSectionScope section(kProfileDoctrineShip);
    cssBodyComputer* c = pComputer.get();
    if (c) {
        if (c->iProximityCountdown > 0)
            --c->iProximityCountdown;
        else
            c->iProximityCountdown = static_cast<int32_t>(g_BodyTuning.fDocProxCheck);
        if (c->iDoctrineWait > 0) return false;
    }
    if (!bUpdSystems() || !c || iOwner < 0) return false;
    if (bIsInSpecialFormation(this)) {
        const cssBodyTransform* f = prGetParent(0);
        if (!f || f->iGetFormationUsage() != 6) return false;
    }
    if (prFindMission(MISSION_JUMP)) return false;
    if (c->pAIOrder && prFindMission(MISSION_FAST_DOCK)) return false;
    if (!bIsInSpecialFormation(this)) vGatherAttackGroup();
    cssMission* first = pFirstBusy(this);
    AIReactionServices& services = AIServices();
    const int autonomy = services.iShipAutonomy(iOwner);
    const bool free = bIsFree(this);
    if (!free && autonomy == 2) return true;
    if (c->iProximityCountdown == static_cast<int32_t>(g_BodyTuning.fDocProxCheck)) vAddAttackTargets();
    const bool held = first && !bIdleType(first) && first->iMissionSource == 2;
    if (held || c->bDoctrineRequest) {
        if (!c->prCheckProximityForAI(this)) c->bDoctrineRequest = c->iDoctrineWait = 0;
        if (held) return true;
    }
    if (autonomy != 0 && !free) return true;
    const int type = iGetUnitType();
    if (type == BUILDER) {
        vBuilderDoctrineAI();
    } else if (type == TROOP_TRANSPORT || type == TROOP_TRANSPORT2) {
        if (!prFindMission(MISSION_BOARD) && !prFindMission(MISSION_JOINFORMATION) && !bBoundToOwnSide(this))
            vTroopTransportDoctrineAI();
    } else if (bFighterType(type)) {
        vFighterDoctrineAI(first);
    } else if (type >= LIGHT_CARRIER && type <= DREADNAUGHT) {
        vCapitalDoctrineAI(first);
    } else {
        vNoticeThreat();
    }
    return true;
}

void cssShip::vNoticeThreat() {
    cssBodyComputer* c = pComputer.get();
    if (!c || !c->prCheckProximityForAI(this)) return;
    c->bDoctrineRequest = 1;
    if (c->bHasDoctrine(this, 5)) iReactToThreat(this, -1, nullptr, false);
}

void cssShip::vTroopTransportDoctrineAI() {
    cssBodyComputer* c = pComputer.get();
    vNoticeThreat();
    // It boards on its own with doctrine 0 or under a computer player, and
    // only with a pod in one of its slots.
    if (!c || (!c->bHasDoctrine(this, 0) && !Players_Table().bIsComputer(iOwner))) return;
    const cssBodyDetachable* silos = pSubSystem ? pSubSystem->pDetachable.get() : nullptr;
    bool stocked = false;
    for (int i = 0; silos && i < silos->iSlots() && !stocked; ++i) stocked = silos->bVisible(i);
    if (!stocked) return;
    // The last disabled enemy port, satellite or ship in reach, in the
    // neighbour list's order, that still has an attack spot nobody claims.
    const float r = pSensor && !pSensor->ppSensorRanges.empty() ? pSensor->ppSensorRanges[0].fRange : 30000.0f;
    cssBodyTransform* chosen = nullptr;
    for (const stcProximity* p = pGetProximities(); p; p = p->pNext) {
        auto* b = dynamic_cast<cssBodyTransform*>(p->prOther);
        if (!b || b == this || b->bDestroyed || b->iOwner < 0 || b->iTeamId == iTeamId) continue;
        if (b->iTransformType < TRANSFORMTYPE_SPACEPORT || b->iTransformType > TRANSFORMTYPE_SHIP) continue;
        if (p->fDist2 > r * r || !b->pUnitType || !b->pComputer || !b->pComputer->bIsDisabled) continue;
        int32_t spot = -1;
        if (Boarding_bFindFreeSpot(this, b, this, &spot) && spot >= 0) chosen = b;
    }
    if (!chosen || !bCanTakeOrder(MISSION_BOARD)) return;
    vInsertMission(prNewMission(MISSION_BOARD, chosen, chosen, cssTargetArg(), this), iGetCurrentPriority() - 1);
    // The first mission that is neither a defence nor the free one: an armed
    // transport keeps its defence at the head of its queue.
    if (cssMission* busy = pFirstBusy(this)) busy->iMissionSource = 1;
    c->bDoctrineRequest = 1;
}

void cssShip::vBuilderDoctrineAI() {
    cssBodyComputer* c = pComputer.get();
    if (!c) return;
    vNoticeThreat();
    if (!bIsFree(this)) return;
    // The nearest damaged ship, satellite or space port of its own side
    // that is out of any attack, within reach.
    const float r = pSensor && !pSensor->ppSensorRanges.empty() ? pSensor->ppSensorRanges[0].fRange : 30000.0f;
    const float reach2 = 2.0f * r * r;
    cssBodyTransform* best = nullptr;
    float bestD2 = 0.0f;
    for (const stcProximity* p = pGetProximities(); p; p = p->pNext) {
        auto* b = dynamic_cast<cssBodyTransform*>(p->prOther);
        if (!b || b == this || b->bDestroyed || b->iOwner < 0 || b->iTeamId != iTeamId) continue;
        if (b->iTransformType < TRANSFORMTYPE_SPACEPORT || b->iTransformType > TRANSFORMTYPE_SHIP) continue;
        if (!b->pUnitType || !(b->fHull() < b->fMaxHull())) continue;
        const float d2 = SquareMagnitude(b->TranslationVector - TranslationVector);
        if (d2 > reach2 || !bIsOutOfAttack(b)) continue;
        if (!best || d2 < bestD2) best = b, bestD2 = d2;
    }
    if (!best || !bCanTakeOrder(MISSION_BOARD)) return;
    auto* m = new cssMission(MISSION_BOARD, best, best, nullptr, this);
    vInsertMission(m, iGetCurrentPriority() - 1);
    if (cssMission* head = pGetMission(0)) head->iMissionSource = 1;
    c->bDoctrineRequest = 1;
}

void cssShip::vFighterDoctrineAI(cssMission* firstBusy) {
    if (!pWeapon) return;
    vDoctrineReaction(firstBusy, false);
}

void cssShip::vCapitalDoctrineAI(cssMission* firstBusy) { vDoctrineReaction(firstBusy, true); }

void cssShip::vDoctrineReaction(cssMission* firstBusy, bool capital) {
    cssBodyComputer* c = pComputer.get();
    if (!c) return;
    cssBodyTransform* h = c->prCheckProximityForAI(this);
    if (h) c->bDoctrineRequest = 1;
    // A custom doctrine (6 to 8) reacts as the standard one the owner's
    // doctrine table maps it to.
    auto has = [&](int d) { return c->bHasDoctrine(this, d); };
    AIReactionServices& services = AIServices();
    // Back to the anchor. The hold value (the field after the doctrine)
    // keeps a neutral ship engaged; only the attacked-unit alert sets it
    // above 0, so a neutral ship attacks only once it was alerted.
    if ((has(2) && c->iUnused <= 0) || !h) {
        c->iUnused = 0;
        if ((!has(1) && !has(2)) || bIsNullVector(c->prOrgDocPosition)) return;
        D3DVECTOR anchor = c->prOrgDocPosition;
        services.bClampToWorldBounds(anchor);
        c->prOrgDocPosition = D3DVECTOR(0, 0, 0);
        const bool defending = prFindMission(MISSION_DEFEND) != nullptr;
        const bool dropHead = capital ? iMissionCount() > (defending ? 2 : 1) : iMissionCount() > 1;
        const bool mayReturn = g_BodyTuning.bDoctrineReturnToPosition || Players_Table().bIsComputer(iOwner);
        if (dropHead) {
            vRemoveMission(pGetMission(0), false);
            if (cssBodyTransform* nav = services.prCreateNavPoint(iOwner, anchor))
                pInsert(this, MISSION_REACHNAVPOINT, nav)->iMissionSource = 1;
        } else if (mayReturn) {
            if (cssBodyTransform* nav = services.prCreateNavPoint(iOwner, anchor)) {
                if (capital) {
                    prGiveMission(MISSION_REACHNAVPOINT, nav, nav);
                    if (cssMission* head = pGetMission(0)) head->iMissionSource = 1;
                } else {
                    pInsert(this, MISSION_REACHNAVPOINT, nav)->iMissionSource = 1;
                }
            }
        }
        return;
    }
    // A fighter in a formation splits from it with its free kin. Not a
    // computer player's fighter that waits in a hangar (a docking, parking
    // or portal formation) for the group its player will give it: its
    // joining step finds no group of its role to take it and sends it home,
    // where it leaves its bay again at once as an idle ship, in and out for
    // as long as the enemy stays. It meets the enemy by its doctrine from
    // where it waits.
    if (!capital) {
        auto* group = dynamic_cast<cssFormation*>(prGetParent(0));
        if (group && !(group->iFormationUsage == 1 && ShipAI_bWaitsForGroup(this))) {
            vLeaveGroup(group);
            return;
        }
    }
    // A capital ship reacts only while its guns are mounted.
    if (!capital || (pWeapon && pWeapon->bHasWeapons)) {
        if (capital) {
            const cssMission* capitalAttack = prFindMission(MISSION_CAPITAL_ATTACK);
            if (iGetUnitType() == DREADNAUGHT && prFindMission(MISSION_RAM)) return;
            if (iGetUnitType() == DREADNAUGHT && capitalAttack) {
                if (fGetRandomFloat(0.0f, 1.0f) <= g_BodySettings.fDreadnaughtRamFactor && bCanTakeOrder(MISSION_RAM))
                    pInsert(this, MISSION_RAM, h);
                return;
            }
        }
        const int attack = capital ? MISSION_CAPITAL_ATTACK : MISSION_ATTACK;
        if (has(0)) {
            const float maxHull = fMaxHull();
            const float health = maxHull > 0.0f ? fHull() / maxHull : 1.0f;
            if (!prFindMission(attack) && !prFindMission(MISSION_KAMIKAZE) && bCanTakeOrder(MISSION_ATTACK)) {
                pInsert(this, attack, h);
            } else if (capital && prFindMission(attack)) {
                vReaimCapitalAttack(prFindMission(attack), h);
            } else if (!prFindMission(MISSION_KAMIKAZE) && health < services.fKamikazeFactor(iOwner) &&
                       bCanTakeOrder(MISSION_KAMIKAZE) && fRadiusMax * 10.0f <= h->fRadiusMax) {
                pInsert(this, MISSION_KAMIKAZE, h);
            }
        } else if (has(1) || has(2)) {
            const cssMission* head = pGetMission(0);
            const cssMission* second = pGetMission(1);
            const bool retreating = (head && head->iMissionSource == 1) || (capital && second && second->iMissionSource == 1);
            if (!prFindMission(attack) && !retreating) {
                if (bIsNullVector(c->prOrgDocPosition)) c->prOrgDocPosition = h->TranslationVector;
                if (bCanTakeOrder(MISSION_ATTACK)) pInsert(this, attack, h);
            } else if (capital && prFindMission(attack) && firstBusy && firstBusy->iType == attack) {
                vReaimCapitalAttack(firstBusy, h);
            }
        } else if (has(3)) {
            // Weighs both sides: the combat values of the bodies around
            // against the owner's reference unit type.
            if (iCombatBalance() >= 0) {
                iReactToThreat(this, -1, nullptr, false);
            } else if (!prFindMission(attack) && bCanTakeOrder(MISSION_ATTACK)) {
                pInsert(this, attack, h);
            }
        } else if (has(4)) {
            c->vCheckFallBack(this, h);
        } else if (has(5)) {
            iReactToThreat(this, -1, nullptr, false);
        }
    }
    for (int i = 0; i < iMissionCount(); ++i) {
        cssMission* m = pGetMission(i);
        if (!bIdleType(m)) {
            m->iMissionSource = 1;
            break;
        }
    }
    c->bDoctrineRequest = 1;
}

void cssShip::vGatherAttackGroup() {
    // Fighters of one type and doctrine attacking within this one's sensor
    // range make a group once there are as many as the owner's doctrine table asks.
    const cssBodyComputer* c = pComputer.get();
    const int type = iGetUnitType();
    if (!c || !bFighterType(type) || !prFindMission(MISSION_ATTACK)) return;
    const float size = Players_Doctrines().fGroupAttackValue(iOwner, c->iDoctrine);
    // A group of one is no group: it would dissolve and be made again every tick.
    if (size < 2.0f) return;
    const float range = fFirstSensorRange(this);
    auto matches = [&](const cssBodyTransform* s) {
        if (!s || s->bDestroyed || s->iOwner != iOwner || s->iGetUnitType() != type || !s->pComputer) return false;
        if (s->pComputer->iDoctrine != c->iDoctrine || !s->prFindMission(MISSION_ATTACK)) return false;
        return range * range > SquareMagnitude(s->TranslationVector - TranslationVector);
    };
    // The owner's ship list, in its order (a snapshot: the joins below
    // change no ship list, but keep the walk safe).
    std::vector<cssBodyTransform*> ships;
    Players_Computer().vShips(iOwner, ships);
    int count = 0;
    for (const cssBodyTransform* s : ships)
        if (matches(s) && static_cast<float>(++count) >= size) break;
    if (static_cast<float>(count) < size) return;
    cssFormation* group = pNewGroup(iOwner, c->iDoctrine, TranslationVector);
    int sent = 0;
    for (cssBodyTransform* s : ships) {
        if (static_cast<float>(sent) >= size) break;
        if (!matches(s)) continue;
        s->prGiveMission(MISSION_JOINFORMATION, group, group);
        ++sent;
    }
}

void cssShip::vAddAttackTargets() {
    // The hostiles around a ship whose head mission is an attack join its
    // list. Every armed ship keeps a defence at the head of its queue: the
    // attack behind it counts as the head (as the doctrine upkeep judges it).
    cssMission* head = pGetMission(0);
    if (head && head->iType == MISSION_DEFEND) head = pGetMission(1);
    if (!head || head->iType != MISSION_ATTACK) return;
    cssCommand* attack = head->prGetCommand(0);
    if (!attack || attack->iType != COMMAND_ATTACK) return;
    TargetingCommands& commands = qel::Installed<TargetingCommands>::get();
    if (!commands.bTakesAttackTargets(*attack)) return;
    Proximity_vEach(*this, [&](const stcProximityItem& p) {
        auto* b = dynamic_cast<cssBodyTransform*>(p.prOther);
        if (bAttackCandidate(this, b)) commands.bAddAttackTarget(*attack, b);
    });
}

void cssShip::vLeaveGroup(cssFormation* old) {
    // The ship's free kin in the group (the ship among them) leave it for a
    // group of their own under the ship's doctrine. With none free nothing
    // is made (an empty group would only dissolve again).
    cssBodyComputer* c = pComputer.get();
    if (!c) return;
    const int type = iGetUnitType();
    std::vector<cssBodyTransform*> leaving;
    for (cssBodyTransform* m : old->pGetMembers())
        if (m && !m->bDestroyed && m->iGetUnitType() == type && m->pComputer && bIsFree(m)) leaving.push_back(m);
    if (leaving.empty()) return;
    cssFormation* group = pNewGroup(iOwner, c->iDoctrine, TranslationVector);
    if (group->pComputer) group->pComputer->vSetDoctrine(group, c->iDoctrine, 0);
    group->prGiveMission(MISSION_FREE);
    for (cssBodyTransform* m : leaving) {
        if (!old->bRemoveMember(m)) continue;
        m->iAddMission(new cssMission(MISSION_JOINFORMATION, group, group, nullptr, m));
    }
}

void cssShip::vReaimCapitalAttack(cssMission* capitalAttack, cssBodyTransform* h) {
    // A capital attack on a lesser target turns to the hostile. One already
    // on the hostile is left running (turning it anew every tick would
    // start its approach over and over).
    if (!capitalAttack || capitalAttack->iType != MISSION_CAPITAL_ATTACK) return;
    const cssCommand* command = capitalAttack->prGetCommand(0);
    if (command && pCommandTarget(*command) == h) return;
    if (!bCanEngageCapitalTarget(this, capitalAttack, true, pGetMission(1)) || !bCanTakeOrder(MISSION_ATTACK)) return;
    vRemoveMission(capitalAttack, true);
    pInsert(this, MISSION_CAPITAL_ATTACK, h);
}

int cssShip::iCombatBalance() const {
    // Each known body around against the owner's reference unit type; the
    // friends' sum starts at 1.
    const CombatSums sums = rSumCombatAround(*this, Players_Doctrines().pReferenceUnitType(iOwner), false, 1);
    return sums.enemy >= sums.own ? 1 : -1;
}
