/*
 * Drives a character through scripted sequences of motions, held in static tables that controls
 * point into and never copy. A request stored by bSetSequence waits until iUpdate takes it. On
 * each tick iUpdate hands the body's present movement state to iStep, which advances, holds or
 * finishes the current motion. A finished sequence gives way to the pending request, restarts,
 * holds or goes over to flying, and the answer is the state to ask for next. The caller must feed
 * the state the body really reached into the next call, since motions advance on a change of
 * state. Saving writes sequence indices, and loading looks the lists up again from them.
 */
#include "game/bodies/characteranimation.h"

#include <algorithm>
#include <cstring>

#include "game/foundation/qelstream.h"

namespace {
constexpr int kControlVersion = 1;

// Subscripted by CharacterMovementType, so the order must match that enum entry for entry. A type
// added there without a name here would leave a null pointer at the end of the array.
const char* const kMovementNames[MOVEMENT_TYPE_COUNT] = {
    "MOVEMENT_TYPE_NONE", "STANDING",         "STANDINGINMOTION", "FLOATING",      "WALKING",
    "SIDESTEPLEFT",       "SIDESTEPRIGHT",    "TAKEOFF",          "FLYING",        "HOVER",
    "HOVERTWO",           "LANDING",          "REPAIRING",        "CUTTING",       "DEPLOYWEAPON",
    "ENTERING",           "ENTERINGFIRE",     "HITREGAINCONTROL", "HITFROMFRONT",  "REPAIRLOW",
    "REPAIRLOWLOOP",      "REPAIRLOWBACK",    "REPAIRMED",        "REPAIRMEDLOOP", "REPAIRMEDBACK",
    "REPAIRHIGH",         "REPAIRHIGHLOOP",   "REPAIRHIGHBACK",   "HITFROMBACK",   "HITFROMTOP",
    "HITFROMBOTTOM",      "HITFROMLEFT",      "HITFROMRIGHT"};

// The motions in the order they are built; the indices name them below.
enum MotionIndex {
    // These values are used as plain subscripts into CharacterMotions(), so a motion inserted in
    // one list must go to the same place in the other. BD_STANDING_SPARE is row 9, whose text is
    // "BD_STANDING" just like row 0, so the names alone do not tell the two rows apart.
    BD_STANDING, BD_HOVER, BD_LANDING, BD_WALKING, BD_REPAIRLOW, BD_REPAIRLOWLOOP, BD_REPAIRLOWBACK,
    BD_ENTERINGFIRE, BD_ENTERING, BD_STANDING_SPARE, TO_STANDING, TO_WALKING, TO_TAKEOFF, TO_HOVERTWO, TO_FLYING,
    TO_HOVER, FLY_FLYING, FLY_HOVER, FLY_HOVERTWO, IMP_HITFROMBOTTOM, IMP_FLOATING, IDL_STANDING, IDL_HOVERING,
};

// Cuts the text to 31 characters so that the terminator always fits, and treats null as an empty
// text. Bytes behind the terminator keep their former content.
void vCopyName(char (&to)[32], const char* from) {
    const size_t n = from ? std::min(std::strlen(from), sizeof to - 1) : 0;
    if (n) std::memcpy(to, from, n);
    to[n] = 0;
}
}  // namespace

const char* pcMovementTypeName(int type) {
    return type >= 0 && type < MOVEMENT_TYPE_COUNT ? kMovementNames[type] : "?";
}

