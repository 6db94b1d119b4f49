// The animation control of a character: scripted sequences of motions on
// top of the character's "MovementStateMachine". Every tick it tells the
// character which movement state to ask its state machine for, holds each
// motion for its duration, takes requests to switch to another sequence and
// fires the motions' actions (shooting, capturing the boarded ship,
// disabling itself) at set points of a motion. The motions and sequences
// are fixed tables.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "game/foundation/record.h"

class cssStream;

// The movement types: the states of the "MovementStateMachine".
enum CharacterMovementType : int32_t {
    MOVEMENT_TYPE_NONE = 0,
    MOVEMENT_STANDING = 1,
    MOVEMENT_STANDINGINMOTION = 2,
    MOVEMENT_FLOATING = 3,
    MOVEMENT_WALKING = 4,
    MOVEMENT_SIDESTEPLEFT = 5,
    MOVEMENT_SIDESTEPRIGHT = 6,
    MOVEMENT_TAKEOFF = 7,
    MOVEMENT_FLYING = 8,
    MOVEMENT_HOVER = 9,
    MOVEMENT_HOVERTWO = 10,
    MOVEMENT_LANDING = 11,
    MOVEMENT_REPAIRING = 12,
    MOVEMENT_CUTTING = 13,
    MOVEMENT_DEPLOYWEAPON = 14,
    MOVEMENT_ENTERING = 15,
    MOVEMENT_ENTERINGFIRE = 16,
    MOVEMENT_HITREGAINCONTROL = 17,
    MOVEMENT_HITFROMFRONT = 18,
    MOVEMENT_REPAIRLOW = 19,
    MOVEMENT_REPAIRLOWLOOP = 20,
    MOVEMENT_REPAIRLOWBACK = 21,
    MOVEMENT_REPAIRMED = 22,
    MOVEMENT_REPAIRMEDLOOP = 23,
    MOVEMENT_REPAIRMEDBACK = 24,
    MOVEMENT_REPAIRHIGH = 25,
    MOVEMENT_REPAIRHIGHLOOP = 26,
    MOVEMENT_REPAIRHIGHBACK = 27,
    MOVEMENT_HITFROMBACK = 28,
    MOVEMENT_HITFROMTOP = 29,
    MOVEMENT_HITFROMBOTTOM = 30,
    MOVEMENT_HITFROMLEFT = 31,
    MOVEMENT_HITFROMRIGHT = 32,
    MOVEMENT_TYPE_COUNT = 33,
};
// The name of a character's start control.
constexpr const char* kStartName = "STARTIDLEHOVER";
// The name of a movement type in the log lines ("STANDING"); "?" outside the list.
const char* pcMovementTypeName(int type);

// The sequences by their index.
enum CharacterSequenceIndex : int32_t {
    SEQ_IDLE = 0,
    SEQ_IDLEHOVER = 1,
    SEQ_BOARDING = 2,
    SEQ_LANDING = 3,
    SEQ_CUTTING = 4,
    SEQ_ENTERING = 5,
    SEQ_TAKEOFF = 6,
    SEQ_FLYING = 7,
    SEQ_IMPACT = 8,
    SEQ_COUNT = 9,
};

// The actions a motion fires.
enum CharacterAction : int32_t {
    CHARACTER_ACTION_NONE = 0,
    CHARACTER_ACTION_FIRE = 1,            // fire all mounts, kind 0
    CHARACTER_ACTION_CUT = 2,             // show the boarding marker, fire all, kind 1
    CHARACTER_ACTION_CAPTURE = 4,         // capture the target, then end
    CHARACTER_ACTION_CAPTURE_RETIRE = 5,  // stop the beams, capture, end, retire
    CHARACTER_ACTION_STOP_CUTTING = 8,    // hide the boarding marker, stop the beams
    CHARACTER_ACTION_DISABLE = 9,         // the character's computer is disabled
};

