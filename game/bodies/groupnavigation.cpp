// How a computer player's body or group carries out the order its player
// wrote for it: bodies waiting to gather found a group and call the others
// in; a group gathering heads for a body of its owner's; bodies sent to the
// gather point cloak and fly there (or jump, calling their kin into the
// carrier first), following the lead body when it is far ahead; travelling
// bodies follow the lead's group jump or keep near their gather point; and
// free bodies near their gather point band together into groups of the
// size the player wants for their role.
#include <algorithm>
#include <vector>

#include "game/bodies/aireactions.h"
#include "game/bodies/bodytuning.h"
#include "game/bodies/computer.h"
#include "game/bodies/formation.h"
#include "game/bodies/playercomputer.h"
#include "game/bodies/playerdoctrines.h"
#include "game/bodies/portal.h"
#include "game/bodies/shipai.h"
#include "game/bodies/subsystem.h"
#include "game/bodies/weapons.h"
#include "game/foundation/random.h"
#include "game/foundation/vecmath.h"
#include "game/tables/records.h"

namespace {

enum NavAction : int32_t { kNavGather = 13, kNavGoToGatherPoint = 15, kNavTravelFirst = 5, kNavGroupJump = 10 };

// The doctrine and action a group of the role (1..7) takes once formed.
struct NavRole {
    int32_t iDoctrine, iAction;
};
constexpr NavRole kNavRoles[7] = {{3, 3}, {1, 1}, {1, 5}, {1, 6}, {1, 7}, {1, 8}, {0, 13}};

stcAIOrder* pNavOrder(cssBodyTransform* b) {
    return b && b->pComputer ? b->pComputer->pAIOrder.get() : nullptr;
}

bool bNavLiving(const cssBodyTransform* b) { return b && !b->bDestroyed; }

// What sets a body apart when it groups: 2 a jump drive, 1 a cloak, 3 a
// defence that binds with its neighbours', else 0.
int iSpecialAbilityClass(const cssBodyTransform* b) {
    const cssUnitType* type = b->pUnitType;
    if (!type) return 0;
    if (type->bJump) return 2;
    if (type->pFrame && type->pFrame->fCloakingDuration > 0.0f) return 1;
    for (const cssDefenseStats* d : type->apDefense)
        if (d && d->iBindable) return 3;
    return 0;
}

bool bCanJumpNow(const cssBodyTransform* b) { return b->pUnitType && b->pUnitType->bJump && b->pUnitType->fJumpTime == -1.0f; }

D3DVECTOR rGatherOffset(const D3DVECTOR& at, float r) {
    const D3DVECTOR spread(0.4f * r, 0.4f * r, 0.4f * r);
    return at + rGetRandomD3DVECTOR(D3DVECTOR(0, 0, 0) - spread, spread);
}

// A new group of the owner at the body, built for the body's role and
// enemy, gathering (action 13) with doctrine 0.
cssFormation* pFoundGroup(cssBodyTransform* body, int role, int needed) {
    const int kind = Players_Doctrines().iDefaultFormation(body->iOwner, 0);
    auto* group = dynamic_cast<cssFormation*>(Players_Computer().prCreateGroup(
        body->iOwner, kind, body->TranslationVector, body->TranslationVector + D3DVECTOR(0, 0, 1)));
    if (!group || !group->pComputer) return group;
    if (!group->pComputer->pAIOrder) group->pComputer->pAIOrder = OwnedAIOrder(new stcAIOrder());
    stcAIOrder* order = group->pComputer->pAIOrder.get();
    const stcAIOrder* own = pNavOrder(body);
    order->iTypeBuilt = role;
    order->iEnemy = own ? own->iEnemy : 0;
    order->iAction = kNavGather;
    order->iNeeded = needed;
    group->pComputer->iChangeDoctrine(0);
    return group;
}

void vTakeDoctrineOf(cssBodyTransform* group, const cssBodyTransform* body) {
    if (group->pComputer && body->pComputer) group->pComputer->iChangeDoctrine(body->pComputer->iDoctrine);
}

}  // namespace