const std::vector<CharacterMotion>& CharacterMotions() {
    // The sequences keep pointers to these rows, which stay valid because the vector is static and
    // const and so never reallocates.
    static const std::vector<CharacterMotion> motions = {
        {"BD_STANDING", MOVEMENT_STANDING, 0, 0, 0.0f},
        {"BD_HOVER", MOVEMENT_HOVER, 0, 0, 0.0f},
        {"BD_LANDING", MOVEMENT_LANDING, 0, 0, 0.0f},
        {"BD_WALKING", MOVEMENT_WALKING, 1, 0, 0.0f},
        {"BD_REPAIRLOW", MOVEMENT_REPAIRLOW, 0, 0, 0.0f},
        {"BD_REPAIRLOWLOOP", MOVEMENT_REPAIRLOWLOOP, 100000, CHARACTER_ACTION_CUT, 1.0f},
        {"BD_REPAIRLOWBACK", MOVEMENT_REPAIRLOWBACK, 0, CHARACTER_ACTION_STOP_CUTTING, 10.0f},
        {"BD_ENTERINGFIRE", MOVEMENT_ENTERINGFIRE, 100, CHARACTER_ACTION_FIRE, 2.0f},
        {"BD_ENTERING", MOVEMENT_ENTERING, 60, CHARACTER_ACTION_CAPTURE, 60.0f},
        {"BD_STANDING", MOVEMENT_STANDING, 0, 0, 0.0f},
        {"TO_STANDING", MOVEMENT_STANDING, 1, 0, 0.0f},
        {"TO_WALKING", MOVEMENT_WALKING, 1, 0, 0.0f},
        {"TO_TAKEOFF", MOVEMENT_TAKEOFF, 10, 0, 0.0f},
        {"TO_HOVERTWO", MOVEMENT_HOVERTWO, 20, 0, 0.0f},
        {"TO_FLYING", MOVEMENT_FLYING, 12000, 0, 0.0f},
        {"TO_HOVER", MOVEMENT_HOVER, 20, 0, 0.0f},
        {"FLY_FLYING", MOVEMENT_FLYING, 0, 0, 0.0f},
        {"FLY_HOVER", MOVEMENT_HOVER, 0, 0, 0.0f},
        {"FLY_HOVERTWO", MOVEMENT_HOVERTWO, 0, 0, 0.0f},
        {"IMP_HITFROMBOTTOM", MOVEMENT_HITFROMBOTTOM, 0, CHARACTER_ACTION_DISABLE, 0.0f},
        {"IMP_FLOATING", MOVEMENT_FLOATING, 400, CHARACTER_ACTION_CAPTURE_RETIRE, 60.0f},
        {"IDL_STANDING", MOVEMENT_STANDING, 0, 0, 0.0f},
        {"IDL_HOVERING", MOVEMENT_HOVERTWO, 1, 0, 0.0f},
    };
    return motions;
}

const std::vector<CharacterSequence>& CharacterSequences() {
    static const std::vector<CharacterSequence> sequences = [] {
        const std::vector<CharacterMotion>& m = CharacterMotions();
        // Turns row numbers into pointers to the motion rows. The numbers are not checked against
        // the size of the table.
        const auto list = [&m](std::initializer_list<int> at) {
            std::vector<const CharacterMotion*> out;
            for (int i : at) out.push_back(&m[static_cast<size_t>(i)]);
            return out;
        };
        // Rows stand in the order of CharacterSequenceIndex, because the enum value is the
        // subscript. The last two values are the end mode and the priority the sequence has when
        // it is the one requested: SEQ_IMPACT with 0 breaks into whatever plays, SEQ_BOARDING with
        // 1 waits its turn. Each list needs at least one motion, since bSetSequence and iStart
        // read the first without a check.
        return std::vector<CharacterSequence>{
            {"SEQ_IDLE", list({IDL_STANDING}), SEQPLAY_HOLD, 0},
            {"SEQ_IDLEHOVER", list({IDL_HOVERING}), SEQPLAY_HOLD, 0},
            {"SEQ_BOARDING", list({BD_LANDING, BD_WALKING, BD_REPAIRLOW, BD_REPAIRLOWLOOP}), SEQPLAY_HOLD, 1},
            {"SEQ_LANDING",
             list({BD_STANDING, BD_HOVER, BD_LANDING, BD_WALKING, BD_REPAIRLOW, BD_REPAIRLOWLOOP}), SEQPLAY_HOLD, 1},
            {"SEQ_CUTTING", list({BD_REPAIRLOWLOOP}), SEQPLAY_HOLD, 1},
            {"SEQ_ENTERING", list({BD_REPAIRLOWBACK, BD_ENTERING}), SEQPLAY_TO_FLYING, 0},
            {"SEQ_TAKEOFF", list({TO_WALKING, TO_STANDING, TO_FLYING}), SEQPLAY_TO_FLYING, 0},
            {"SEQ_FLYING", list({FLY_FLYING}), SEQPLAY_HOLD, 1},
            {"SEQ_IMPACT", list({BD_STANDING, IMP_HITFROMBOTTOM, IMP_FLOATING, FLY_HOVER}), SEQPLAY_TO_FLYING, 0},
        };
    }();
    // The tables' start-up also builds two controls of their own, which
    // take the first two control numbers.
    static const bool built = (CharacterStartUpControls(sequences), true);
    (void)built;
    return sequences;
}

