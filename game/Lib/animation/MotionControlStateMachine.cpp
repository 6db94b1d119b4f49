/*
 * Reads a state machine definition from a token file, runs it and writes it back, and saves or
 * restores the running state. Loading builds states first, then their motions, then the
 * transitions that link them. At run time a transition is tested with bCanFire and begun with
 * bPerform; the set's vUpdate then advances the clocks and completes it, and pGetAnimation blends
 * the poses. The current slot, target slot, transition status and fade of a machine are shared by
 * these steps. The machines' definition owns the states, and the states own their outgoing
 * transitions.
 */
#include "game/Lib/animation/MotionControlStateMachine.h"

#include "game/Lib/animation/dir.h"
#include "game/foundation/output.h"
#include "game/foundation/qelstream.h"
#include "platform/fs/fs.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace {

bool Expect(TokenReader* r, const char* keyword, const char* message = "didn't find keyword") {
    return bRequireKeyword(r, keyword, message);
}

// Takes the next word. The last argument of pNextToken is 1 here and 0 in PeekIs, which is what
// separates consuming a word from only looking at it.
bool ReadWord(TokenReader* r, char* word, const char* missing) {
    if (pNextToken(r, word, 1)) return true;
    return TokenFail(r, missing);
}

bool ReadFloat(TokenReader* r, float& value, const char* missing) { return bReadNumber(r, value, missing); }

// A count: a whole number from 0 to a bound no real file comes near.
bool ReadCount(TokenReader* r, int& value, const char* missing) {
    char word[kTokenBytes];
    if (!ReadWord(r, word, missing)) return false;
    char* end = nullptr;
    // strtol reports overflow only through errno and does not clear it on success, so an old value
    // would make a good number look bad.
    errno = 0;
    long v = std::strtol(word, &end, 10);
    // Three refusals in one: no digits at all, trailing characters ("12x" stops at the x), and a
    // value outside the range of long.
    if (end == word || *end != 0 || errno != 0) return TokenFail(r, std::string(missing) + ": not a number: " + word);
    if (v < 0) return TokenFail(r, std::string("negative count: ") + word);
    // The range is checked while the value is still a long, so the cast below cannot change it.
    if (v > 100000) return TokenFail(r, std::string("count too large: ") + word);
    value = static_cast<int>(v);
    return true;
}

// Looks at the next word without consuming it, so a block's own bLoad can still read its keyword.
// False at the end of the input as well as on a different word.
bool PeekIs(TokenReader* r, const char* keyword) {
    char word[kTokenBytes];
    return pNextToken(r, word, 0) && std::strcmp(word, keyword) == 0;
}

// Length of the state's motion, or 0 for a missing state or motion, so callers need no null checks
// of their own.
float Duration(MotionControlState* s) { return s && s->pMotion ? s->pMotion->fGetDuration() : 0.0f; }

// Copies field by field rather than assigning the slot: pMachine and context.pSlot must keep
// pointing at the owner set up by the MotionControlStateMachine constructor. A new slot value that
// should move from target to current has to be added here.
void CopySlotValues(StateSlot& to, const StateSlot& from) {
    to.pState = from.pState;
    to.fTime = from.fTime;
    to.context.fInclination = from.context.fInclination;
    to.context.fSlopeDirection = from.context.fSlopeDirection;
    to.context.fLeftRightAim = from.context.fLeftRightAim;
    to.context.fUpDownAim = from.context.fUpDownAim;
}

}  // namespace

// --- Definition objects ------------------------------------------------------------

MotionControlStateMachineDefinition::~MotionControlStateMachineDefinition() {
    // Deleting the states also deletes the transitions, since each state owns its outgoing list.
    // Transition destructors do not look at their states, so the order of deletion does not
    // matter.
    for (MotionControlState* s : ppStates) delete s;
    delete[] pcName;
    delete[] pcInitialStateName;
}

// Exact, case-sensitive match by linear search. Returns null for a null name or an unknown one;
// bLoad refuses duplicate names, so there is at most one match in a loaded machine.
MotionControlState* MotionControlStateMachineDefinition::pFindState(const char* name) const {
    if (!name) return nullptr;
    for (MotionControlState* s : ppStates)
        if (std::strcmp(s->pcName, name) == 0) return s;
    return nullptr;
}

// Only the outgoing transitions are deleted. The same objects also stand in the ppInTransitions of
// their final states, and deleting that list too would free them twice. The motion may be shared
// between states, so it is released, not deleted.
MotionControlState::~MotionControlState() {
    for (MC_Transition* t : ppOutTransitions) delete t;
    ReleaseRef(pMotion);
    delete[] piFlags;
    delete[] pcName;
}

MC_Transition::~MC_Transition() {
    delete pTiming;
    delete pConstraint;
}

ExternalTransition::~ExternalTransition() {
    delete[] pcMachineName;
    delete[] pcInitialStateName;
    delete[] pcFinalStateName;
}

MC_SynchronizedTransition::~MC_SynchronizedTransition() {
    for (ExternalTransition* e : ppExternalTransitions) delete e;
}

MC_ValidStateConstraint::~MC_ValidStateConstraint() {
    delete[] pcExternalMachineName;
    for (char* s : ppcExternalStates) delete[] s;
}

MC_ComplexTransitionConstraint::~MC_ComplexTransitionConstraint() {
    for (MC_TransitionConstraint* c : ppConstraints) delete c;
}

// --- Reading -----------------------------------------------------------------------

int ComputeFlagGroups(TokenReader* flags, const int* parents, int** group, int** position) {
    // Splits the flag names by depth: a name with an odd number of ancestors is a value, and its
    // parent is the group. With parents {-1, 0, 0, 1, 3, 3}, names 1 and 2 are values 0 and 1 of
    // group 0, names 4 and 5 are values 0 and 1 of group 1, and names 0 and 3 are no values and
    // keep group -1. The caller must delete[] both arrays, which hold at least one element even
    // when there are no names.
    const int n = flags->nKnown;
    *group = new int[n > 0 ? n : 1];
    *position = new int[n > 0 ? n : 1];
    std::vector<int> groupOfParent(static_cast<size_t>(n > 0 ? n : 1), -1);
    std::vector<int> valuesOfParent(static_cast<size_t>(n > 0 ? n : 1), 0);
    int groups = 0;
    for (int i = 0; i < n; ++i) {
        (*group)[i] = -1;
        (*position)[i] = 0;
        int ancestors = 0;
        // The bound on ancestors ends the walk if the parent links form a loop; a proper chain has
        // fewer than n ancestors.
        for (int p = parents[i]; p >= 0 && ancestors <= n; p = parents[p]) ++ancestors;
        if (ancestors % 2 == 1) {
            const int parent = parents[i];
            // A group gets its number when its first value is met, so numbering follows the order
            // of names in the flag file. Reordering that file changes the meaning of piFlags
            // indexes, though not of the names stored in a definition.
            if (groupOfParent[static_cast<size_t>(parent)] < 0) groupOfParent[static_cast<size_t>(parent)] = groups++;
            (*group)[i] = groupOfParent[static_cast<size_t>(parent)];
            (*position)[i] = valuesOfParent[static_cast<size_t>(parent)]++;
        }
    }
    return groups;
}