// One motion of a sequence.
struct CharacterMotion {
    char acName[32];
    int32_t iMotionType;
    int32_t iDuration;  // ticks the motion is held once reached
    int32_t iAction;
    float fActionTime;  // the action fires when the state's remaining time falls below it
};

// What happens at the end of a sequence.
enum CharacterSeqPlay : int32_t { SEQPLAY_TO_FLYING = 0, SEQPLAY_HOLD = 1, SEQPLAY_RESTART = 2 };

struct CharacterSequence {
    char acName[32];
    std::vector<const CharacterMotion*> motions;
    int32_t iSeqPlay;
    int32_t iRequestPriority;  // 0: a request interrupts at once; 1: it waits for the end
};

// The motions in the order they are built, and the sequence table.
const std::vector<CharacterMotion>& CharacterMotions();
const std::vector<CharacterSequence>& CharacterSequences();

// What the control asks of its character: whether the state of a movement
// type ends within a time, and the actions.
class CharacterActionHost {
public:
    virtual ~CharacterActionHost() = default;
    virtual bool bStateEndsWithin(int movementType, float time) = 0;
    virtual void vRunAction(int action) = 0;
};

class cssCharacterAnimationControl {
public:
    using MotionList = std::vector<const CharacterMotion*>;

    int32_t iId = 0;
    char acName[32] = {};
    int32_t iActionSequenceIndex = 0;
    const MotionList* pMotions = nullptr;  // the current sequence's list (not saved)
    int32_t iTotalMotions = 0;
    int32_t iCurrentMotion = -1;
    int32_t iCounter = -1;
    int32_t iSeqPlay = 0;
    int32_t iRequestPriority = -1;
    int32_t iRequestSequenceIndex = -1;
    char acRequestName[32] = {};
    const MotionList* pRequestMotions = nullptr;  // null: no request pending
    int32_t iRequestCurrentMotion = -1;
    int32_t iRequestSeqPlay = 0;
    int32_t iCurrentMotionType = 0;
    int32_t iPreviousMotionType = 0;
    int32_t iRequestMotionType = 0;

    // The fourth value is not used. Characters start with the name
    // "STARTIDLEHOVER" and the motions of SEQ_IDLEHOVER, under that
    // sequence's index (index 0 would be read back as SEQ_IDLE's motions,
    // and a loaded character would stand instead of hovering).
    cssCharacterAnimationControl(int index, const char* name, const MotionList* motions, int unused = 0);
    virtual ~cssCharacterAnimationControl() = default;

    // Makes the sequence the pending request (a later one replaces an
    // earlier one): true when none was pending; false, nothing changed, for
    // an index outside the table.
    bool bSetSequence(int index);
    bool bRequestPending() const { return pRequestMotions != nullptr; }
    // One tick: T is the body's current movement state; the answer is the
    // movement state to ask for.
    int iUpdate(int currentType, CharacterActionHost* host);

    // The control's record (version 1) inside the character's.
    virtual void vLoad(cssStream& s);
    virtual void vDump(cssStream& s);
    // The record read whole into `out` (false, nothing changed, when it is
    // refused), and taken.
    bool bRead(cssStream& s, qel::RecordRead& out);
    void vTake(const qel::RecordRead& read);
    static const qel::RecordDescription<cssCharacterAnimationControl>& Record();

    // The serial counter of the controls (never set back).
    static int32_t iControlCounter;

private:
    enum Step { STEP_ADVANCED, STEP_HOLDING, STEP_DONE };
    Step iStep(int currentType);
    // The sequence becomes current from its first motion; the answer is that motion's type.
    int iStart(int index, const MotionList* motions, int seqPlay);
    const CharacterMotion* pMotion(int i) const;
};

// The two controls built with the tables at start-up, "Boarding" (index 2)
// and "TakeOff" (index 6): nothing plays them, they hold the first two
// control numbers. The table is the one CharacterSequences() returns.
const std::vector<std::unique_ptr<cssCharacterAnimationControl>>& CharacterStartUpControls(
    const std::vector<CharacterSequence>& sequences = CharacterSequences());
