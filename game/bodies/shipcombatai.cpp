// The fighters' and capital ships' small machines on the AI order their
// computer player hangs on them: a new order takes the step and doctrine
// of the role it was built for; patrols wander around their origin,
// scouts follow a body of their owner's, hunters attack the nearest enemy
// and, when none is left, go back to their role; a going ship flies to its
// destination cloaked (a capital ship jumps there when it can, calling its
// fighters in first); a capital attack heads for an enemy rock; an
// asteroid guard watches the owner's richest mines.
//
// Random points that must keep off the owner's bodies are drawn again a
// bounded number of times (a crowded area would never end the search); the
// last point drawn is taken.
#include <algorithm>
#include <vector>

#include "game/bodies/aireactions.h"
#include "game/bodies/asteroid.h"
#include "game/bodies/bodytuning.h"
#include "game/bodies/computer.h"
#include "game/bodies/formation.h"
#include "game/bodies/playercomputer.h"
#include "game/bodies/playersearches.h"
#include "game/bodies/playertable.h"
#include "game/bodies/sensors.h"
#include "game/bodies/ship.h"
#include "game/bodies/shipai.h"
#include "game/bodies/subsystem.h"
#include "game/bodies/weapons.h"
#include "game/foundation/random.h"
#include "game/foundation/ticks.h"
#include "game/foundation/vecmath.h"
#include "game/tables/records.h"

namespace {
constexpr int kFreePointTries = 64;
constexpr int kScoutRetargetPeriod = 2500;

// The steps of the machine.
enum ShipAIStep : int32_t {
    kStepStart = 0, kStepScout = 1, kStepPatrol = 3, kStepMainForce = 5, kStepCapitalAttack = 6, kStepGoing = 9,
    kStepHunt = 10, kStepEscort = 19, kStepAsteroidGuard = 20,
};

// The role table: per role 1..7 the doctrine, the step, and whether a new
// order (step 0) takes it; after a hunt every role is taken.
struct ShipAIRole {
    int32_t iDoctrine, iAction;
    bool bAtStart;
};
constexpr ShipAIRole kShipAIRoles[7] = {
    {3, 3, false}, {1, 1, false}, {1, 5, true}, {1, 6, true}, {1, 7, true}, {1, 8, true}, {0, 13, true},
};

float fCombatSensorRange(const cssBodyTransform* s) {
    return s->pSensor && !s->pSensor->ppSensorRanges.empty() ? s->pSensor->ppSensorRanges[0].fRange : 0.0f;
}

void vCloakOnTheWay(cssShip* s) {
    if (s->fCloakDuration == -1.0f && !s->bCloaked) cssBodySubSystem::vSetCloak(s, true);
}

}  // namespace

bool ShipAI_bRoleAction(int typeBuilt, bool afterHunt, int32_t& action, int32_t& doctrine) {
    if (typeBuilt < 1 || typeBuilt > 7) return false;
    const ShipAIRole& r = kShipAIRoles[typeBuilt - 1];
    if (!afterHunt && !r.bAtStart) return false;
    action = r.iAction;
    doctrine = r.iDoctrine;
    return true;
}

bool cssShip::bApplyRole(bool afterHunt) {
    stcAIOrder* order = pComputer->pAIOrder.get();
    int32_t action = 0, doctrine = 0;
    if (!order || !ShipAI_bRoleAction(order->iTypeBuilt, afterHunt, action, doctrine)) return false;
    order->iAction = action;
    pComputer->iChangeDoctrine(doctrine);
    return true;
}

D3DVECTOR cssShip::rFreePoint(const D3DVECTOR& centre, float a) {
    std::vector<cssBodyTransform*> known;
    Players_Computer().vKnownBodies(iOwner, known);
    const D3DVECTOR span(a, a, a);
    D3DVECTOR at = centre + rGetRandomD3DVECTOR(D3DVECTOR(0, 0, 0) - span, span);
    for (int tries = 1; tries < kFreePointTries; ++tries) {
        bool inside = false;
        for (const cssBodyTransform* b : known)
            if (b && SquareMagnitude(b->TranslationVector - at) < b->fRadiusMax * b->fRadiusMax) {
                inside = true;
                break;
            }
        if (!inside) break;
        at = centre + rGetRandomD3DVECTOR(D3DVECTOR(0, 0, 0) - span, span);
    }
    return at;
}