int MC_BasicTransitionTiming::bLoad(TokenReader* r) {
    if (!Expect(r, "BASIC_TRANSITION_TIMING", "Bad keyword")) return 0;
    return ReadFloat(r, fStartingTime, "No timing info") && ReadFloat(r, fEntryTime, "No timing info");
}

void MC_BasicTransitionTiming::bSave(FILE* f) {
    // %g keeps six significant digits, so 12.3456789 is written as 12.3457.
    std::fprintf(f, "BASIC_TRANSITION_TIMING %g %g\n", fStartingTime, fEntryTime);
}

int MC_RangeTransitionTiming::bLoad(TokenReader* r) {
    if (!Expect(r, "RANGE_TRANSITION_TIMING", "Bad keyword")) return 0;
    return ReadFloat(r, first.fStartingTime, "No timing info") && ReadFloat(r, first.fEntryTime, "No timing info") &&
           ReadFloat(r, second.fStartingTime, "No timing info") && ReadFloat(r, second.fEntryTime, "No timing info");
}

void MC_RangeTransitionTiming::bSave(FILE* f) {
    std::fprintf(f, "RANGE_TRANSITION_TIMING %g %g %g %g\n", first.fStartingTime, first.fEntryTime,
                 second.fStartingTime, second.fEntryTime);
}

// Returns null both when no timing block follows, which is allowed, and when one is malformed. The
// caller tells them apart with r->bFailed().
MC_TransitionTiming* LoadTransitionTiming(TokenReader* r) {
    MC_TransitionTiming* t = nullptr;
    if (PeekIs(r, "BASIC_TRANSITION_TIMING"))
        t = new MC_BasicTransitionTiming;
    else if (PeekIs(r, "RANGE_TRANSITION_TIMING"))
        t = new MC_RangeTransitionTiming;
    else
        return nullptr;
    if (!t->bLoad(r)) {
        delete t;
        return nullptr;
    }
    return t;
}

int MC_ValidStateConstraint::bLoad(TokenReader* r) {
    pNextToken(r, nullptr, 1);  // the block's keyword, checked by the caller
    char word[kTokenBytes];
    int n;
    if (!Expect(r, "EXTERNAL_STATE_MACHINE", "Bad keyword") || !ReadWord(r, word, "Bad input")) return 0;
    // Stored at once, so that the destructor frees it if a later read fails. The state names below
    // are handled the same way.
    pcExternalMachineName = NewTextCopy(word);
    if (!Expect(r, "NB_EXTERNAL_STATES", "Bad keyword") || !ReadCount(r, n, "Bad input")) return 0;
    for (int i = 0; i < n; ++i) {
        if (!Expect(r, "EXTERNAL_STATE", "Bad keyword") || !ReadWord(r, word, "Bad input")) return 0;
        ppcExternalStates.push_back(NewTextCopy(word));
    }
    return 1;
}

void MC_ValidStateConstraint::bSave(FILE* f) {
    // The keyword comes from pcKeyword(), which lets the valid and invalid forms share this writer
    // just as they share the reader.
    std::fprintf(f, "%s\nEXTERNAL_STATE_MACHINE %s\nNB_EXTERNAL_STATES %d\n", pcKeyword(), pcExternalMachineName,
                 static_cast<int>(ppcExternalStates.size()));
    for (char* s : ppcExternalStates) std::fprintf(f, "EXTERNAL_STATE %s\n", s);
}

// Each nested block goes through LoadTransitionConstraint, so complex constraints can contain
// further complex ones to any depth.
int MC_ComplexTransitionConstraint::bLoad(TokenReader* r) {
    if (!Expect(r, "COMPLEX_TRANSITION_CONSTRAINT_DEFINITION", "Bad keyword") ||
        !Expect(r, "NB_CONSTRAINTS", "Bad keyword"))
        return 0;
    int n;
    if (!ReadCount(r, n, "Bad value")) return 0;
    for (int i = 0; i < n; ++i) {
        MC_TransitionConstraint* c = LoadTransitionConstraint(r);
        // A null without a reader failure means the next word starts no constraint block. That is
        // fine after a transition but not here, where the count promised one more, so it is turned
        // into an error.
        if (!c) return r->bFailed() ? 0 : TokenFail(r, "Bad keyword (expected a constraint block)");
        ppConstraints.push_back(c);
    }
    return 1;
}

void MC_ComplexTransitionConstraint::bSave(FILE* f) {
    std::fprintf(f, "COMPLEX_TRANSITION_CONSTRAINT_DEFINITION\nNB_CONSTRAINTS %d\n",
                 static_cast<int>(ppConstraints.size()));
    for (MC_TransitionConstraint* c : ppConstraints) c->bSave(f);
}

// Same contract as LoadTransitionTiming: null means either that no constraint follows or that
// reading it failed, and r->bFailed() decides which.
MC_TransitionConstraint* LoadTransitionConstraint(TokenReader* r) {
    MC_TransitionConstraint* c = nullptr;
    if (PeekIs(r, "VALID_STATE_CONSTRAINT_DEFINITION"))
        c = new MC_ValidStateConstraint;
    else if (PeekIs(r, "INVALID_STATE_CONSTRAINT_DEFINITION"))
        c = new MC_InvalidStateConstraint;
    else if (PeekIs(r, "COMPLEX_TRANSITION_CONSTRAINT_DEFINITION"))
        c = new MC_ComplexTransitionConstraint;
    else
        return nullptr;
    if (!c->bLoad(r)) {
        delete c;
        return nullptr;
    }
    return c;
}

// Fills the two name buffers, which must hold kTokenBytes each, but leaves pInitialState and
// pFinalState unset. MotionControlState::bLoadTransitions resolves the names, because only it has
// the definition at hand.
int MC_Transition::bLoad(TokenReader* r, char* initialName, char* finalName) {
    if (!Expect(r, "TRANSITION_DEFINITION") || !Expect(r, "INITIAL_STATE") ||
        !ReadWord(r, initialName, "Bad value") || !Expect(r, "FINAL_STATE") || !ReadWord(r, finalName, "Bad value"))
        return 0;
    // Timing and constraint are both optional. A null pTiming lets the transition start at any
    // moment, and a null pConstraint puts no condition on it.
    pTiming = LoadTransitionTiming(r);
    if (r->bFailed()) return 0;
    if (!Expect(r, "INTERPOLATION_TIME") || !ReadFloat(r, fInterpolationTime, "Bad value")) return 0;
    pConstraint = LoadTransitionConstraint(r);
    return r->bFailed() ? 0 : 1;
}