void ShipAI_vPrepareJump(cssBodyTransform* carrier, cssBodyTransform* nav, JumpCall call) {
    stcAIOrder* order = pNavOrder(carrier);
    if (!order || !nav) return;
    const cssBody* asBody = carrier->pBodyOrNull();
    if (!asBody || !asBody->pDoor || (order->bReadyToJump && order->iToDock == 0)) {
        order->bReadyToJump = 1;
    } else if (order->iToDock == 0) {
        order->bReadyToJump = 1;
        PlayerComputer& computer = Players_Computer();
        const float range = computer.rPersonality(carrier->iOwner).fJumpCallRange;
        const int limit = g_BodySettings.iMaximumDock;
        std::vector<cssBodyTransform*> list;
        if (call.bShipList)
            computer.vShips(carrier->iOwner, list);
        else
            computer.vBodies(carrier->iOwner, list);
        auto callIn = [&](cssBodyTransform* q) {
            if (stcAIOrder* o = pNavOrder(q)) o->bCalledToDock = 1;
            order->iToDock += q->pUnitType ? q->pUnitType->iSU : 0;
            q->prGiveMission(MISSION_FAST_DOCK, carrier, carrier);
        };
        for (cssBodyTransform* q : list) {
            if (order->iToDock >= limit) break;
            if (!bNavLiving(q) || q == carrier || q->iTransformType == TRANSFORMTYPE_FORMATION) continue;
            if (!q->pComputer || q->pComputer->bIsDisabled || q->iGetUnitClass() == SHIP_CAPITAL) continue;
            if (call.bArmedOnly && !q->pWeapon) continue;
            const stcAIOrder* o = pNavOrder(q);
            if (o && o->bCalledToDock) continue;
            if (!(SquareMagnitude(q->TranslationVector - carrier->TranslationVector) < range * range)) continue;
            // A member is called with its whole group. A ship still on its
            // way into a group belongs to none yet and is called on its own:
            // the group's members, who do not count it, would leave it out.
            auto* group = dynamic_cast<cssFormation*>(q->prGetParent(0));
            if (group && group->iGetMemberIndex(q) >= 0) {
                // Each member's mission takes it out of the group: walk a copy.
                const std::vector<cssBodyTransform*> members = group->pGetMembers();
                for (cssBodyTransform* m : members)
                    if (bNavLiving(m) && order->iToDock < limit) callIn(m);
            } else {
                callIn(q);
            }
        }
    }
    if (order->bReadyToJump && order->iToDock == 0) {
        carrier->prGiveMission(MISSION_JUMP, nav, nav);
        order->bReadyToJump = 0;
    }
}

void cssBodyComputer::vUpdateNavigation(cssBodyTransform* body, bool move) {
    stcAIOrder* order = pAIOrder.get();
    if (!bNavLiving(body) || !order) return;
    PlayerComputer& computer = Players_Computer();
    const int owner = body->iOwner;
    if (!computer.bHasAIState(owner)) return;
    const float r = computer.rPersonality(owner).fGatherRadius;
    const bool isGroup = body->iTransformType == TRANSFORMTYPE_FORMATION;

    if (order->iAction == kNavGather) {
        if (isGroup) {
            auto* group = static_cast<cssFormation*>(body);
            if (!cssBodyTransform::bIsFree(body) || group->iJoiningCount != 0) return;
            if (cssBodyTransform* b = computer.prFindNearestUsableBody(body))
                if (cssBodyTransform* nav = ShipAI_prNavPoint(owner, b->TranslationVector, true))
                    body->prGiveMission(MISSION_REACHNAVPOINT, nav, nav);
            return;
        }
        if (!cssBodyTransform::bIsFree(body)) return;
        cssFormation* group = pFoundGroup(body, order->iTypeBuilt, 0);
        if (!group) return;
        std::vector<cssBodyTransform*> bodies;
        computer.vBodies(owner, bodies);
        for (cssBodyTransform* q : bodies) {
            const stcAIOrder* o = pNavOrder(q);
            if (!bNavLiving(q) || q == group || !o || o->iAction != kNavGather) continue;
            q->prGiveMission(MISSION_JOINFORMATION, group, group);
            vTakeDoctrineOf(group, q);
        }
        return;
    }

    if (order->iAction == kNavGoToGatherPoint) {
        vGoToGatherPoint(body, move, r);
    } else if (move && order->iAction >= kNavTravelFirst && order->iAction <= kNavGroupJump) {
        vTravel(body, r);
    }
    vGroupUp(body, r);
}

