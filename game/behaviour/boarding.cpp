#include "game/behaviour/boarding.h"

#include <algorithm>
#include <vector>

#include "game/behaviour/movecommands.h"
#include "game/behaviour/recipes.h"
#include "game/bodies/aireactions.h"
#include "game/bodies/ship.h"

namespace {

// A boarding steal at the head of the queue drops the target of its first command.
void vDropStealTarget(cssBodyTransform* b) {
    cssMission* h = b->pGetMission(0);
    if (!h || h->iType != MISSION_BOARD || h->orders.empty() || h->orders[0].iType != ORDER_STEAL) return;
    cssCommand* c = h->orders[0].prGetCommand(0);
    if (!c) return;
    if (c->iType == COMMAND_REACH) {
        // The move stops where the body stands.
        if (auto* m = dynamic_cast<cssCommandMove*>(c))
            m->stcMove::vSetTarget(nullptr, b->TranslationVector.x, b->TranslationVector.y, b->TranslationVector.z);
    } else if (c->iType == COMMAND_REQUEST_ENTER_INTERIOR || c->iType == COMMAND_DEPLOY_COMMANDO ||
               c->iType == COMMAND_STEAL) {
        c->bRetarget(c->prGetTarget(), nullptr);
    }
}

// Each body once: pods and transports may lead back to one another.
void vAbort(cssBodyTransform* b, std::vector<cssBodyTransform*>& seen) {
    while (b && std::find(seen.begin(), seen.end(), b) == seen.end()) {
        seen.push_back(b);
        vDropStealTarget(b);
        const int type = b->iGetUnitType();
        if (bIsTroopTransport(type)) {
            const float r = fAISensorRange(b);
            // A snapshot: the walk must not follow a list that the calls may change.
            std::vector<cssBodyTransform*> pods;
            for (stcProximity* p = b->pGetProximities(); p; p = p->pNext) {
                auto* q = dynamic_cast<cssBodyTransform*>(p->prOther);
                if (q && !q->bDestroyed && q->iTransformType > 2 && p->fDist2 <= r * r && bIsTroopPod(q->iGetUnitType()) &&
                    q->pComputer)
                    pods.push_back(q);
            }
            for (cssBodyTransform* q : pods) vAbort(q, seen);
        }
        if (!bIsTroopPod(type)) return;
        auto* ship = dynamic_cast<cssShip*>(b);
        cssBodyTransform* next = ship ? ship->prSpecialRef.get() : nullptr;
        b = next && next->pComputer ? next : nullptr;
    }
}
}  // namespace

void vAbortBoarding(cssBodyTransform* body) {
    std::vector<cssBodyTransform*> seen;
    vAbort(body, seen);
}