int MC_SynchronizedTransition::bLoad(TokenReader* r, char* initialName, char* finalName) {
    // After its own keyword, a synchronized transition contains a complete TRANSITION_DEFINITION
    // block, so the base reader is used unchanged. vSave writes the same nesting.
    if (!Expect(r, "SYNCHRONIZED_TRANSITION_DEFINITION") || !MC_Transition::bLoad(r, initialName, finalName)) return 0;
    int n;
    if (!Expect(r, "NB_EXTERNAL_TRANSITIONS") || !ReadCount(r, n, "Bad value")) return 0;
    for (int i = 0; i < n; ++i) {
        if (!Expect(r, "EXTERNAL_TRANSITION")) return 0;
        auto* e = new ExternalTransition;
        // Added to the list before its names are read, so a failure halfway leaves it to the
        // destructor. The names are not resolved here; pFindExternal looks them up when the
        // transition is tested or performed.
        ppExternalTransitions.push_back(e);
        char word[kTokenBytes];
        if (!ReadWord(r, word, "Bad name")) return 0;
        e->pcMachineName = NewTextCopy(word);
        if (!ReadWord(r, word, "Bad name")) return 0;
        e->pcInitialStateName = NewTextCopy(word);
        if (!ReadWord(r, word, "Bad name")) return 0;
        e->pcFinalStateName = NewTextCopy(word);
    }
    return 1;
}

// Chooses the class from the keyword without consuming it, as each bLoad reads its own. Unlike the
// timing and constraint loaders, null here is always a failure already reported to the reader.
MC_Transition* LoadTransition(TokenReader* r, char* initialName, char* finalName) {
    char word[kTokenBytes];
    if (!pNextToken(r, word, 0)) {
        TokenFail(r, "could not read keyword");
        return nullptr;
    }
    MC_Transition* t;
    if (std::strcmp(word, "TRANSITION_DEFINITION") == 0)
        t = new MC_Transition;
    else if (std::strcmp(word, "SYNCHRONIZED_TRANSITION_DEFINITION") == 0)
        t = new MC_SynchronizedTransition;
    else {
        TokenFail(r, std::string("Bad keyword: ") + word);
        return nullptr;
    }
    if (!t->bLoad(r, initialName, finalName)) {
        delete t;
        return nullptr;
    }
    return t;
}

// Needs the states of the definition to be loaded already, since a final state may come later in
// the file than this one. The block must name this state, so transition blocks have to follow the
// order of ppStates.
int MotionControlState::bLoadTransitions(TokenReader* r) {
    char word[kTokenBytes];
    if (!Expect(r, "STATE_TRANSITIONS_DEFINITION") || !ReadWord(r, word, "Bad value")) return 0;
    if (std::strcmp(word, pcName) != 0) return TokenFail(r, std::string("Info on bad state: ") + word);
    int k;
    if (!Expect(r, "NB_TRANSITIONS") || !ReadCount(r, k, "Bad value")) return 0;
    for (int i = 0; i < k; ++i) {
        char initialName[kTokenBytes], finalName[kTokenBytes];
        MC_Transition* t = LoadTransition(r, initialName, finalName);
        if (!t) return 0;
        MotionControlState* final = pDefinition->pFindState(finalName);
        if (std::strcmp(initialName, pcName) != 0 || !final) {
            // The transition is not in a list yet, so it has to be deleted here. The name buffers
            // used in the messages are local and outlive it.
            delete t;
            if (!final) return TokenFail(r, std::string("Could not locate state ") + finalName);
            return TokenFail(r, std::string("Refering to bad state ") + initialName);
        }
        t->pInitialState = this;
        t->pFinalState = final;
        // The outgoing list owns the transition, while the incoming list of the final state only
        // refers to it.
        ppOutTransitions.push_back(t);
        final->ppInTransitions.push_back(t);
    }
    return 1;
}