void cssBodyComputer::vGoToGatherPoint(cssBodyTransform* body, bool move, float r) {
    stcAIOrder* order = pAIOrder.get();
    PlayerComputer& computer = Players_Computer();
    const int owner = body->iOwner;
    // On the way unseen.
    if (body->iTransformType == TRANSFORMTYPE_FORMATION) {
        const std::vector<cssBodyTransform*> members = static_cast<cssFormation*>(body)->pGetMembers();
        for (cssBodyTransform* m : members)
            if (bNavLiving(m) && m->fCloakDuration == -1.0f && !m->bCloaked) cssBodySubSystem::vSetCloak(m, true);
    } else if (body->fCloakDuration == -1.0f && !body->bCloaked) {
        cssBodySubSystem::vSetCloak(body, true);
    }
    D3DVECTOR t(0, 0, 0);
    if (!computer.bGetGatherPoint(owner, nullptr, t)) return;
    float d2 = SquareMagnitude(t - body->TranslationVector);
    // Far behind a lead that has not gone ahead, the body makes for the lead.
    if (cssBodyTransform* lead = computer.prLeadBody(owner); lead && order->iTypeBuilt != 3) {
        const stcAIOrder* lo = pNavOrder(lead);
        const stcAIOrder* po = pNavOrder(lead->prGetParent(0));
        const bool goneAhead =
            (lo && lo->iAction == kNavGoToGatherPoint) || (po && po->iAction == kNavGoToGatherPoint);
        if (!goneAhead && d2 > 100.0f * r * r) {
            const float l2 = SquareMagnitude(lead->TranslationVector - body->TranslationVector);
            if (l2 > 0.0f && l2 < d2) {
                t = lead->TranslationVector;
                d2 = l2;
            }
        }
    }
    if (move) {
        if (d2 <= r * r) {
            iChangeDoctrine(0);
        } else if (cssBodyTransform* nav = ShipAI_prNavPoint(owner, rGatherOffset(t, r), true)) {
            if (computer.bCanHyperjump(body, nav))
                ShipAI_vPrepareJump(body, nav, JumpCall{false, false});
            else if (!order->bCalledToDock)
                body->prGiveMission(MISSION_REACHNAVPOINT, nav, nav);
        }
    } else if (d2 < r * r) {
        if (!prCheckProximityForAI(body)) {
            body->prGiveMission(MISSION_FREE);
            const int role = order->iTypeBuilt;
            if (role == 6) {
                iChangeDoctrine(0);
                order->iAction = 8;
            } else if (role >= 1 && role <= 7) {
                iChangeDoctrine(kNavRoles[role - 1].iDoctrine);
                order->iAction = kNavRoles[role - 1].iAction;
            }
        } else {
            iChangeDoctrine(0);
        }
    }
}

void cssBodyComputer::vTravel(cssBodyTransform* body, float r) {
    stcAIOrder* order = pAIOrder.get();
    PlayerComputer& computer = Players_Computer();
    const int owner = body->iOwner;
    cssBodyTransform* lead = computer.prLeadBody(owner);
    // The lead's group jump: bodies that can jump at once go with it. A
    // body whose jump is being prepared flies nowhere else this tick (a
    // reach given now would take the place of its jump).
    const stcAIOrder* lo = pNavOrder(lead);
    if (lo && lo->iAction == kNavGroupJump && bCanJumpNow(body)) {
        order->iAction = kNavGroupJump;
        order->rDest = lo->rDest;
        cssBodyTransform* nav = ShipAI_prNavPoint(owner, order->rDest, true);
        if (nav && computer.bCanHyperjump(body, nav)) {
            ShipAI_vPrepareJump(body, nav, JumpCall{false, true});
            return;
        }
    }
    D3DVECTOR t(0, 0, 0);
    if (!computer.bGetGatherPoint(owner, body, t)) return;
    float d2 = SquareMagnitude(t - body->TranslationVector);
    if (body->iTransformType == TRANSFORMTYPE_FORMATION && lead && d2 > 100.0f * r * r) {
        const float l2 = SquareMagnitude(lead->TranslationVector - body->TranslationVector);
        if (l2 > 0.0f && l2 < d2) {
            t = lead->TranslationVector;
            d2 = l2;
        }
    }
    if (d2 > 4.0f * r * r)
        if (cssBodyTransform* nav = ShipAI_prNavPoint(owner, rGatherOffset(t, r), true))
            body->prGiveMission(MISSION_REACHNAVPOINT, nav, nav);
}