bool ShipAI_bWaitsForGroup(const cssBodyTransform* ship) {
    const stcAIOrder* order = ship && ship->pComputer ? ship->pComputer->pAIOrder.get() : nullptr;
    return order && order->iAction == kStepStart;
}

void cssShip::vUpdateFighterAI() {
    cssBodyComputer* c = pComputer.get();
    stcAIOrder* order = c ? c->pAIOrder.get() : nullptr;
    if (!order) return;
    PlayerComputer& computer = Players_Computer();
    const bool free = bIsFree(this);

    // Joining a group of its role near by, or home without one.
    if (order->iAction == kStepStart && !ShipAI_bIsGroupMember(this) && !free && prFindMission(MISSION_JOINFORMATION)) {
        std::vector<cssBodyTransform*> groups;
        computer.vFormations(iOwner, groups);
        for (cssBodyTransform* g : groups) {
            const stcAIOrder* go = g && !g->bDestroyed && g->pComputer ? g->pComputer->pAIOrder.get() : nullptr;
            if (!go || go->iTypeBuilt != order->iTypeBuilt) continue;
            if (SquareMagnitude(g->TranslationVector - TranslationVector) < 9e8f) {
                // A join already on its way to that group is left to run
                // (given anew every tick it would start over every tick).
                const cssCommand* join = prFindCommand(COMMAND_JOINFORMATION);
                if (!join || pCommandTarget(*join) != g) prGiveMission(MISSION_JOINFORMATION, g, g);
                return;
            }
        }
        prGiveMission(MISSION_FREE);
        computer.iDockAtNearestBase(this);
        return;
    }
    // Escorting a charge until its tow is under way or it is gone.
    if (order->iAction == kStepEscort) {
        cssBodyTransform* charge = order->prTarget.get();
        const auto* tow = charge ? dynamic_cast<const cssFormation*>(charge->prGetParent(0)) : nullptr;
        const cssMission* towHead = tow && tow->iFormationUsage == 4 ? tow->pGetMission(0) : nullptr;
        const bool towing = towHead && towHead->iType != MISSION_FREE && towHead->iType != MISSION_RETIRE;
        if (towing || !charge || charge->bDestroyed) {
            if (!prFindMission(MISSION_RETIRE)) prGiveMission(MISSION_RETIRE);
        } else if (!prFindMission(MISSION_GUARD) && !prFindMission(MISSION_RETIRE)) {
            prGiveMission(MISSION_GUARD, charge, charge);
        }
    }
    vStartPatrolAndScout(free);
    if (order->iAction == kStepHunt && !prFindMission(MISSION_ATTACK) && !prFindMission(MISSION_REACHNAVPOINT) &&
        !prFindMission(MISSION_JOINFORMATION)) {
        if (cssBodyTransform* enemy = cssBodyComputer::pGetNearestEnemy(this, fCombatSensorRange(this))) {
            prGiveMission(MISSION_ATTACK, enemy, enemy);
            return;
        }
        bApplyRole(true);
    }
    if (order->iAction == kStepGoing) {
        order->iAction = kStepHunt;
        if (cssBodyTransform* nav = ShipAI_prNavPoint(iOwner, order->rDest, true))
            prGiveMission(MISSION_REACHNAVPOINT, nav, nav);
        vCloakOnTheWay(this);
    }
    c->vUpdateNavigation(this, free);
}

void cssShip::vStartPatrolAndScout(bool free) {
    cssBodyComputer* c = pComputer.get();
    stcAIOrder* order = c->pAIOrder.get();
    if (order->iAction == kStepStart) bApplyRole(false);
    if (order->iAction == kStepPatrol) {
        c->iChangeDoctrine(3);
        if (free) {
            D3DVECTOR at = rFreePoint(order->rOrigin, Players_Searches().fPatrolRange(iOwner));
            Players_Computer().vClampToWorld(iOwner, at);
            if (cssBodyTransform* nav = ShipAI_prNavPoint(iOwner, at, false))
                prGiveMission(MISSION_REACHNAVPOINT, nav, nav);
        }
    }
    if (order->iAction == kStepScout) vScoutStep(free);
}