// Reads in file order: header, flag file, states, motions, transitions. On success the caller
// takes over the flag reader and the parent array. On failure both outputs are left untouched and
// error is filled if given; whatever was already built stays in this object for its destructor.
int MotionControlStateMachineDefinition::bLoad(const char* path, TokenReader** flagReaderOut, int** flagParentsOut,
                                               std::string* error, const std::string& dataFolder) {
    sDataFolder = dataFolder.empty() ? DirectoryOf(path) : dataFolder;
    TokenReader* r = OpenTokenReader(path);
    TokenReader* flags = nullptr;
    int* parents = nullptr;
    int* group = nullptr;
    int* position = nullptr;
    char word[kTokenBytes];
    // The one exit for failures. An empty message means the reader r already holds the reason,
    // which must be copied out before r is closed. It returns 0 so that callers can return it
    // directly.
    auto refuse = [&](const std::string& message) {
        if (error) *error = message.empty() ? r->sError : message;
        CloseTokenReader(r);
        CloseTokenReader(flags);
        delete[] parents;
        delete[] group;
        delete[] position;
        return 0;
    };
    if (!r->pFile) return refuse(std::string(path) + ": cannot be opened");

    // Header.
    if (!Expect(r, "STATE_MACHINE_DEFINITION") || !ReadWord(r, word, "Bad name")) return refuse("");
    pcName = NewTextCopy(word);
    if (!Expect(r, "INITIAL_MACHINE_STATE") || !ReadWord(r, word, "Bad name")) return refuse("");
    pcInitialStateName = NewTextCopy(word);
    if (!Expect(r, "STATE_FLAGS_FILENAME") || !ReadWord(r, word, "Bad state flag filename")) return refuse("");
    // The name as written is relative to the working folder; a name not found
    // there is looked for in the definition file's folder.
    sFlagFileName = word;
    std::string flagPath;
    bool outside = false;
    for (const std::string& candidate : {std::string(word), DirectoryOf(path) + word}) {
        if (!qel::fs::exists(candidate)) continue;
        // A candidate counts only if it resolves inside sDataFolder. One that exists elsewhere
        // does not end the search: the second candidate is still tried, and outside merely selects
        // the error text if that fails too.
        if (bResolveInsideFolder(sDataFolder, candidate, flagPath)) break;
        flagPath.clear();
        outside = true;
    }
    if (flagPath.empty()) {
        TokenFail(r, std::string("state flag file ") + word +
                         (outside ? " is not inside the data folder " + sDataFolder : std::string(" cannot be opened")));
        return refuse("");
    }
    flags = OpenTokenReader(flagPath.c_str());
    if (!flags->pFile) {
        TokenFail(r, std::string("state flag file ") + word + " cannot be opened");
        return refuse("");
    }
    // The parent array is owned here until it is handed out at the end. Entry i is the index of
    // the parent of name i, the form ComputeFlagGroups and bStateFlagText expect.
    parents = ReadTokenHierarchy(flags);
    if (flags->bFailed()) return refuse(flags->sError);
    if (!parents) {
        TokenFail(r, std::string("state flag file ") + word + " holds no name");
        return refuse("");
    }
    const int groups = ComputeFlagGroups(flags, parents, &group, &position);
    if (!Expect(r, "REFERENCE_HIERARCHY_FILENAME") ||
        !ReadWord(r, word, "Missing reference hierarchy filename"))
        return refuse("");
    sHierarchyFileName = word;
    int n;
    if (!Expect(r, "NB_STATES") || !ReadCount(r, n, "nb of states undefined")) return refuse("");

    // States.
    for (int i = 0; i < n; ++i) {
        if (!Expect(r, "STATE_DEFINITION") || !ReadWord(r, word, "Bad name")) return refuse("");
        // Lookups by name return the first match, so a second state of the same name could not be
        // reached by a transition or a save.
        if (pFindState(word)) {
            TokenFail(r, std::string("state defined twice: ") + word);
            return refuse("");
        }
        auto* s = new MotionControlState;
        s->pDefinition = this;
        s->pcName = NewTextCopy(word);
        s->nFlags = groups;
        // The trailing parentheses zero the array, so a group the state does not mention takes its
        // value at position 0.
        s->piFlags = new int[groups > 0 ? groups : 1]();
        // Added before the rest is read, so that each later failure leaves the state to the
        // destructor.
        ppStates.push_back(s);
        if (!Expect(r, "EDITION_LOCATION") || !ReadFloat(r, s->fEditX, "No X coord for edition location") ||
            !ReadFloat(r, s->fEditY, "No Y coord for edition location"))
            return refuse("");
        int m;
        if (!Expect(r, "NB_STATE_IDENTIFIER_FLAGS") || !ReadCount(r, m, "Bad name")) return refuse("");
        for (int f = 0; f < m; ++f) {
            if (!pReadJoinedName(r, word)) {
                if (!r->bFailed()) TokenFail(r, "was expecting a flag value");
                return refuse("");
            }
            const int value = iResolveJoinedName(flags, word, parents);
            if (value < 0) {
                TokenFail(r, std::string("Unrecognized flag value ") + word);
                return refuse("");
            }
            // The name exists but has an even number of ancestors, so it names a group or the root
            // and cannot be stored as a value.
            if (group[value] < 0) {
                TokenFail(r, std::string("not a flag value: ") + word);
                return refuse("");
            }
            // One value per group: if the state lists two values of the same group, the later one
            // wins. In the example at ComputeFlagGroups, name 5 sets piFlags[1] to 1.
            s->piFlags[group[value]] = position[value];
        }
        if (!Expect(r, "USING_MOTION_DEFINITION") || !ReadWord(r, word, "Bad word")) return refuse("");
        // Only the name is known at this point, because the motion blocks come after the states.
        // pMotion is filled in below.
        s->sMotionName = word;
    }

    // Motions: one block per distinct motion name.
    std::vector<std::string> names;
    for (MotionControlState* s : ppStates)
        if (std::find(names.begin(), names.end(), s->sMotionName) == names.end()) names.push_back(s->sMotionName);
    // One block per distinct name; further blocks (that no state may use) are
    // read as well rather than left for the transition reader.
    for (size_t i = 0; i < names.size() || PeekIs(r, "MOTION_DEFINITION"); ++i) {
        if (!Expect(r, "MOTION_DEFINITION", "Was expecting keyword MOTION_DEFINITION") ||
            !ReadWord(r, word, "No motionDefinition name"))
            return refuse("");
        // Passes the definition along, so what it holds, such as sDataFolder and
        // fTranslationScale, has to be set before this point.
        Motion* motion = LoadMotion(r, this);
        if (!motion) {
            if (!r->bFailed()) TokenFail(r, "Could not load motion");
            return refuse("");
        }
        for (MotionControlState* s : ppStates) {
            // States that already have a motion are skipped, so of two blocks with one name the
            // first is used.
            if (s->sMotionName == word && !s->pMotion) {
                motion->vAddRef();
                s->pMotion = motion;
            }
        }
        // Gives up the reference held by this function. The states using the motion have added
        // their own, so a motion without users is not kept.
        motion->vRelease();
    }
    // From here on a loaded state has a motion; vSave and pGetPose use pMotion without checking
    // it.
    for (MotionControlState* s : ppStates) {
        if (!s->pMotion) {
            TokenFail(r, "state " + std::string(s->pcName) + " has no MOTION_DEFINITION named " + s->sMotionName);
            return refuse("");
        }
    }

    // Transitions, in state order.
    for (MotionControlState* s : ppStates)
        if (!s->bLoadTransitions(r)) return refuse("");
    // Checked here so that LoadMotionControlStateMachineSet can take the result of pFindState as
    // the current state without a test.
    if (!pFindState(pcInitialStateName)) {
        TokenFail(r, std::string("initial state ") + pcInitialStateName + " is not a state of the machine");
        return refuse("");
    }
    CloseTokenReader(r);
    delete[] group;
    delete[] position;
    *flagReaderOut = flags;
    *flagParentsOut = parents;
    return 1;
}

// --- Writing ----------------------------------------------------------------------

void MC_Transition::vSave(FILE* f) const {
    std::fprintf(f, "  TRANSITION_DEFINITION INITIAL_STATE %s FINAL_STATE %s\n", pInitialState->pcName, pFinalState->pcName);
    if (pTiming) pTiming->bSave(f);
    std::fprintf(f, "  INTERPOLATION_TIME %g\n", fInterpolationTime);
    if (pConstraint) pConstraint->bSave(f);
}

void MC_SynchronizedTransition::vSave(FILE* f) const {
    std::fprintf(f, "  SYNCHRONIZED_TRANSITION_DEFINITION\n");
    // The base writer emits the nested TRANSITION_DEFINITION block that the loader expects after
    // the outer keyword.
    MC_Transition::vSave(f);
    std::fprintf(f, "  NB_EXTERNAL_TRANSITIONS %d\n", static_cast<int>(ppExternalTransitions.size()));
    for (const ExternalTransition* e : ppExternalTransitions)
        std::fprintf(f, "  EXTERNAL_TRANSITION %s %s %s\n", e->pcMachineName, e->pcInitialStateName, e->pcFinalStateName);
}

