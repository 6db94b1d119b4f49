/*
 * Walks the living bodies that have an owner and brings their missions in line with what they may
 * attack. Small helpers pick the body kinds, the attack-like mission types and a mission's target,
 * while the caller's checks object decides what may be attacked and cancels orders. A re-planned
 * attack goes out through the doctrines of the owner.
 */
#include "game/world/missionadjust.h"

#include <vector>

#include "game/bodies/playerdoctrines.h"
#include "game/bodies/body.h"
#include "game/bodies/formation.h"
#include "game/bodies/subsystem.h"
#include "game/bodies/bodytuning.h"
#include "game/foundation/installed.h"

namespace {

bool bAdjustedKind(const cssBodyTransform* b) {
    const int k = b->iTransformType;
    return k == TRANSFORMTYPE_SPACEPORT || k == TRANSFORMTYPE_SATELLITE || k == TRANSFORMTYPE_SHIP ||
           k == TRANSFORMTYPE_CHARACTER || k == TRANSFORMTYPE_FORMATION;
}

bool bAttackLikeMission(int32_t type) {
    return type == MISSION_RAM || type == MISSION_KAMIKAZE || type == MISSION_JOINFORMATION ||
           type == MISSION_SHADOW || type == MISSION_ATTACK || type == MISSION_CAPITAL_ATTACK;
}

// The first target of a mission: its first order's first command's target.
cssBodyTransform* pAdjustedMissionTarget(const cssMission& m) {
    if (m.orders.empty() || m.orders.front().commands.empty()) return nullptr;
    return dynamic_cast<cssBodyTransform*>(pCommandTarget(m.orders.front().commands.front()));
}

// A formation is uncloaked member by member, passing over null and destroyed members; its own
// cloak flag is not looked at.
void vDropCloak(cssBodyTransform* b) {
    if (auto* f = dynamic_cast<cssFormation*>(b)) {
        for (cssBodyTransform* m : f->pGetMembers())
            if (m && !m->bDestroyed && m->bCloaked) cssBodySubSystem::vSetCloak(m, 0);
    } else if (b->bCloaked) {
        cssBodySubSystem::vSetCloak(b, 0);
    }
}

}  // namespace

void vAdjustMissions(WorldMissionChecks& checks) {
    if (g_BodySettings.bScenarioEditMode) return;
    // A snapshot: re-planning makes and removes bodies.
    const std::vector<cssBodyTransform*> all = cssBodyTransform::AllBodyTransforms();
    for (cssBodyTransform* b : all) {
        if (!b || b->bDestroyed || b->iOwner < 0 || !bAdjustedKind(b)) continue;
        for (int i = 0; i < b->iMissionCount(); ++i) {
            cssMission* m = b->pGetMission(i);
            if (m->iMissionSource == 3) continue;
            cssBodyTransform* target = pAdjustedMissionTarget(*m);
            if (!target || target->bDestroyed || !checks.bCanAttack(b, target)) continue;
            if (bAttackLikeMission(m->iType)) {
                // The mission stays queued and the walk goes on, so a later mission of the same
                // body can still be re-planned.
                vDropCloak(b);
                continue;
            }
            // Read before the cancel, which may empty the queue. The mark is that of the queue's
            // head, not of mission i: with a head marked 5 and a reach marked 4, the attack gets
            // 5.
            const int32_t source = b->iMissionCount() > 0 ? b->pGetMission(0)->iMissionSource : 0;
            checks.bCancelBodyOrders(b, 0);
            if (!target->bDestroyed) Players_Doctrines().vDistributeGroupAttack(b->iOwner, {b}, {target}, source);
            // The queue has changed, so m and i no longer hold and the walk over this body must
            // end.
            break;
        }
    }
}