// CharacterSequences() calls this while its own static is still being initialised, so the table
// must come in as an argument. Calling CharacterSequences() from here, or from the constructor
// used here, would enter that initialisation again, which is undefined. The controls are built
// once, and the argument of later calls has no effect.
const std::vector<std::unique_ptr<cssCharacterAnimationControl>>& CharacterStartUpControls(
    const std::vector<CharacterSequence>& sequences) {
    static const std::vector<std::unique_ptr<cssCharacterAnimationControl>> controls = [&sequences] {
        std::vector<std::unique_ptr<cssCharacterAnimationControl>> made;
        made.push_back(std::make_unique<cssCharacterAnimationControl>(SEQ_BOARDING, "Boarding",
                                                                      &sequences[SEQ_BOARDING].motions));
        made.push_back(std::make_unique<cssCharacterAnimationControl>(SEQ_TAKEOFF, "TakeOff",
                                                                      &sequences[SEQ_TAKEOFF].motions));
        return made;
    }();
    return controls;
}

int32_t cssCharacterAnimationControl::iControlCounter = 0;

// The index is stored as given, and iSeqPlay stays at 0, which is SEQPLAY_TO_FLYING. A new control
// therefore plays its list once and then flies, even if the table gives that sequence
// SEQPLAY_HOLD.
cssCharacterAnimationControl::cssCharacterAnimationControl(int index, const char* name, const MotionList* motions,
                                                           int)
    : iId(iControlCounter++), iActionSequenceIndex(index), pMotions(motions) {
    vCopyName(acName, name);
    iTotalMotions = motions ? static_cast<int32_t>(motions->size()) : 0;
    // A null or empty list gives MOVEMENT_TYPE_NONE instead of reading a first motion that does
    // not exist.
    const int first = iTotalMotions > 0 ? (*motions)[0]->iMotionType : MOVEMENT_TYPE_NONE;
    iCurrentMotionType = iPreviousMotionType = iRequestMotionType = first;
    vCopyName(acRequestName, "NO REQUEST");
}

// Gives null for an index outside the list, including the -1 that stands for a sequence not yet
// entered, so callers must test the result.
const CharacterMotion* cssCharacterAnimationControl::pMotion(int i) const {
    return pMotions && i >= 0 && i < iTotalMotions ? (*pMotions)[static_cast<size_t>(i)] : nullptr;
}

bool cssCharacterAnimationControl::bSetSequence(int index) {
    if (index < 0 || index >= SEQ_COUNT) return false;
    const CharacterSequence& seq = CharacterSequences()[static_cast<size_t>(index)];
    // Noted before the request is overwritten. A false answer thus has two meanings: the index was
    // refused, or the new request was accepted in place of an earlier one.
    const bool wasFree = pRequestMotions == nullptr;
    iRequestSequenceIndex = index;
    vCopyName(acRequestName, seq.acName);
    pRequestMotions = &seq.motions;
    // Holds a movement type, not a position in the list: for SEQ_BOARDING it is MOVEMENT_LANDING.
    iRequestCurrentMotion = seq.motions.front()->iMotionType;
    iRequestPriority = seq.iRequestPriority;
    iRequestSeqPlay = seq.iSeqPlay;
    return wasFree;
}

