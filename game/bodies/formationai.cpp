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
#include "game/bodies/playercomputer.h"
#include "game/bodies/playersearches.h"
#include "game/bodies/playertable.h"
#include "game/bodies/playerunits.h"
#include "game/bodies/shipai.h"
#include "game/bodies/subsystem.h"
#include "game/foundation/profiler.h"
#include "game/foundation/random.h"
#include "game/foundation/ticks.h"
#include "game/foundation/vecmath.h"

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
    // member looked at must be fully known to another team. With no member
    // looked at (none, or an empty first entry) the group decides.
    bool examined = false, known = false;
    for (cssBodyTransform* m : members) {
        if (!m) break;
        if (m->bIsPoweredup) return true;
        examined = true;
        known = bKnownToOtherTeam(m, iTeamId);
    }
    return !examined || known;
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

int cssFormation::iLiveMemberCount() const {
    int count = 0;
    for (cssBodyTransform* m : members) {
        if (!m) break;
        ++count;
    }
    return count;
}

bool cssFormation::bRegroup(int action) {
    // The regroup and maximum sizes of the role.
    const ShipAIPersonality k = Players_Computer().rPersonality(iOwner);
    const int regroup = action == kOrderPatrol ? k.iPatrolRegroup
                        : action == kOrderGuard ? k.iGuardRegroup
                                                : k.iSaboteurRegroup;
    const int most = action == kOrderPatrol ? k.iPatrolMax : action == kOrderGuard ? k.iGuardMax : k.iSaboteurMax;
    const int role = action == kOrderPatrol ? 1 : action == kOrderGuard ? 2 : 4;
    if (iLiveMemberCount() + iJoiningCount > regroup) return false;
    std::vector<cssBodyTransform*> groups;
    Players_Computer().vFormations(iOwner, groups);
    cssFormation* into = nullptr;
    for (cssBodyTransform* g : groups) {
        auto* f = dynamic_cast<cssFormation*>(g);
        const stcAIOrder* fo = f && f != this && !f->bDestroyed && f->pComputer ? f->pComputer->pAIOrder.get() : nullptr;
        if (!fo || fo->iTypeBuilt != role) continue;
        if (f->iLiveMemberCount() + f->iJoiningCount > most || f->prFindMission(MISSION_ATTACK)) continue;
        if (SquareMagnitude(f->TranslationVector - TranslationVector) < 9e8f) {
            into = f;
            break;
        }
    }
    // Each mission takes its member out of this group at once: walk a copy.
    const std::vector<cssBodyTransform*> walk = members;
    for (cssBodyTransform* m : walk) {
        if (!m || m->bDestroyed) continue;
        m->prGiveMission(MISSION_FREE);
        if (into)
            m->prGiveMission(MISSION_JOINFORMATION, into, into);
        else
            Players_Computer().iDockAtNearestBase(m);
    }
    return into != nullptr;
}

D3DVECTOR cssFormation::rPointOffBases(const D3DVECTOR& centre, float range) {
    const D3DVECTOR span(range, range, range);
    D3DVECTOR at = rGetRandomD3DVECTOR(centre - span, centre + span);
    for (int tries = 0; tries < 64 && Players_Searches().bInsideOwnBase(iOwner, at); ++tries)
        at = rGetRandomD3DVECTOR(centre - span, centre + span);
    return at;
}

void cssFormation::vGuardStep(bool idle) {
    cssBodyComputer* c = pComputer.get();
    stcAIOrder* order = c->pAIOrder.get();
    c->iChangeDoctrine(kOrderAlwaysAttack);
    const float range = fGetMaxSensorRange();
    cssBodyTransform* target = order->prTarget.get();
    if (!target || target->bDestroyed || UpdateCounter % 2500 == 0) {
        order->vReleaseTarget();
        order->prTarget.vSet(Players_Computer().prPickGuardTarget(iOwner));
        target = order->prTarget.get();
    }
    if (!idle) return;
    AIReactionServices& services = AIServices();
    if (target && target->iTransformType == TRANSFORMTYPE_SHIP) {
        ShipAI_vMarkReach(prGiveMission(MISSION_REACH, target, target));
        return;
    }
    if (target) {
        D3DVECTOR at = rPointOffBases(target->TranslationVector, range);
        services.bClampToWorldBounds(at);
        if (cssBodyTransform* nav = services.prCreateNavPoint(iOwner, at)) prGiveMission(MISSION_REACHNAVPOINT, nav, nav);
        return;
    }
    PlayerComputer& computer = Players_Computer();
    const float gather = computer.rPersonality(iOwner).fGatherRadius;
    D3DVECTOR home(0, 0, 0);
    if (!computer.bGetAIPoint(iOwner, 3, home)) return;
    if (SquareMagnitude(home - TranslationVector) > gather * gather) {
        const D3DVECTOR spread(0.4f * gather, 0.4f * gather, 0.4f * gather);
        if (cssBodyTransform* nav = ShipAI_prNavPoint(iOwner, home + rGetRandomD3DVECTOR(D3DVECTOR(0, 0, 0) - spread, spread), true))
            prGiveMission(MISSION_REACHNAVPOINT, nav, nav);
    }
}

bool cssFormation::bSabotageStep(bool idle) {
    const cssMission* head = pGetMission(0);
    if (!head || head->iType != MISSION_ATTACK)
        if (cssBodyTransform* enemy = cssBodyComputer::pGetNearestEnemy(this, fGetMaxSensorRange())) {
            prGiveMission(MISSION_ATTACK, enemy, enemy);
            return true;
        }
    if (!idle) return false;
    // A quarter of the way towards the nearest rock of another team's bases.
    PlayerTable& table = Players_Table();
    PlayerComputer& computer = Players_Computer();
    std::vector<cssBodyTransform*> bases;
    const cssBodyTransform* rock = nullptr;
    float best = 1e12f;
    for (int p = 0; p < table.iPlayerCount(); ++p) {
        if (!table.bHasPlayer(p) || table.iTeam(p) == iTeamId) continue;
        computer.vBases(p, bases);
        for (const cssBodyTransform* b : bases) {
            if (!b || b->bDestroyed || b->iTransformType != TRANSFORMTYPE_ASTEROID) continue;
            const float d2 = SquareMagnitude(b->TranslationVector - TranslationVector);
            if (d2 < best) rock = b, best = d2;
        }
    }
    if (cssBodyTransform* target = ShipAI_prRockTowards(TranslationVector, rock))
        prGiveMission(MISSION_REACH, target, target);
    return false;
}

void cssFormation::vUpdateAI() {
    ProfileSectionScope section(kProfileAIFormation);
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
        if (bRegroup(kOrderPatrol)) return;
        c->iChangeDoctrine(kOrderAttackIfAttacked);
        if (idle) {
            // A point within the patrol range of the patrol's centre, outside
            // the owner's bases and inside the world.
            D3DVECTOR at = rPointOffBases(order->rOrigin, Players_Searches().fPatrolRange(iOwner));
            Players_Computer().vClampToWorld(iOwner, at);
            if (cssBodyTransform* nav = services.prCreateNavPoint(iOwner, at))
                prGiveMission(MISSION_REACHNAVPOINT, nav, nav);
        }
    }
    if (order->iAction == kOrderGuard) {
        if (bRegroup(kOrderGuard)) return;
        vGuardStep(idle);
    }
    if (iJoiningCount == 0) c->vUpdateNavigation(this, idle);
    if (order->iAction == kOrderSaboteur) {
        if (bRegroup(kOrderSaboteur)) return;
        if (bSabotageStep(idle)) return;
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
