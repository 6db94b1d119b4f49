// The computer player's orders to its groups: the order record its computer
// hangs on a formation says what the group is for (patrol, guard, attack,
// converge for an attack, hide, guard a pickup), and each tick the group
// takes the missions that order asks for. The group only decides while one
// of its members is powered up or, failing that, while another team can
// fully see it.
#include <vector>

#include "game/bodies/aireactions.h"
#include "game/bodies/bodytuning.h"
#include "game/bodies/computer.h"
#include "game/bodies/formation.h"
#include "game/bodies/playersearches.h"
#include "game/bodies/playerunits.h"
#include "game/bodies/subsystem.h"
#include "game/foundation/random.h"

namespace {

// The orders of the record and the doctrines they set.
enum GroupOrderAction : int32_t {
    kOrderNone = 0, kOrderGuard = 1, kOrderPatrol = 3, kOrderMainForce = 5, kOrderSaboteur = 6, kOrderStrike = 7,
    kOrderArtil = 8, kOrderConverge = 9, kOrderAttack = 10, kOrderTaunt = 13, kOrderHide = 16, kOrderGuardPickup = 19,
};
constexpr int kOrderAggressive = 0, kOrderAlwaysAttack = 1, kOrderAttackIfAttacked = 3;

// Fully known (3 in its detection mask) to a team other than the group's.
bool bKnownToOtherTeam(const cssBodyTransform* b, int team) {
    for (int t = 0; t < 4; ++t)
        if (t != team && ((b->iFogowar >> (2 * t)) & 3u) == 3u) return true;
    return false;
}

}  // namespace

bool cssFormation::bOrderMayRun() const {
    // A powered-up member lets the group decide at once; otherwise the last
    // member looked at must be fully known to another team.
    bool known = false;
    for (cssBodyTransform* m : members) {
        if (!m) break;
        if (m->bIsPoweredup) return true;
        known = bKnownToOtherTeam(m, iTeamId);
    }
    return members.empty() || known;
}

void cssFormation::vAssignOrderRole() {
    stcAIOrder* order = pComputer ? pComputer->pAIOrder.get() : nullptr;
    if (!order || members.empty()) return;
    struct Role {
        int32_t iAction, iDoctrine;
    };
    static const Role roles[] = {{kOrderPatrol, kOrderAttackIfAttacked}, {kOrderGuard, kOrderAlwaysAttack},
                                 {kOrderMainForce, kOrderAlwaysAttack},  {kOrderSaboteur, kOrderAlwaysAttack},
                                 {kOrderStrike, kOrderAlwaysAttack},     {kOrderArtil, kOrderAlwaysAttack},
                                 {kOrderTaunt, kOrderAggressive}};
    if (order->iTypeBuilt < 1 || order->iTypeBuilt > 7) return;
    const Role& r = roles[order->iTypeBuilt - 1];
    order->iAction = r.iAction;
    pComputer->iChangeDoctrine(r.iDoctrine);
}

void cssFormation::vUpdateAI() {
    if (bDestroyed || g_BodySettings.bOverrideAi || !pComputer || !pComputer->pAIOrder) return;
    if (!bOrderMayRun()) return;
    cssBodyComputer* c = pComputer.get();
    stcAIOrder* order = c->pAIOrder.get();
    const bool idle = bIsFree(this);
    // Guarding a pickup ends with the charge, or once its tow is under way.
    if (order->iAction == kOrderGuardPickup) {
        cssBodyTransform* charge = order->prTarget.get();
        bool over = !charge || charge->bDestroyed;
        if (!over) {
            const auto* tow = dynamic_cast<const cssFormation*>(charge->prGetParent(0));
            const cssMission* head = tow && tow->iFormationUsage == 4 ? tow->pGetMission(0) : nullptr;
            over = head && head->iType != MISSION_FREE && head->iType != MISSION_RETIRE;
        }
        if (over) {
            Players_Units().vRemoveBody(iOwner, this, 1);
            return;
        }
    }
    if (order->iAction == kOrderNone) vAssignOrderRole();
    AIReactionServices& services = AIServices();
    if (order->iAction == kOrderPatrol) {
        c->iChangeDoctrine(kOrderAttackIfAttacked);
        if (idle) {
            // A point within the patrol range of the patrol's centre, outside
            // the owner's bases and inside the world.
            const float range = Players_Searches().fPatrolRange(iOwner);
            const D3DVECTOR span(range, range, range);
            D3DVECTOR at = rGetRandomD3DVECTOR(order->rOrigin - span, order->rOrigin + span);
            for (int tries = 0; tries < 64 && Players_Searches().bInsideOwnBase(iOwner, at); ++tries)
                at = rGetRandomD3DVECTOR(order->rOrigin - span, order->rOrigin + span);
            services.bClampToWorldBounds(at);
            if (cssBodyTransform* nav = services.prCreateNavPoint(iOwner, at))
                prGiveMission(MISSION_REACHNAVPOINT, nav, nav);
        }
    }
    if (order->iAction == kOrderAttack) {
        if (!prFindMission(MISSION_ATTACK) && !prFindMission(MISSION_REACHNAVPOINT)) {
            if (cssBodyTransform* enemy = cssBodyComputer::pGetNearestEnemy(this, fGetMaxSensorRange()))
                prGiveMission(MISSION_ATTACK, enemy, enemy);
            else
                vAssignOrderRole();
        }
    }
    if (order->iAction == kOrderConverge) {
        // Gathered at the meeting point, the group attacks from there, its
        // members cloaked on the way.
        order->iAction = kOrderAttack;
        if (iJoiningCount == 0) {
            D3DVECTOR at = order->rDest;
            services.bClampToWorldBounds(at);
            if (cssBodyTransform* nav = services.prCreateNavPoint(iOwner, at))
                prGiveMission(MISSION_REACHNAVPOINT, nav, nav);
        }
        for (cssBodyTransform* m : members)
            if (m && !m->bDestroyed && m->fCloakDuration == -1.0f && !m->bCloaked) cssBodySubSystem::vSetCloak(m, true);
    }
    if (order->iAction == kOrderHide && c->prCheckProximityForAI(this)) {
        c->iChangeDoctrine(kOrderAlwaysAttack);
        order->iAction = kOrderMainForce;
        prGiveMission(MISSION_FREE);
    }
}