// Decides what this tick does to the current motion and leaves the state to ask for in
// iRequestMotionType, which starts out as the present state, meaning no change.
cssCharacterAnimationControl::Step cssCharacterAnimationControl::iStep(int t) {
    iRequestMotionType = t;
    // A priority 0 request ends the current sequence here, whatever is left of its motion's
    // duration.
    if (pRequestMotions && iRequestPriority == 0) return STEP_DONE;
    if (iPreviousMotionType != t || iCurrentMotion < 0) {
        // The body reached a new state, or the sequence starts.
        iPreviousMotionType = t;
        // The counter starts at -1 and is compared before it is raised, so a motion of duration d
        // holds for d + 1 ticks after the tick that entered it. Duration 1 sees -1 and 0 and holds
        // twice, and the third tick sees 1 and goes on.
        iCounter = -1;
        ++iCurrentMotion;
        if (iCurrentMotion < iTotalMotions) return STEP_ADVANCED;
        // The body left the state of the last motion. The index is put back on that motion, and
        // its type is stored as the current one, so that SEQPLAY_HOLD asks the body to return to
        // it.
        iCurrentMotion = iTotalMotions - 1;
        const CharacterMotion* last = pMotion(iCurrentMotion);
        iCurrentMotionType = iPreviousMotionType = last ? last->iMotionType : t;
        return STEP_DONE;
    }
    const CharacterMotion* current = pMotion(iCurrentMotion);
    const int old = iCounter++;
    if (current && old < current->iDuration) return STEP_HOLDING;
    // At the last motion this picks the same motion again, so its type equals the present state
    // and the sequence counts as done.
    const CharacterMotion* next = pMotion(iCurrentMotion + 1 < iTotalMotions ? iCurrentMotion + 1 : iCurrentMotion);
    iRequestMotionType = next ? next->iMotionType : t;
    if (iRequestMotionType != t) return STEP_HOLDING;  // the body is asked to move on
    if (pRequestMotions) {
        iCounter = -1;
        iPreviousMotionType = t;
    }
    return STEP_DONE;
}

// Leaves iCurrentMotion at -1, so the next iStep enters motion 0 whether or not the state changes.
// The index must lie inside the table and the list must not be empty.
int cssCharacterAnimationControl::iStart(int index, const MotionList* motions, int seqPlay) {
    vCopyName(acName, CharacterSequences()[static_cast<size_t>(index)].acName);
    iActionSequenceIndex = index;
    pMotions = motions;
    iTotalMotions = static_cast<int32_t>(motions->size());
    iSeqPlay = seqPlay;
    iCurrentMotion = -1;
    iCounter = -1;
    iCurrentMotionType = iPreviousMotionType = iRequestMotionType = (*motions)[0]->iMotionType;
    return iCurrentMotionType;
}

int cssCharacterAnimationControl::iUpdate(int t, CharacterActionHost* host) {
    iCurrentMotionType = t;
    const Step step = iStep(t);
    if (step == STEP_DONE) {
        if (pRequestMotions) {
            // The request is copied out and cleared before iStart. If it stayed pending with
            // priority 0, iStep would report the end on every tick and the new sequence would
            // never leave its start.
            const int index = iRequestSequenceIndex;
            const MotionList* motions = pRequestMotions;
            const int seqPlay = iRequestSeqPlay;
            iRequestPriority = -1;
            iRequestSequenceIndex = -1;
            vCopyName(acRequestName, "NO REQUEST");
            pRequestMotions = nullptr;
            iRequestCurrentMotion = -1;
            iRequestSeqPlay = 0;
            return iStart(index, motions, seqPlay);
        }
        switch (iSeqPlay) {
            case SEQPLAY_RESTART:
                return iStart(iActionSequenceIndex, pMotions, iSeqPlay);
            case SEQPLAY_HOLD:
                // Normally the state just passed in, but the last motion's type when iStep found
                // that the body had left it.
                return iCurrentMotionType;
            default: {
                // Reached for SEQPLAY_TO_FLYING and for any other value not handled above.
                const CharacterSequence& flying = CharacterSequences()[SEQ_FLYING];
                return iStart(SEQ_FLYING, &flying.motions, flying.iSeqPlay);
            }
        }
    }
    const CharacterMotion* current = pMotion(iCurrentMotion);
    // Nothing records that an action has run, so it is sent again on each tick for which the host
    // says the state ends within the time. The host has to cope with repeats. Ticks that finish a
    // sequence have returned above and send no action.
    if (current && current->iAction != CHARACTER_ACTION_NONE && host &&
        host->bStateEndsWithin(current->iMotionType, current->fActionTime))
        host->vRunAction(current->iAction);
    return iRequestMotionType;
}

// --- Record -----------------------------------------------------------------------------------

