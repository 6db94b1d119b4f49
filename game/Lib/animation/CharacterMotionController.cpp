/*
 * Turns requests for a movement type into transitions of the movement machine, with status holding
 * the effective state's flags and type for comparison. Without an attached machine set, requests
 * give -1 and time checks give false. A request tries the effective state's outgoing transitions
 * in list order until one can fire. If the machine changes state by other means, vSyncStatus must
 * run before the next request, because the search treats a stale type as a fatal error.
 */
#include "game/Lib/animation/CharacterMotionController.h"

#include "game/foundation/output.h"

#include <algorithm>

void MovementActivityStatus::vSetState(MotionControlState* state) {
    if (!state) return;
    nFlags = state->nFlags;
    piFlags = state->piFlags;
    // A machine whose states carry fewer than two flag groups has no movement
    // types: every state counts as type 0.
    iStateId = nFlags > 1 ? piFlags[1] : 0;
}

MotionControlStateMachine* CharacterMotionController::pMovementMachine() const {
    return pMachines ? pMachines->pFindStateMachine(kMovementStateMachine) : nullptr;
}

void CharacterMotionController::vSetStateMachines(MotionControlStateMachineSet* set) {
    pMachines = set;
    if (MotionControlStateMachine* m = pMovementMachine()) status.vSetState(m->pGetEffectiveSlot()->pState);
}

void CharacterMotionController::vSyncStatus(cssStream&) {
    if (MotionControlStateMachine* m = pMovementMachine()) status.vSetState(m->pGetEffectiveSlot()->pState);
}

void vEmptyHandler(cssStream&) {}

MC_Transition* FindTransitionToFlagValue(MotionControlStateMachine* M, int k, int from, int to, MC_Transition* after) {
    MotionControlState* S = M->pGetEffectiveSlot()->pState;
    if (!S || k >= S->nFlags) return nullptr;
    if (S->piFlags[k] != from) OutputFatalError("CharacterMotionController", __LINE__, "Not in initial flag state");
    auto& out = S->ppOutTransitions;
    auto it = out.begin();
    if (after) {
        auto found = std::find(out.begin(), out.end(), after);
        // Resumes just behind `after`; if that transition is not in this state's list, the search
        // starts from the first one again.
        if (found != out.end()) it = found + 1;
    }
    for (; it != out.end(); ++it) {
        MC_Transition* T = *it;
        if (T->pFinalState->nFlags != S->nFlags)
            OutputFatalError("CharacterMotionController", __LINE__, "All nbFlags are not the same");
        if (T->pFinalState->piFlags[k] == to) return T;
    }
    return nullptr;
}

int CharacterMotionController::iRequestMovement(MovementRequest* request) {
    MotionControlStateMachine* M = pMovementMachine();
    if (!M) return -1;
    if (request->iTargetState == status.iStateId) return 0;
    int result = -1;
    MC_Transition* T = FindTransitionToFlagValue(M, 1, status.iStateId, request->iTargetState, nullptr);
    while (T) {
        result = 0;
        if (T->bCanFire(M)) {
            // The answer is 1 even when bPerform gives false; status then keeps the earlier state.
            if (T->bPerform(M)) status.vSetState(M->pGetEffectiveSlot()->pState);
            return 1;
        }
        T = FindTransitionToFlagValue(M, 1, status.iStateId, request->iTargetState, T);
    }
    return result;
}

bool CharacterMotionController::bStateTimeReached(int type, float t) {
    MotionControlStateMachine* M = pMovementMachine();
    if (!M) return false;
    StateSlot* slot = nullptr;
    // The current slot wins when both slots hold a state of this type.
    if (M->current.pState && M->current.pState->nFlags > 1 && M->current.pState->piFlags[1] == type)
        slot = &M->current;
    else if (M->target.pState && M->target.pState->nFlags > 1 && M->target.pState->piFlags[1] == type)
        slot = &M->target;
    if (!slot) return false;
    // Open at the start, closed at the end: with fTime 10 and a step of 2, points 8.5 and 10 count
    // but 8 does not, so a point on the border belongs to one update only.
    return slot->fTime - pMachines->fTimeStep < t && t <= slot->fTime;
}
