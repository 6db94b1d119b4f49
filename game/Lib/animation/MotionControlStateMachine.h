// Motion-control state machines: their definition files (".stm"), the
// per-character set of machines at run time, and its saved form.
//
// A machine is in one state, or in a transition from it towards a target
// state, during which the two poses are cross-faded. A transition that
// interrupts another freezes the pose it leaves and fades it out. Times are
// animation frames; vUpdate multiplies its step by 20.
//
// Errors in a definition file or the state-flag file it names refuse the file
// with a message naming the file and line; the loader returns null.
#pragma once

#include "game/Lib/animation/Motion.h"

#include <string>
#include <vector>

class cssStream;
class MotionControlState;
class MotionControlStateMachine;
class MC_Transition;

class MotionControlStateMachineDefinition {
public:
    ~MotionControlStateMachineDefinition();
    // Reads the file; on success hands back the state-flag reader and its
    // parent list (kept by the machine). `dataFolder` is the folder every file
    // the definition names must lie in (empty: the definition file's folder).
    // 0 on a refused file, with the message in error.
    int bLoad(const char* path, TokenReader** flagReader, int** flagParents, std::string* error,
              const std::string& dataFolder = std::string());

    MotionControlState* pFindState(const char* name) const;
    // Writes the definition back in the file's grammar; the state flags are
    // named through the state-flag reader and parent list the load gave.
    void vSave(FILE* file, TokenReader* flags, const int* parents) const;

    char* pcName = nullptr;
    char* pcInitialStateName = nullptr;
    std::vector<MotionControlState*> ppStates;
    float fTranslationScale = 1.0f;
    std::string sDataFolder;  // resolved data folder names must stay inside
    std::string sFlagFileName;       // as written in the file
    std::string sHierarchyFileName;  // as written in the file (not used)
};

class MotionControlState {
public:
    ~MotionControlState();
    int bLoadTransitions(TokenReader* reader);

    char* pcName = nullptr;
    MotionControlStateMachineDefinition* pDefinition = nullptr;
    std::vector<MC_Transition*> ppOutTransitions;  // owned
    std::vector<MC_Transition*> ppInTransitions;
    Motion* pMotion = nullptr;  // one hold
    int nFlags = 0;
    int* piFlags = nullptr;
    std::string sMotionName;         // the motion definition's name
    float fEditX = 0.0f, fEditY = 0.0f;  // position for an editor
};

class MC_TransitionTiming {
public:
    virtual ~MC_TransitionTiming() = default;
    virtual float fGetStartingTime(float p) = 0;
    virtual float fGetEntryTime(float p) = 0;
    virtual int bLoad(TokenReader* reader) = 0;
    virtual void bSave(FILE* file) = 0;
};

class MC_BasicTransitionTiming : public MC_TransitionTiming {
public:
    float fGetStartingTime(float) override { return fStartingTime; }
    float fGetEntryTime(float) override { return fEntryTime; }
    int bLoad(TokenReader* reader) override;
    void bSave(FILE* file) override;
    float fStartingTime = -1.0f;
    float fEntryTime = -1.0f;
};

class MC_RangeTransitionTiming : public MC_TransitionTiming {
public:
    float fGetStartingTime(float p) override {
        return first.fStartingTime + (second.fStartingTime - first.fStartingTime) * p;
    }
    float fGetEntryTime(float p) override { return first.fEntryTime + (second.fEntryTime - first.fEntryTime) * p; }
    int bLoad(TokenReader* reader) override;
    void bSave(FILE* file) override;
    MC_BasicTransitionTiming first, second;
};

class MC_TransitionConstraint {
public:
    virtual ~MC_TransitionConstraint() = default;
    virtual int bIsSatisfied(MotionControlStateMachine* machine) = 0;
    virtual int bLoad(TokenReader* reader) = 0;
    virtual void bSave(FILE* file) = 0;
};

class MC_ValidStateConstraint : public MC_TransitionConstraint {
public:
    ~MC_ValidStateConstraint() override;
    int bIsSatisfied(MotionControlStateMachine* machine) override;
    int bLoad(TokenReader* reader) override;
    void bSave(FILE* file) override;
    // Whether the named machine's current state is one of the listed ones.
    bool bCurrentStateListed(MotionControlStateMachine* machine);
    virtual const char* pcKeyword() const { return "VALID_STATE_CONSTRAINT_DEFINITION"; }
    char* pcExternalMachineName = nullptr;
    std::vector<char*> ppcExternalStates;
};

class MC_InvalidStateConstraint : public MC_ValidStateConstraint {
public:
    int bIsSatisfied(MotionControlStateMachine* machine) override;
    const char* pcKeyword() const override { return "INVALID_STATE_CONSTRAINT_DEFINITION"; }
};

class MC_ComplexTransitionConstraint : public MC_TransitionConstraint {
public:
    ~MC_ComplexTransitionConstraint() override;
    int bIsSatisfied(MotionControlStateMachine* machine) override;
    int bLoad(TokenReader* reader) override;
    void bSave(FILE* file) override;
    std::vector<MC_TransitionConstraint*> ppConstraints;
};

class MC_Transition {
public:
    virtual ~MC_Transition();
    virtual int bCanFire(MotionControlStateMachine* machine);
    virtual int bPerform(MotionControlStateMachine* machine);
    virtual int bLoad(TokenReader* reader, char* initialName, char* finalName);
    virtual void vSave(FILE* file) const;