const qel::RecordDescription<cssCharacterAnimationControl>& cssCharacterAnimationControl::Record() {
    using C = cssCharacterAnimationControl;
    // Both sequence indices are range-checked because vTake uses them as subscripts; -1 is allowed
    // only for the request, where it means none. The motion index is not limited here, as its
    // bound depends on the sequence, and vTake corrects it.
    static const qel::RecordDescription<C> record(
        kControlVersion,
        {
            qel::field<&C::iId>("iId: ", qel::kRecordEndsLine),
            qel::field<&C::acName>("acName: "),
            qel::text<C>(" \n"),
            qel::ranged(qel::field<&C::iActionSequenceIndex>("iActionSequenceIndex ", qel::kRecordEndsLine), 0,
                        SEQ_COUNT - 1),
            qel::field<&C::iTotalMotions>("iTotalMotions ", qel::kRecordEndsLine),
            qel::field<&C::iCurrentMotion>("iCurrentMotion ", qel::kRecordEndsLine),
            qel::field<&C::iCounter>("iCounter ", qel::kRecordEndsLine),
            qel::field<&C::iSeqPlay>("iSeqPlay ", qel::kRecordEndsLine),
            qel::field<&C::iRequestPriority>("iRequestPriority ", qel::kRecordEndsLine),
            qel::ranged(qel::field<&C::iRequestSequenceIndex>("iRequestSequenceIndex ", qel::kRecordEndsLine), -1,
                        SEQ_COUNT - 1),
            qel::field<&C::acRequestName>("acRequestName: "),
            qel::text<C>(" \n"),
            qel::field<&C::iRequestCurrentMotion>("iRequestCurrentMotion ", qel::kRecordEndsLine),
            qel::field<&C::iRequestSeqPlay>("iRequestSeqPlay ", qel::kRecordEndsLine),
            qel::field<&C::iCurrentMotionType>("iCurrentMotionType ", qel::kRecordEndsLine),
            qel::field<&C::iPreviousMotionType>("iPreviousMotionType ", qel::kRecordEndsLine),
            qel::field<&C::iRequestMotionType>("iRequestMotionType ", qel::kRecordEndsLine),
        });
    return record;
}

void cssCharacterAnimationControl::vDump(cssStream& s) { Record().vDump(*this, s); }

// Kept apart from vTake so that the record can be read whole before a field of the control
// changes.
bool cssCharacterAnimationControl::bRead(cssStream& s, qel::RecordRead& out) { return Record().bRead(*this, s, out); }

void cssCharacterAnimationControl::vTake(const qel::RecordRead& read) {
    // Must come first, since everything below looks up the table with the indices it stores.
    Record().vTake(*this, read);
    // The lists come from the table again; the name and count follow the
    // index. A request pending when the game was saved is pending again, so
    // that a reloaded character goes on as the saved one would have.
    // The start control of a character keeps its own name.
    const CharacterSequence& seq = CharacterSequences()[static_cast<size_t>(iActionSequenceIndex)];
    if (iActionSequenceIndex != SEQ_IDLEHOVER || std::strcmp(acName, kStartName) != 0) vCopyName(acName, seq.acName);
    pMotions = &seq.motions;
    iTotalMotions = static_cast<int32_t>(seq.motions.size());
    // -1 stays, as the sequence may not have been entered yet. Other values outside the list
    // become the last motion: with four motions, 7 and -5 both turn into 3.
    if (iCurrentMotion < -1 || iCurrentMotion >= iTotalMotions) iCurrentMotion = iTotalMotions - 1;
    // The control may have had a request of its own before loading, which must not outlive the
    // saved state.
    pRequestMotions = nullptr;
    if (iRequestSequenceIndex >= 0) {
        const CharacterSequence& req = CharacterSequences()[static_cast<size_t>(iRequestSequenceIndex)];
        vCopyName(acRequestName, req.acName);
        pRequestMotions = &req.motions;
    }
}

void cssCharacterAnimationControl::vLoad(cssStream& s) {
    qel::RecordRead read;
    if (!bRead(s, read)) {
        // A refused record may leave the stream unfailed, so the failure is set here for the
        // caller to see.
        if (!s.bFailed()) s.vSetFailed();
        return;
    }
    vTake(read);
}
