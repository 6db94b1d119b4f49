/*
 * Works out boarding claims afresh from the linked characters and queued missions of all body
 * transforms; no table of taken spots is kept, so a claim ends with the mission or link behind it.
 * The spot search steps through the target's slots and asks the claim test about each. The state
 * check stands apart and judges one mission by its current command and the target's condition.
 */
#include "game/bodies/boardingspots.h"

#include "game/bodies/body.h"
#include "game/bodies/computer.h"
#include "game/scene/motion/command.h"
#include "game/scene/motion/mission.h"
#include "game/scene/motion/order.h"

namespace {
// A boarding order in the mission claims the spot on the target.
bool bMissionClaims(const cssMission& m, const cssBodyTransform* target, int32_t spot) {
    if (m.iType != MISSION_BOARD || m.orders.empty()) return false;
    const cssOrder& first = m.orders[0];
    if (first.iType != ORDER_STEAL) return false;
    for (const cssCommand& c : first.commands) {
        // Stays -1, which matches no real spot, unless the command supplies one.
        int32_t held = -1;
        if ((c.iType == COMMAND_DEPLOY_COMMANDO || c.iType == COMMAND_STEAL) && c.bBoardingSpot(&held) &&
            c.prGetTarget() == target && held == spot)
            return true;
    }
    return false;
}
}  // namespace

bool Boarding_bSpotTaken(const cssBodyTransform* target, int32_t spot, const cssTransformAI* excluded) {
    if (!target) return false;
    for (const cssBodyTransform* b : cssBodyTransform::AllBodyTransforms()) {
        if (!b || b == excluded || b->bDestroyed) continue;
        // A linked character claims the whole target, whatever spot is asked about, so the search
        // below then finds none free.
        if (b->iTransformType == TRANSFORMTYPE_CHARACTER && b->prGetLinkedBody() == target) return true;
        for (const cssMission& m : b->Missions())
            if (bMissionClaims(m, target, spot)) return true;
    }
    return false;
}

bool Boarding_bFindFreeSpot(const cssBodyTransform* boarder, const cssBodyTransform* target,
                            const cssTransformAI* excluded, int32_t* spot) {
    // The last argument is the slot to search on from, with -1 for the start; a negative answer
    // means no further slot.
    int32_t s = target ? cssBodyTransform::iFindParkingSlot(boarder, target, 1, 1, -1) : -1;
    if (s < 0) {
        *spot = -1;
        return true;
    }
    while (s >= 0 && Boarding_bSpotTaken(target, s, excluded)) s = cssBodyTransform::iFindParkingSlot(boarder, target, 1, 1, s);
    *spot = s;
    // Read the result, not just the spot, since -1 comes with both answers. With spots 0 to 2 and
    // 0 and 1 claimed, this gives 2 and true; with all claimed, -1 and false. A target without
    // spots left above with -1 and true.
    return s >= 0;
}

BoardingState Boarding_eState(const cssBodyTransform* receiver, const cssMission* m, cssBodyTransform** target) {
    *target = nullptr;
    if (!m || m->iType != MISSION_BOARD || m->orders.empty() || m->orders[0].iType != ORDER_STEAL)
        return BOARDING_NOT_A_STEAL;
    // Other commands leave the target null, even though the boarding goes on.
    const cssCommand* command = m->prGetCommand(0);
    if (!command || (command->iType != COMMAND_FOLLOW && command->iType != COMMAND_REACH &&
                     command->iType != COMMAND_REQUEST_ENTER_INTERIOR && command->iType != COMMAND_DEPLOY_COMMANDO))
        return BOARDING_GOES_ON;
    *target = dynamic_cast<cssBodyTransform*>(pCommandTarget(*command));
    if (receiver->iTransformType < 3) return BOARDING_GOES_ON;
    // The boarding goes on while the target is an enemy that lives and has
    // no working computer.
    const cssBodyTransform* t = *target;
    // A missing computer counts as one that does not work. A target that has joined the receiver's
    // team fails this test, so a successful capture also ends the boarding.
    if (t && !t->bDestroyed && t->iTeamId != receiver->iTeamId && (!t->pComputer || t->pComputer->bIsDisabled))
        return BOARDING_GOES_ON;
    return BOARDING_ENDED;
}