// Writes the sections in the order bLoad reads them. The flag names and parents must be the ones
// the machine was loaded with, as piFlags holds only positions in the groups computed from them.
void MotionControlStateMachineDefinition::vSave(FILE* f, TokenReader* flags, const int* parents) const {
    int* group = nullptr;
    int* position = nullptr;
    const int groups = ComputeFlagGroups(flags, parents, &group, &position);
    std::fprintf(f, "STATE_MACHINE_DEFINITION %s\nINITIAL_MACHINE_STATE %s\nSTATE_FLAGS_FILENAME %s\n", pcName,
                 pcInitialStateName, sFlagFileName.c_str());
    std::fprintf(f, "REFERENCE_HIERARCHY_FILENAME %s\nNB_STATES %d\n", sHierarchyFileName.c_str(),
                 static_cast<int>(ppStates.size()));
    for (const MotionControlState* s : ppStates) {
        std::fprintf(f, "STATE_DEFINITION %s\n  EDITION_LOCATION %g %g\n  NB_STATE_IDENTIFIER_FLAGS %d", s->pcName,
                     s->fEditX, s->fEditY, groups);
        // Turns each stored position back into its name by searching for the name with that group
        // and position. One value is written for each group, including those the original text
        // left at the default.
        for (int g = 0; g < groups; ++g)
            for (int i = 0; i < flags->nKnown; ++i)
                if (group[i] == g && position[i] == s->piFlags[g]) std::fprintf(f, " %s", flags->pKnown[i]);
        std::fprintf(f, "\n  USING_MOTION_DEFINITION %s\n", s->sMotionName.c_str());
    }
    std::vector<std::string> written;
    for (const MotionControlState* s : ppStates) {
        // States sharing a motion name share one block, written at its first use.
        if (std::find(written.begin(), written.end(), s->sMotionName) != written.end()) continue;
        written.push_back(s->sMotionName);
        std::fprintf(f, "MOTION_DEFINITION %s\n", s->sMotionName.c_str());
        s->pMotion->bSave(f);
    }
    for (const MotionControlState* s : ppStates) {
        std::fprintf(f, "STATE_TRANSITIONS_DEFINITION %s\n  NB_TRANSITIONS %d\n", s->pcName,
                     static_cast<int>(s->ppOutTransitions.size()));
        for (const MC_Transition* t : s->ppOutTransitions) t->vSave(f);
    }
    delete[] group;
    delete[] position;
}

// Builds the text form of the flag hierarchy and returns false if it cannot be expressed: an empty
// or repeated name, one containing an underscore, a second root, or a parent that does not come
// before its child. Names {"A", "B"} with parents {-1, 0} give "A" and then "A _B". After a false
// return, text may hold the lines built so far.
bool bStateFlagText(const TokenReader* flags, const int* parents, std::string& text) {
    text.clear();
    for (int i = 0; i < flags->nKnown; ++i) {
        const char* name = flags->pKnown[i];
        if (!*name || std::strchr(name, '_')) return false;
        for (int j = 0; j < i; ++j)
            if (std::strcmp(flags->pKnown[j], name) == 0) return false;
        if (i == 0 ? parents[0] != -1 : (parents[i] < 0 || parents[i] >= i)) return false;
        // Each name after the root is made under its parent: "PARENT _NAME".
        text += i == 0 ? std::string(name) : std::string(flags->pKnown[parents[i]]) + " _" + name;
        text += "\n";
    }
    return true;
}

bool bWriteStateMachineFile(const MotionControlStateMachine* m, const char* path, std::string* error) {
    char* data = nullptr;
    size_t size = 0;
    // The definition is formatted in memory first, so the file on disk is replaced only once the
    // text is finished.
    FILE* f = open_memstream(&data, &size);
    if (!f) {
        if (error) *error = "out of memory";
        return false;
    }
    m->pDefinition->vSave(f, m->pFlagReader, m->piFlagParents);
    // data and size are valid only after the stream is flushed or closed, so this must come before
    // the write. The buffer then belongs to the caller and is released with free.
    std::fclose(f);
    const bool ok = qel::fs::writeFileAtomic(path, data, size);
    std::free(data);
    if (!ok && error) *error = std::string(path) + ": cannot be written";
    return ok;
}

// --- Run time ----------------------------------------------------------------------

MotionControlStateMachine::MotionControlStateMachine() {
    // The slots point back to this very object, so a machine must stay where it was created and
    // not be copied.
    current.pMachine = target.pMachine = transition.pMachine = fade.pMachine = this;
    current.context.pSlot = &current;
    target.context.pSlot = &target;
}

MotionControlStateMachine::~MotionControlStateMachine() {
    ReleaseRef(fade.pImage);
    CloseTokenReader(pFlagReader);
    delete[] piFlagParents;
    delete pDefinition;
}

// Share of the target in the blend, from 0 to 1. A negative current time means the transition is
// still waiting for its starting point and gives 0. Time 3 of 12 gives 0.25. A total that is not
// above 0, such as -1, gives 1 as soon as the current time is positive.
float MotionControlStateMachine::fTransitionProgress() const {
    const float cur = transition.fCurrentTime, total = transition.fTotalTime;
    if (cur <= 0.0f) return 0.0f;
    if (!(total > 0.0f)) return 1.0f;
    const float f = cur / total;
    return f > 1.0f ? 1.0f : f;
}

// Samples the current state, blends in the target by the transition progress, then blends in the
// fade image by its weight. The caller owns one reference to the result and must release it, or
// the pool behind pTakeTemporaryImage runs out.
Image* MotionControlStateMachine::pGetPose() {
    Image* P = Motion::pSample(current.pState->pMotion, &current.context);
    if (target.pState) {
        Image* Q = Motion::pSample(target.pState->pMotion, &target.context);
        Image* out = pSet->pTakeTemporaryImage();
        BlendAnimations(P, Q, fTransitionProgress(), 0.0f, 0.0f, 0.0f, 0.0f, out);
        // Both inputs go back before the next image is taken, which keeps the number in use low.
        // The output must be a separate image until then.
        P->vRelease();
        Q->vRelease();
        P = out;
    }
    if (fade.pImage) {
        Image* out = pSet->pTakeTemporaryImage();
        BlendAnimations(P, fade.pImage, fade.fWeight, 0.0f, 0.0f, 0.0f, 0.0f, out);
        P->vRelease();
        P = out;
    }
    return P;
}