void cssShip::vScoutStep(bool free) {
    cssBodyComputer* c = pComputer.get();
    stcAIOrder* order = c->pAIOrder.get();
    c->iChangeDoctrine(1);
    cssBodyTransform* target = order->prTarget.get();
    if (!target || target->bDestroyed || UpdateCounter % kScoutRetargetPeriod == 0) {
        order->vReleaseTarget();
        order->prTarget.vSet(Players_Computer().prPickGuardTarget(iOwner));
        target = order->prTarget.get();
    }
    if (!free) return;
    if (target && target->iTransformType == TRANSFORMTYPE_SHIP) {
        ShipAI_vMarkReach(prGiveMission(MISSION_REACH, target, target));
    } else if (target) {
        const D3DVECTOR at = rFreePoint(target->TranslationVector, fCombatSensorRange(this));
        if (cssBodyTransform* nav = ShipAI_prNavPoint(iOwner, at, true)) prGiveMission(MISSION_REACHNAVPOINT, nav, nav);
    } else {
        bRallyMove(false);
    }
}

void cssShip::vUpdateCapitalAI() {
    cssBodyComputer* c = pComputer.get();
    stcAIOrder* order = c ? c->pAIOrder.get() : nullptr;
    if (bDestroyed || g_BodySettings.bOverrideAi || !order) return;
    const bool free = bIsFree(this);
    vStartPatrolAndScout(free);
    c->vUpdateNavigation(this, free);
    // A jump prepared on the way waits for the ships called in to dock; the
    // going step that prepared it does not run again, so the carrier jumps
    // from here once the last of them is in (or, when the jump is no longer
    // possible, flies there). Meanwhile it starts no hunt.
    if (order->iAction == kStepHunt && order->bReadyToJump) {
        if (order->iToDock != 0) return;
        vCapitalGoing();
        order->bReadyToJump = 0;
        return;
    }
    if (order->iAction == kStepCapitalAttack) vCapitalAttackStep(free);
    if (order->iAction == kStepHunt && !prFindMission(MISSION_CAPITAL_ATTACK) &&
        !prFindMission(MISSION_REACHNAVPOINT)) {
        if (cssBodyTransform* enemy = cssBodyComputer::pGetNearestEnemy(this, fCombatSensorRange(this))) {
            prGiveMission(MISSION_CAPITAL_ATTACK, enemy, enemy);
            return;
        }
        bApplyRole(true);
    }
    if (order->iAction == kStepGoing) vCapitalGoing();
    if (order->iAction == kStepAsteroidGuard) vAsteroidGuard();
}

void cssShip::vCapitalAttackStep(bool free) {
    if (!prFindMission(MISSION_CAPITAL_ATTACK))
        if (cssBodyTransform* enemy = cssBodyComputer::pGetNearestEnemy(this, fCombatSensorRange(this))) {
            prGiveMission(MISSION_CAPITAL_ATTACK, enemy, enemy);
            return;
        }
    if (!free) return;
    // The nearest rock the other teams know.
    PlayerTable& table = Players_Table();
    PlayerComputer& computer = Players_Computer();
    std::vector<cssBodyTransform*> known;
    cssBodyTransform* rock = nullptr;
    float bestD2 = 1e12f;
    for (int p = 0; p < table.iPlayerCount(); ++p) {
        if (!table.bHasPlayer(p) || table.iTeam(p) == iTeamId) continue;
        computer.vKnownBodies(p, known);
        for (cssBodyTransform* b : known) {
            if (!b || b->bDestroyed || b->iTransformType != TRANSFORMTYPE_ASTEROID) continue;
            const float d2 = SquareMagnitude(b->TranslationVector - TranslationVector);
            if (d2 < bestD2) rock = b, bestD2 = d2;
        }
    }
    if (cssBodyTransform* target = ShipAI_prRockTowards(TranslationVector, rock))
        prGiveMission(MISSION_REACH, target, target);
}