void cssBodyComputer::vGroupUp(cssBodyTransform* body, float r) {
    stcAIOrder* order = pAIOrder.get();
    const int role = order->iTypeBuilt;
    if (role < 1 || role > 7 || body->iGetUnitClass() == SHIP_CAPITAL || !cssBodyTransform::bIsFree(body)) return;
    PlayerComputer& computer = Players_Computer();
    const int owner = body->iOwner;
    int* wanted = computer.piGroupSize(owner, role);
    if (!wanted || *wanted <= 0) return;
    const int g = *wanted;
    D3DVECTOR gather(0, 0, 0);
    if (!computer.bGetGatherPoint(owner, body, gather)) return;
    const int ability = iSpecialAbilityClass(body);
    const int kind = body->iGetUnitType();
    const int cls = body->iGetUnitClass();
    std::vector<cssBodyTransform*> bodies;
    computer.vBodies(owner, bodies);
    auto fits = [&](cssBodyTransform* q) {
        const stcAIOrder* o = pNavOrder(q);
        if (!bNavLiving(q) || !o || o->iTypeBuilt != role) return false;
        if (!(SquareMagnitude(q->TranslationVector - gather) < r * r)) return false;
        if (cssBodyTransform::bIsInSpecialFormation(q)) return false;
        if (!cssBodyTransform::bIsFree(q) && !q->prFindCurrentMission(MISSION_REACHNAVPOINT)) return false;
        return iSpecialAbilityClass(q) == ability;
    };
    int n1 = 0, n2 = 0;
    for (cssBodyTransform* q : bodies) {
        if (!fits(q)) continue;
        if (q->iGetUnitType() == kind) ++n1;
        if (q->iGetUnitClass() == cls) ++n2;
        if (n1 >= g) {
            n2 = 0;
            break;
        }
    }
    if (n1 == 0 && n2 == 0) return;
    cssFormation* group = nullptr;
    std::vector<cssBodyTransform*> groups;
    computer.vFormations(owner, groups);
    for (cssBodyTransform* f : groups) {
        const stcAIOrder* fo = pNavOrder(f);
        if (!bNavLiving(f) || !fo || fo->iNeeded == 0 || fo->iTypeBuilt != role) continue;
        // A group never joins itself, nor a group of its own or one it is
        // already inside: the join would wait on itself for ever.
        if (const auto* asGroup = dynamic_cast<const cssFormation*>(f); !asGroup || asGroup->bClosesLoop(body))
            continue;
        D3DVECTOR at(0, 0, 0);
        computer.bGetGatherPoint(owner, f, at);
        if (SquareMagnitude(f->TranslationVector - at) < 4.0f * r * r) {
            group = dynamic_cast<cssFormation*>(f);
            if (group) break;
        }
    }
    if (!group && (n1 > 1 || n2 > 1)) group = pFoundGroup(body, role, g);
    if (n2 != 0) n2 = g;
    if (group && group->pComputer && group->pComputer->pAIOrder) {
        stcAIOrder* go = group->pComputer->pAIOrder.get();
        std::vector<cssBodyTransform*> joined;
        auto join = [&](cssBodyTransform* q) {
            q->prGiveMission(MISSION_JOINFORMATION, group, group);
            --go->iNeeded;
            vTakeDoctrineOf(group, q);
            joined.push_back(q);
        };
        join(body);
        --n1;
        if (n2 != 0) --n2;
        group->pComputer->iChangeDoctrine(kNavRoles[role - 1].iDoctrine);
        go->iAction = kNavRoles[role - 1].iAction;
        // The group itself, and a group it stands in, is never taken in.
        auto taken = [&](cssBodyTransform* q) {
            return std::find(joined.begin(), joined.end(), q) != joined.end() || group->bClosesLoop(q);
        };
        for (cssBodyTransform* q : bodies) {
            if (n1 <= 0 || go->iNeeded == 0) break;
            if (taken(q) || q->bDestroyed || q->iGetUnitType() != kind || !fits(q)) continue;
            join(q);
            --n1;
            if (n2 != 0 && --n2 == 0) break;
        }
        for (cssBodyTransform* q : bodies) {
            if (n2 == 0 || go->iNeeded == 0) break;
            if (taken(q) || q->bDestroyed || q->iGetUnitClass() != cls || !fits(q)) continue;
            join(q);
            --n2;
        }
    }
    *wanted = 0;
}