// Starts T even while another transition is running. In that case the old target becomes the
// current state, and what was visible of the old current state moves into the fade image, so the
// pose does not jump.
void MotionControlStateMachine::vStartTransition(MC_Transition* T) {
    if (transition.pTransition) {
        const float f = fTransitionProgress();
        if (fade.pImage) {
            Image* P = Motion::pSample(current.pState->pMotion, &current.context);
            // Folds the old current pose P into the existing fade image F. The weights on screen
            // were F: w0, P: (1-f)(1-w0), target: f(1-w0). All but the target adds up to c, and F
            // needs the share w0/c of it. With f = 0.5 and w0 = 0.5, c is 0.75 and w is 1/3, which
            // gives F 0.5, P 0.25 and the target 0.25, as before.
            const float c = 1.0f - f * (1.0f - fade.fWeight);
            const float w = 1.0f - fade.fWeight / c;
            Image* out = pSet->pTakeTemporaryImage();
            BlendAnimations(fade.pImage, P, w, 0.0f, 0.0f, 0.0f, 0.0f, out);
            P->vRelease();
            // Released only after the blend has read it; the new image then takes its place and
            // its reference.
            fade.pImage->vRelease();
            fade.pImage = out;
            fade.fWeight = c;
        } else {
            fade.pImage = Motion::pSample(current.pState->pMotion, &current.context);
            // At progress 0.25 the old current pose was seen at 0.75, so it fades out from that
            // weight over the old target.
            fade.fWeight = 1.0f - f;
        }
        // Has to come after the sampling above, which still needs the old current slot, and before
        // t0 is read below, which needs the new one.
        CopySlotValues(current, target);
    }
    const float t0 = current.fTime;
    float S = -1.0f, E = -1.0f, wait;
    if (T->pTiming) {
        S = T->pTiming->fGetStartingTime(0.0f);
        E = T->pTiming->fGetEntryTime(0.0f);
    }
    // A starting time of -1 means no fixed point: the blend begins at once and the target starts
    // at time 0, whatever entry time was given.
    if (S == -1.0f) {
        wait = 0.0f;
        E = 0.0f;
    } else {
        const float D = Duration(T->pInitialState);
        // Time until the motion next reaches S, going round the end if S has passed. With length
        // 30 and S = 10, time 4 waits 6, and time 25 waits 5 + 10 = 15.
        wait = t0 <= S ? S - t0 : (D - t0) + S;
        // Without an entry time, motions of equal length stay in step by entering at S; otherwise
        // the target enters at its beginning.
        if (E == -1.0f) E = Duration(T->pFinalState) == D ? S : 0.0f;
    }
    target.pState = T->pFinalState;
    // The target clock is set back by the wait so that it arrives at E just when the blend begins.
    // With E = 4 and a wait of 15 it starts at -11, and fCurrentTime starts at -15 and reaches 0
    // at the same moment.
    target.fTime = E - wait;
    transition.pTransition = T;
    transition.fCurrentTime = -wait;
    transition.fTotalTime = T->fInterpolationTime;
}

// Tests without changing anything. It needs the set's fTimeStep from the last vUpdate: a
// transition with a starting time may fire only if that point is at most one step away. With S =
// 10 and a step of 1, time 9.5 passes and time 5 does not.
int MC_Transition::bCanFire(MotionControlStateMachine* M) {
    StateSlot* s = M->pGetEffectiveSlot();
    if (pInitialState != s->pState) return 0;
    if (pTiming) {
        const float S = pTiming->fGetStartingTime(0.0f);
        if (S != -1.0f) {
            const float D = Duration(pInitialState);
            const float t = s->fTime;
            // The same wait as in vStartTransition; the two formulas must stay alike, or a
            // transition would fire and then wait longer than was tested.
            const float wait = t <= S ? S - t : (D - t) + S;
            if (wait > M->pSet->fTimeStep) return 0;
        }
    }
    if (pConstraint && !pConstraint->bIsSatisfied(M)) return 0;
    return 1;
}

int MC_Transition::bPerform(MotionControlStateMachine* M) {
    M->vStartTransition(this);
    return 1;
}

// Finds the named machine in the same set, then the first transition between the two named states.
// Returns null if a name is unknown or no transition joins them; owner is written only on success.
MC_Transition* MC_SynchronizedTransition::pFindExternal(MotionControlStateMachine* M, const ExternalTransition* e,
                                                        MotionControlStateMachine** owner) {
    MotionControlStateMachine* X = M->pSet->pFindStateMachine(e->pcMachineName);
    if (!X) return nullptr;
    MotionControlState* I = X->pDefinition->pFindState(e->pcInitialStateName);
    MotionControlState* F = X->pDefinition->pFindState(e->pcFinalStateName);
    if (!I || !F) return nullptr;
    for (MC_Transition* t : I->ppOutTransitions) {
        if (t->pFinalState == F) {
            *owner = X;
            return t;
        }
    }
    return nullptr;
}

// Fires only if its own conditions and those of each external transition hold, the latter tested
// against the machine that owns them. Nothing is started here, so a refusal leaves the machines as
// they were.
int MC_SynchronizedTransition::bCanFire(MotionControlStateMachine* M) {
    int r = MC_Transition::bCanFire(M);
    for (size_t i = 0; r && i < ppExternalTransitions.size(); ++i) {
        MotionControlStateMachine* X = nullptr;
        MC_Transition* t = pFindExternal(M, ppExternalTransitions[i], &X);
        if (!t) {
            // The data names a transition the set does not have: it never fires.
            OutputMessage("MotionControlStateMachine", __LINE__, "err.txt",
                          "refering to an external transition that doesn't exist: %s %s %s",
                          ppExternalTransitions[i]->pcMachineName, ppExternalTransitions[i]->pcInitialStateName,
                          ppExternalTransitions[i]->pcFinalStateName);
            return 0;
        }
        r = t->bCanFire(X);
    }
    return r;
}

// Call only after bCanFire has succeeded in the same state. The transitions are started one after
// another with no way back, so a failure midway leaves some machines changed and others not, which
// is why it is reported as fatal.
int MC_SynchronizedTransition::bPerform(MotionControlStateMachine* M) {
    int r = MC_Transition::bPerform(M);
    for (size_t i = 0; r && i < ppExternalTransitions.size(); ++i) {
        MotionControlStateMachine* X = nullptr;
        MC_Transition* t = pFindExternal(M, ppExternalTransitions[i], &X);
        r = t ? t->bPerform(X) : 0;
    }
    if (!r)
        OutputFatalError("MotionControlStateMachine", __LINE__,
                         "Not all transitions could be performed, the state machines might be in an invalid state");
    return r;
}

// Looks at the current slot of the other machine, not its target: while that machine moves from A
// to B, it still counts as being in A until vUpdate completes the transition. An unknown machine
// counts as not listed, so the valid form then refuses and the invalid form agrees.
bool MC_ValidStateConstraint::bCurrentStateListed(MotionControlStateMachine* M) {
    MotionControlStateMachine* X = M->pSet->pFindStateMachine(pcExternalMachineName);
    if (!X || !X->current.pState) return false;
    for (char* s : ppcExternalStates)
        if (std::strcmp(s, X->current.pState->pcName) == 0) return true;
    return false;
}

