// The character's movement requests, turned into transitions of its machine
// named "MovementStateMachine". A state's movement type is the value of its
// second flag group.
#pragma once

#include "game/Lib/animation/MotionControlStateMachine.h"

class cssStream;

class ActivityStatus {
public:
    virtual ~ActivityStatus() = default;
    virtual void vSetState(MotionControlState* state) = 0;
    int nFlags = 0;
    int* piFlags = nullptr;  // the state's own flags (shared)
};

class MovementActivityStatus : public ActivityStatus {
public:
    void vSetState(MotionControlState* state) override;
    int iStateId = 1;
};

struct MovementRequest {
    int iTargetState = 1;
};

class CharacterMotionController {
public:
    void vSetStateMachines(MotionControlStateMachineSet* set);
    // 1 when a transition was started; 0 when the request is the current
    // movement type or no transition towards it may fire now; -1 when no
    // transition leads to that type.
    int iRequestMovement(MovementRequest* request);
    void vSyncStatus(cssStream& stream);
    // Whether time point t of the state of movement type `type` was passed
    // during the last update.
    bool bStateTimeReached(int type, float t);
    bool bStateEndsWithin(int type, float t) { return bStateTimeReached(type, t); }
    MotionControlStateMachine* pMovementMachine() const;

    MotionControlStateMachineSet* pMachines = nullptr;
    MovementActivityStatus status;
};

// The controller's part of a saved game: nothing.
void vEmptyHandler(cssStream& stream);

// The first outgoing transition of the machine's effective state (after
// `after`, when given) whose final state has flag k equal to `to`; the
// effective state's flag k must be `from`.
MC_Transition* FindTransitionToFlagValue(MotionControlStateMachine* machine, int k, int from, int to,
                                         MC_Transition* after);

constexpr const char* kMovementStateMachine = "MovementStateMachine";