cssBodyTransform* ShipAI_prRockTowards(const D3DVECTOR& from, const cssBodyTransform* rock) {
    D3DVECTOR aim = from;
    if (rock) aim = aim + (rock->TranslationVector - from) * 0.25f;
    return ShipAI_prRockNear(aim);
}

cssBodyTransform* ShipAI_prRockNear(D3DVECTOR q) {
    // Out of the big bodies' way.
    for (cssBody* b : std::vector<cssBody*>(cssBody::AllBodies())) {
        if (!b || b->bDestroyed || !b->IsCollidable || !b->bIsVisibleInScenario || b->fRadiusMax < 1000.0f) continue;
        if (SquareMagnitude(q - b->TranslationVector) < b->fRadiusMax * b->fRadiusMax) {
            const float grow = 2.0f * b->fRadiusMax;
            q = q + D3DVECTOR(grow, grow, grow);
        }
    }
    cssAsteroid* target = nullptr;
    float targetD2 = 0.0f;
    for (cssAsteroid* a : cssAsteroid::AsteroidList()) {
        if (!a || a->bDestroyed || !a->IsCollidable) continue;
        const float d2 = SquareMagnitude(a->TranslationVector - q);
        if (!target || d2 < targetD2) target = a, targetD2 = d2;
    }
    return target;
}

void cssShip::vCapitalGoing() {
    stcAIOrder* order = pComputer->pAIOrder.get();
    order->iAction = kStepHunt;
    cssBodyTransform* nav = ShipAI_prNavPoint(iOwner, order->rDest, false);
    if (nav && Players_Computer().bCanHyperjump(this, nav))
        ShipAI_vPrepareJump(this, nav, JumpCall{true, true});
    else if (nav)
        prGiveMission(MISSION_REACHNAVPOINT, nav, nav);
    vCloakOnTheWay(this);
}

void cssShip::vAsteroidGuard() {
    // The ten nearest of the owner's mines that hold more than 5000.
    std::vector<cssBodyTransform*> known;
    Players_Computer().vKnownBodies(iOwner, known);
    struct Listed {
        cssAsteroid* rock;
        float d2;
    };
    std::vector<Listed> listed;
    for (cssBodyTransform* b : known) {
        auto* a = dynamic_cast<cssAsteroid*>(b);
        if (!a || a->bDestroyed || a->iAsteroidClass != 3 || !(a->fResources() > 5000.0f)) continue;
        const float d2 = SquareMagnitude(a->TranslationVector - TranslationVector);
        if (listed.size() < 10) {
            listed.push_back({a, d2});
            continue;
        }
        auto far = std::max_element(listed.begin(), listed.end(),
                                    [](const Listed& x, const Listed& y) { return x.d2 < y.d2; });
        if (d2 < far->d2) *far = {a, d2};
    }
    if (listed.empty()) return;
    // The least threatened, the nearest among equals.
    cssAsteroid* best = nullptr;
    int bestScore = 0;
    float bestD2 = 0.0f;
    for (const Listed& l : listed) {
        const float range = fAISensorRange(l.rock);
        int score = 0;
        for (const stcProximity* p = l.rock->pGetProximities(); p; p = p->pNext) {
            auto* b = dynamic_cast<cssBodyTransform*>(p->prOther);
            if (!b || b->bDestroyed || b->iOwner == -1 || b->iOwner == l.rock->iOwner) continue;
            if (SquareMagnitude(b->TranslationVector - l.rock->TranslationVector) > range * range) continue;
            const int cls = b->iGetUnitClass();
            score += cls == SHIP_CAPITAL ? 11 : (cls == SHIP_FIGHTER ? 5 : 1);
        }
        if (!best || score < bestScore || (score == bestScore && l.d2 < bestD2)) {
            best = l.rock;
            bestScore = score;
            bestD2 = l.d2;
        }
    }
    if (best && bestD2 > 9e8f) prGiveMission(MISSION_REACH, best, best);
}