int MC_ValidStateConstraint::bIsSatisfied(MotionControlStateMachine* M) { return bCurrentStateListed(M) ? 1 : 0; }
int MC_InvalidStateConstraint::bIsSatisfied(MotionControlStateMachine* M) { return bCurrentStateListed(M) ? 0 : 1; }

// The parts are joined by "and", and testing stops at the first that fails. An empty list is
// satisfied.
int MC_ComplexTransitionConstraint::bIsSatisfied(MotionControlStateMachine* M) {
    for (MC_TransitionConstraint* c : ppConstraints)
        if (!c->bIsSatisfied(M)) return 0;
    return 1;
}

// --- The set -----------------------------------------------------------------------

MotionControlStateMachineSet::~MotionControlStateMachineSet() {
    // The machines go first because a fade image they hold may come from the pool, whose own
    // references are dropped afterwards.
    for (MotionControlStateMachine* m : ppMachines) delete m;
    for (Image* i : images) ReleaseRef(i);
}

Image* MotionControlStateMachineSet::pTakeTemporaryImage() {
    for (Image* i : images) {
        // A count of 1 means that only the pool holds the image. The added reference marks it as
        // taken, and the user's vRelease makes it available again. Its contents are left over from
        // the last use.
        if (i->iRefCount == 1) {
            i->vAddRef();
            return i;
        }
    }
    OutputFatalError("MotionControlStateMachine", __LINE__, "No temporary images left, maybe you forgot to free some");
}

MotionControlStateMachine* MotionControlStateMachineSet::pFindStateMachine(const char* name) const {
    if (!name) return nullptr;
    for (MotionControlStateMachine* m : ppMachines)
        if (std::strcmp(m->pDefinition->pcName, name) == 0) return m;
    return nullptr;
}

// Advances the machines by one step. The order matters: a finished transition moves the target
// into the current slot before the clocks advance, so the moved clock is advanced once and not
// twice.
void MotionControlStateMachineSet::vUpdate(float step) {
    // Times inside the machines count 20 to one unit of step, so a step of 0.05 advances them by
    // 1. Kept in the set because bCanFire compares waits against it.
    fTimeStep = step * 20.0f;
    const float d = fTimeStep;
    for (MotionControlStateMachine* m : ppMachines) {
        TransitionStatus& tr = m->transition;
        if (tr.pTransition) {
            tr.fCurrentTime += d;
            // A total of -1 completes at the first update, even if the current time is still
            // negative. A total of 0 completes as soon as the wait is over.
            if (tr.fCurrentTime - tr.fTotalTime >= 0.0f || tr.fTotalTime == -1.0f) {
                CopySlotValues(m->current, m->target);
                m->target.pState = nullptr;
                m->target.fTime = 0.0f;
                tr.pTransition = nullptr;
                tr.fCurrentTime = tr.fTotalTime = 0.0f;
            }
        }
        for (StateSlot* slot : {&m->current, &m->target}) {
            if (!slot->pState) continue;
            slot->fTime += d;
            const float duration = Duration(slot->pState);
            // Loops the motion and keeps the remainder: with length 30, time 31 becomes 1. A time
            // exactly equal to the length is left as it is. A waiting target has a negative time
            // and simply counts up.
            if (duration < slot->fTime) slot->fTime -= duration;
        }
        if (m->fade.pImage) {
            // A fade from full weight lasts 10 time units, independent of the length of the
            // transition; one that starts at 0.75 is gone after 7.5.
            m->fade.fWeight -= d / 10.0f;
            if (m->fade.fWeight <= 0.0f) {
                m->fade.pImage->vRelease();
                m->fade.pImage = nullptr;
            }
        }
    }
}

// Blends the poses in list order into the image of the first machine, each later one at weight 1,
// so the order of ppMachines affects the result. Null if there are no machines; otherwise the
// caller must release the image.
Image* MotionControlStateMachineSet::pGetAnimation() {
    if (ppMachines.empty()) return nullptr;
    Image* pose = ppMachines[0]->pGetPose();
    for (size_t i = 1; i < ppMachines.size(); ++i) {
        Image* other = ppMachines[i]->pGetPose();
        BlendAnimations(pose, other, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, pose);
        other->vRelease();
    }
    return pose;
}

// Reports on the first machine only. A transition still waiting for its starting point counts too.
bool MotionControlStateMachineSet::bInTransition() const {
    return !ppMachines.empty() && ppMachines[0]->transition.pTransition != nullptr;
}

void MotionControlStateMachineSet::vSetTerrain(float inclination, float direction) {
    for (MotionControlStateMachine* m : ppMachines) {
        // Both slots are set, so the two sides of a running blend are sampled with the same
        // values. The same holds in vSetAim.
        for (StateSlot* s : {&m->current, &m->target}) {
            s->context.fInclination = inclination;
            s->context.fSlopeDirection = direction;
        }
    }
}

void MotionControlStateMachineSet::vSetAim(float leftRight, float upDown) {
    for (MotionControlStateMachine* m : ppMachines) {
        for (StateSlot* s : {&m->current, &m->target}) {
            s->context.fLeftRightAim = leftRight;
            s->context.fUpDownAim = upDown;
        }
    }
}

// Builds a set with a single machine placed in its initial state. Returns null on failure, with
// the reason in error if given. The names array is kept by pointer and not freed by the set, so it
// must outlive the set.
MotionControlStateMachineSet* LoadMotionControlStateMachineSet(const char* path, const PointerArray* names,
                                                               float scale, std::string* error,
                                                               const std::string& dataFolder) {
    auto* set = new MotionControlStateMachineSet;
    set->pNames = names;
    for (int i = 0; i < kTemporaryImages; ++i) set->images.push_back(pCreateImage(names));
    auto* machine = new MotionControlStateMachine;
    machine->pSet = set;
    // Added to the set before loading, so that deleting the set on failure also frees the machine
    // and its partly read definition.
    set->ppMachines.push_back(machine);
    machine->pDefinition = new MotionControlStateMachineDefinition;
    machine->pDefinition->fTranslationScale = scale;
    if (!machine->pDefinition->bLoad(path, &machine->pFlagReader, &machine->piFlagParents, error, dataFolder)) {
        delete set;
        return nullptr;
    }
    machine->current.pState = machine->pDefinition->pFindState(machine->pDefinition->pcInitialStateName);
    machine->current.fTime = 0.0f;
    return set;
}

// --- Saved form --------------------------------------------------------------------