    MC_TransitionTiming* pTiming = nullptr;
    float fInterpolationTime = 5.0f;
    MC_TransitionConstraint* pConstraint = nullptr;
    MotionControlState* pInitialState = nullptr;
    MotionControlState* pFinalState = nullptr;
};

struct ExternalTransition {
    ~ExternalTransition();
    char* pcMachineName = nullptr;
    char* pcInitialStateName = nullptr;
    char* pcFinalStateName = nullptr;
};

class MC_SynchronizedTransition : public MC_Transition {
public:
    ~MC_SynchronizedTransition() override;
    int bCanFire(MotionControlStateMachine* machine) override;
    int bPerform(MotionControlStateMachine* machine) override;
    int bLoad(TokenReader* reader, char* initialName, char* finalName) override;
    void vSave(FILE* file) const override;
    // The transition an external record names in the machine's set, with the
    // machine it belongs to; null when the set has no such transition.
    MC_Transition* pFindExternal(MotionControlStateMachine* machine, const ExternalTransition* external,
                                 MotionControlStateMachine** owner);
    std::vector<ExternalTransition*> ppExternalTransitions;
};

MC_Transition* LoadTransition(TokenReader* reader, char* initialName, char* finalName);
MC_TransitionTiming* LoadTransitionTiming(TokenReader* reader);
MC_TransitionConstraint* LoadTransitionConstraint(TokenReader* reader);
// Classifies the known names of a state-flag reader: group[i] is the flag
// group of value i (-1 for names that are no flag value) and position[i] its
// place among the group's values. Returns the number of groups. Arrays are
// new[] and owned by the caller.
int ComputeFlagGroups(TokenReader* flags, const int* parents, int** group, int** position);

struct StateSlot {
    MotionControlStateMachine* pMachine = nullptr;
    MotionControlState* pState = nullptr;
    float fTime = 0.0f;
    MotionContext context;
};

struct TransitionStatus {
    MotionControlStateMachine* pMachine = nullptr;
    MC_Transition* pTransition = nullptr;
    float fCurrentTime = 0.0f;
    float fTotalTime = 0.0f;
};

struct FadeStatus {
    MotionControlStateMachine* pMachine = nullptr;
    MC_Animation* pImage = nullptr;  // held
    float fWeight = 0.0f;
};

class MotionControlStateMachine {
public:
    MotionControlStateMachine();
    ~MotionControlStateMachine();
    StateSlot* pGetEffectiveSlot() { return target.pState ? &target : &current; }
    Image* pGetPose();
    void vStartTransition(MC_Transition* transition);
    // Cross-fade progress of the running transition, kept within 0 to 1 (0
    // while it waits for its start time).
    float fTransitionProgress() const;

    TokenReader* pFlagReader = nullptr;
    int* piFlagParents = nullptr;
    MotionControlStateMachineSet* pSet = nullptr;
    MotionControlStateMachineDefinition* pDefinition = nullptr;
    StateSlot current;
    StateSlot target;
    TransitionStatus transition;
    FadeStatus fade;
};

class MotionControlStateMachineSet {
public:
    MotionControlStateMachineSet() = default;
    ~MotionControlStateMachineSet();
    MotionControlStateMachine* pFindStateMachine(const char* name) const;
    void vUpdate(float step);
    // The current pose, held for the caller; null without machines.
    Image* pGetAnimation();
    bool bInTransition() const;
    void vSetTerrain(float inclination, float direction);
    void vSetAim(float leftRight, float upDown);
    void vSave(cssStream& stream);
    // Restores a set saved by vSave into this set, freshly loaded from the same
    // file; false (nothing changed) when the stream does not match the set.
    bool bLoad(cssStream& stream);
    void vLoad(cssStream& stream) { (void)bLoad(stream); }
    Image* pTakeTemporaryImage();

    std::vector<MotionControlStateMachine*> ppMachines;
    std::vector<Image*> images;  // the pool of temporary poses
    float fTimeStep = 0.1f;
    const PointerArray* pNames = nullptr;
};

constexpr int kTemporaryImages = 10;

// Loads a set with one machine from a ".stm" file; null when the file or one it
// names is refused (error says why). `dataFolder` is the folder the files the
// definition names must lie in (empty: the ".stm" file's folder).
MotionControlStateMachineSet* LoadMotionControlStateMachineSet(const char* path, const PointerArray* names,
                                                               float scale, std::string* error = nullptr,
                                                               const std::string& dataFolder = std::string());

// Writes a machine's definition file (through a temporary file); with a
// flag file name, also the state-flag file (the definition then names it).
// False with a message when a file cannot be written or the flag names
// cannot be written so that they read back the same.
bool bWriteStateMachineFile(const MotionControlStateMachine* machine, const char* path, std::string* error);
// The text of a state-flag file that reads back into the same known names
// and parents; false when a name holds '_' or is not unique.
bool bStateFlagText(const TokenReader* flags, const int* parents, std::string& text);

// The saved fields of one machine, in stream order.
struct MachineSaveRecord {
    char acStateName[kTokenBytes] = "NULL";
    float fTime = 0.0f;
    char acTargetStateName[kTokenBytes] = "NULL";
    float fTargetTime = 0.0f;
    float fTotalTime = 0.0f;
    float fCurrentTime = 0.0f;
};