namespace {

enum class SaveFieldType { Text, Float };

// One saved field: its label, its type, the save version that added it and the
// one that dropped it (0: still saved), and where it lives in the record.
struct SaveField {
    // The label is written before the value; ReadRecord does not compare it. Text fields must be
    // arrays of at least kTokenBytes, because that is the size given to the reader.
    const char* label;
    SaveFieldType type;
    int iVersionAdded;
    int iVersionDropped;
    size_t offset;
};

// The saved record of one machine, shared by the text and compact forms.
const SaveField kMachineFields[] = {
    {"StateName: ", SaveFieldType::Text, 1, 0, offsetof(MachineSaveRecord, acStateName)},
    {"Time: ", SaveFieldType::Float, 1, 0, offsetof(MachineSaveRecord, fTime)},
    {"StateName: ", SaveFieldType::Text, 1, 0, offsetof(MachineSaveRecord, acTargetStateName)},
    {"Time: ", SaveFieldType::Float, 1, 0, offsetof(MachineSaveRecord, fTargetTime)},
    {"Transition Total Time: ", SaveFieldType::Float, 1, 0, offsetof(MachineSaveRecord, fTotalTime)},
    {"Transition Current Time: ", SaveFieldType::Float, 1, 0, offsetof(MachineSaveRecord, fCurrentTime)},
};
// The order of the table is the order in the saved data, so inserting, moving or retyping an entry
// changes the format.
constexpr int kMachineSaveVersion = 1;

bool FieldSaved(const SaveField& f) {
    // With version 1, a field added in 1 and never dropped is saved, one added in 2 is not yet,
    // one dropped in 1 is gone, and one dropped in 2 is still there.
    return f.iVersionAdded <= kMachineSaveVersion && (f.iVersionDropped == 0 || f.iVersionDropped > kMachineSaveVersion);
}

void WriteRecord(cssStream& s, const MachineSaveRecord& rec) {
    const char* base = reinterpret_cast<const char*>(&rec);
    for (const SaveField& f : kMachineFields) {
        if (!FieldSaved(f)) continue;
        s << f.label;
        if (f.type == SaveFieldType::Text)
            s.vWriteQuoted(base + f.offset);
        else
            s << *reinterpret_cast<const float*>(base + f.offset);
        s << "\n";
    }
}

// Reads the fields in table order. On false the record may be partly filled, so the caller must
// not use it.
bool ReadRecord(cssStream& s, MachineSaveRecord& rec) {
    char* base = reinterpret_cast<char*>(&rec);
    for (const SaveField& f : kMachineFields) {
        if (!FieldSaved(f)) continue;
        if (f.type == SaveFieldType::Text) {
            s.bReadText(base + f.offset, kTokenBytes);
        } else {
            float& v = *reinterpret_cast<float*>(base + f.offset);
            s >> v;
            // An infinity or NaN would stay in the clocks for good, since adding steps or
            // subtracting a duration cannot bring it back to a normal time.
            if (!std::isfinite(v)) return false;
        }
    }
    return !s.bFailed();
}

}  // namespace

void MotionControlStateMachineSet::vSave(cssStream& s) {
    // The count comes first so that bLoad can refuse data for a different number of machines
    // before reading a record.
    s << " nbStateMachines: " << static_cast<int32_t>(ppMachines.size()) << "\n";
    for (MotionControlStateMachine* m : ppMachines) {
        MachineSaveRecord rec;
        if (m->current.pState) std::snprintf(rec.acStateName, sizeof rec.acStateName, "%s", m->current.pState->pcName);
        rec.fTime = m->current.fTime;
        // Without a target the name keeps the record's initial value. bLoad takes the text "NULL"
        // to mean that there is no target.
        if (m->target.pState)
            std::snprintf(rec.acTargetStateName, sizeof rec.acTargetStateName, "%s", m->target.pState->pcName);
        rec.fTargetTime = m->target.fTime;
        rec.fTotalTime = m->transition.fTotalTime;
        rec.fCurrentTime = m->transition.fCurrentTime;
        WriteRecord(s, rec);
    }
}

// Restores states and times by name into machines that are already loaded. Returns false and
// leaves the machines unchanged if anything does not fit. Slope and aim values are not part of the
// record, so the slots keep those they have.
bool MotionControlStateMachineSet::bLoad(cssStream& s) {
    int32_t n = 0;
    s >> n;
    if (s.bFailed() || n != static_cast<int32_t>(ppMachines.size())) {
        OutputMessage("MotionControlStateMachine", __LINE__, "err.txt", "Can't read file: %d state machines saved, %d loaded",
                      n, static_cast<int>(ppMachines.size()));
        return false;
    }
    // Everything is read and checked before the machines change.
    struct Restored {
        MotionControlState* current;
        MotionControlState* target;
        MC_Transition* transition;
        MachineSaveRecord rec;
    };
    std::vector<Restored> restored(ppMachines.size());
    for (size_t i = 0; i < ppMachines.size(); ++i) {
        Restored& r = restored[i];
        const MotionControlStateMachineDefinition* def = ppMachines[i]->pDefinition;
        if (!ReadRecord(s, r.rec)) return false;
        r.current = def->pFindState(r.rec.acStateName);
        r.target = std::strcmp(r.rec.acTargetStateName, "NULL") == 0 ? nullptr : def->pFindState(r.rec.acTargetStateName);
        r.transition = nullptr;
        // A null target is accepted only when the record said "NULL"; otherwise the name was not
        // found in this definition.
        if (!r.current || (!r.target && std::strcmp(r.rec.acTargetStateName, "NULL") != 0)) {
            OutputMessage("MotionControlStateMachine", __LINE__, "err.txt", "saved state %s or %s is not a state of %s",
                          r.rec.acStateName, r.rec.acTargetStateName, def->pcName);
            return false;
        }
        if (r.target) {
            // The transition itself is not saved, so it is found again from its two states. If
            // several join the same pair, the first in the outgoing list is used.
            for (MC_Transition* t : r.current->ppOutTransitions) {
                if (t->pFinalState == r.target) {
                    r.transition = t;
                    break;
                }
            }
            if (!r.transition) {
                OutputMessage("MotionControlStateMachine", __LINE__, "err.txt", "no transition from %s to %s in %s",
                              r.rec.acStateName, r.rec.acTargetStateName, def->pcName);
                return false;
            }
        }
    }
    // Nothing below can fail, so the machines change together or not at all.
    for (size_t i = 0; i < ppMachines.size(); ++i) {
        MotionControlStateMachine* m = ppMachines[i];
        const Restored& r = restored[i];
        m->current.pState = r.current;
        m->current.fTime = r.rec.fTime;
        m->target.pState = r.target;
        m->target.fTime = r.rec.fTargetTime;
        // Null when there is no target, which keeps the rule that a target state and a running
        // transition occur together.
        m->transition.pTransition = r.transition;
        m->transition.fTotalTime = r.rec.fTotalTime;
        m->transition.fCurrentTime = r.rec.fCurrentTime;
        // Fading poses are not saved: none continues across a load.
        ReleaseRef(m->fade.pImage);
        m->fade.pImage = nullptr;
        m->fade.fWeight = 0.0f;
    }
    return true;
}
