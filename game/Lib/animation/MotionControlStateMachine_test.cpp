/*
 * Checks the definition loader, the run-time blending, the saved form and the movement controller
 * against small data built on the spot. Files writes a flag file, two animations and a machine
 * definition into a temporary folder; Loaded turns such a definition into a set it owns, with
 * shortcuts to its states and transitions. The tests then start transitions directly or through
 * the controller, step the clock in animation frames and compare times, states and arm rotations
 * with expected values. A pose taken from a set must be released, since the set has a pool of only
 * ten images.
 */
#include "game/Lib/animation/MotionControlStateMachine.h"

#include "game/Lib/animation/CharacterMotionController.h"
#include "game/Lib/animation/anim_test_util.h"
#include "game/foundation/qelstream.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using animtest::TempFolder;

// UPRIGHT is value 0 of the group under CHAR, and the group _MOVE under UPRIGHT numbers its values
// NONE 0, STAND 1, WALK 2 and RUN 3. These places are the flag values and movement ids the tests
// expect.
const char* const kFlags = "; movement flags\nCHAR\nCHAR _UPRIGHT\nUPRIGHT _MOVE NONE STAND WALK RUN\n";

// Arm rotations of the two animations: stand holds the arm still, walk swings it.
const cssQuaternion kStandArm = animtest::AxisAngle(1, 0, 0, 0.2f);
// The number in the name is the key's frame. Between the two keys the walk's arm at time t is the
// slerp at t / 10, which is how the tests get 0.1 at time 1 and 0.4 at time 4.
const cssQuaternion kWalkArm0 = animtest::AxisAngle(1, 0, 0, -0.6f);
const cssQuaternion kWalkArm10 = animtest::AxisAngle(1, 0, 0, 0.6f);

// The folder is the first member because the constructor writes the flag file and both animations
// into it. Both motions last 20 frames by default, so a time in one maps to the same time in the
// other.
struct Files {
    TempFolder dir;
    std::string flags;
    explicit Files(int walkFrames = 20) {
        flags = dir.write("flags.txt", kFlags);
        const auto& s = kStandArm;
        // A track is a name, its rotation keys as time, w, x, y, z and its translation keys as
        // time, x, y, z. The track with the empty name is the root.
        animtest::WriteAni(dir, "STAND.ANI", 20, {{"", {}, {{0, 0, 0, 0}}}, {"ArmA", {{0, s.w, s.x, s.y, s.z}}, {}}});
        const auto& a = kWalkArm0;
        const auto& b = kWalkArm10;
        // The root moves along z from 2 at frame 0 to 7 at frame 10, which gives the displacement
        // test below something to measure.
        animtest::WriteAni(dir, "WALK.ANI", walkFrames,
                           {{"", {}, {{0, 0, 0, 2}, {10, 0, 0, 7}}},
                            {"ArmA", {{0, a.w, a.x, a.y, a.z}, {10, b.w, b.x, b.y, b.z}}, {}}});
    }
    // A movement machine over Stand, Walk and Run (Run plays the walk).
    std::string stm(const std::string& transitions, const std::string& name = "MovementStateMachine",
                    const std::string& walkFile = "walk") const {
        // The three states spell their flags in different ways: both values apart, the full path
        // UPRIGHT_MOVE_WALK with UPRIGHT repeated, and RUN alone. All must come out as one value
        // for each of the two groups. Walk and Run name the same motion block, so they must share
        // one motion.
        std::string text = "STATE_MACHINE_DEFINITION " + name +
                           "\nINITIAL_MACHINE_STATE Stand\n"
                           "STATE_FLAGS_FILENAME " + flags + "\nREFERENCE_HIERARCHY_FILENAME none.txt\nNB_STATES 3\n"
                           "STATE_DEFINITION Stand EDITION_LOCATION 10 20 NB_STATE_IDENTIFIER_FLAGS 2 UPRIGHT STAND\n"
                           "USING_MOTION_DEFINITION StandM\n"
                           "STATE_DEFINITION Walk EDITION_LOCATION 10 40 NB_STATE_IDENTIFIER_FLAGS 2 UPRIGHT_MOVE_WALK "
                           "UPRIGHT\nUSING_MOTION_DEFINITION WalkM\n"
                           "STATE_DEFINITION Run EDITION_LOCATION 10 60 NB_STATE_IDENTIFIER_FLAGS 1 RUN\n"
                           "USING_MOTION_DEFINITION WalkM\n"
                           "MOTION_DEFINITION StandM BASIC_MOTION_DEFINITION ANIMATION_DEFINITION ANIMATION_FILENAME "
                           "stand\n"
                           "MOTION_DEFINITION WalkM BASIC_MOTION_DEFINITION ANIMATION_DEFINITION ANIMATION_FILENAME " +
                           walkFile + "\n" + transitions;
        // The file name is fixed, so a second call on the same fixture replaces the first
        // definition.
        return dir.write("machine.stm", text);
    }
};

// The transition blocks follow the order of the states. A timing gives the start time in the state
// being left, then the entry time in the target, where -1 asks for the default. Run has two ways
// to Stand, the timed one first, so that the choice between them can be tested.
const char* const kPlainTransitions =
    "STATE_TRANSITIONS_DEFINITION Stand NB_TRANSITIONS 1\n"
    "TRANSITION_DEFINITION INITIAL_STATE Stand FINAL_STATE Walk INTERPOLATION_TIME 4\n"
    "STATE_TRANSITIONS_DEFINITION Walk NB_TRANSITIONS 2\n"
    "TRANSITION_DEFINITION INITIAL_STATE Walk FINAL_STATE Stand BASIC_TRANSITION_TIMING 10 3 INTERPOLATION_TIME 5\n"
    "TRANSITION_DEFINITION INITIAL_STATE Walk FINAL_STATE Run BASIC_TRANSITION_TIMING 10 -1 INTERPOLATION_TIME -1\n"
    "STATE_TRANSITIONS_DEFINITION Run NB_TRANSITIONS 2\n"
    "TRANSITION_DEFINITION INITIAL_STATE Run FINAL_STATE Stand BASIC_TRANSITION_TIMING 15 -1 INTERPOLATION_TIME 5\n"
    "TRANSITION_DEFINITION INITIAL_STATE Run FINAL_STATE Stand INTERPOLATION_TIME 2\n";

// The set is deleted in the destructor body, which runs before the members are destroyed, so the
// part names outlive the set that was loaded with them.
struct Loaded {
    animtest::PartNames names{"", "ArmA"};
    MotionControlStateMachineSet* set = nullptr;
    std::string error;
    // A fatal assertion returns from its function and cannot be used in a constructor, so this
    // only records the failure; a test that needs the set checks it again before going on.
    Loaded(const std::string& path) {
        set = LoadMotionControlStateMachineSet(path.c_str(), &names.list, 1.0f, &error);
        EXPECT_NE(set, nullptr) << error;
    }
    ~Loaded() { delete set; }
    MotionControlStateMachine* m() const { return set->ppMachines[0]; }
    MotionControlState* state(const char* n) const { return m()->pDefinition->pFindState(n); }
    // Gives the first match in file order: for Run to Stand that is the timed transition, not the
    // one of 2 frames.
    MC_Transition* to(const char* from, const char* target) const {
        for (MC_Transition* t : state(from)->ppOutTransitions)
            if (std::strcmp(t->pFinalState->pcName, target) == 0) return t;
        return nullptr;
    }
    // Undoes the factor of 20 in vUpdate: advance(4) passes 0.2 and moves the times by 4 frames.
    void advance(float frames) { set->vUpdate(frames / 20.0f); }
};

// Compares component by component, so a quaternion and its negative count as different although
// they are the same rotation.
void ExpectQuatNear(const cssQuaternion& a, const cssQuaternion& b) {
    EXPECT_NEAR(a.w, b.w, 1e-5f);
    EXPECT_NEAR(a.x, b.x, 1e-5f);
    EXPECT_NEAR(a.y, b.y, 1e-5f);
    EXPECT_NEAR(a.z, b.z, 1e-5f);
}

struct PartPose {
    cssQuaternion r;
    D3DVECTOR t;
};
// Reads the part at time 0 with step 0 and not as a root, so the result is the key the pose stores
// and not a displacement over a step.
PartPose PoseOf(Image* pose, const char* part) {
    PartPose p;
    EXPECT_EQ(pose->bGetPartTransform(part, &p.r, &p.t, 0.0f, 0, 0.0f), 1);
    return p;
}

TEST(StateMachineFiles, StatesFlagsMotionsAndTransitions) {
    Files f;
    Loaded l(f.stm(kPlainTransitions));
    ASSERT_NE(l.set, nullptr);
    MotionControlStateMachineDefinition* def = l.m()->pDefinition;
    EXPECT_STREQ(def->pcName, "MovementStateMachine");
    ASSERT_EQ(def->ppStates.size(), 3u);
    // The first number is the place in the group under CHAR, the second the place in _MOVE. Run
    // gives only RUN in the file, yet it has both values.
    const int flags[3][2] = {{0, 1}, {0, 2}, {0, 3}};
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(def->ppStates[i]->nFlags, 2);
        EXPECT_EQ(def->ppStates[i]->piFlags[0], flags[i][0]);
        EXPECT_EQ(def->ppStates[i]->piFlags[1], flags[i][1]);
    }
    // Walk and Run share one motion.
    EXPECT_EQ(l.state("Walk")->pMotion, l.state("Run")->pMotion);
    // One hold for each of the two states; a third would mean the loader had kept one of its own.
    EXPECT_EQ(l.state("Walk")->pMotion->iRefCount, 2);
    EXPECT_EQ(l.m()->current.pState, l.state("Stand"));
    // One transition comes from Walk and two from Run. The file lists only outgoing transitions,
    // so the loader must enter each one in its target state as well.
    EXPECT_EQ(l.state("Stand")->ppInTransitions.size(), 3u);
    EXPECT_EQ(l.to("Stand", "Walk")->fInterpolationTime, 4.0f);
    EXPECT_EQ(l.to("Stand", "Walk")->pTiming, nullptr);
}

TEST(StateMachineFiles, AnimationNamesAreUpperCasedAndForcedToAni) {
    Files f;
    Loaded l(f.stm(kPlainTransitions, "MovementStateMachine", "walk.ani.bak"));
    ASSERT_NE(l.set, nullptr);
    auto* basic = dynamic_cast<BasicMotion*>(l.state("Walk")->pMotion);
    ASSERT_NE(basic, nullptr);
    // The name keeps the spelling of the file. The track count and length below show that WALK.ANI
    // was opened, the only walk animation in the folder.
    EXPECT_STREQ(basic->pAnimation->pcFileName, "walk.ani.bak");
    EXPECT_EQ(basic->pAnimation->pFrames->nTracks, 2);
    EXPECT_EQ(basic->fGetDuration(), 20.0f);
}

TEST(StateMachineFiles, NestedCompositeMotionsAndAngles) {
    Files f;
    std::string basic = " BASIC_MOTION_DEFINITION ANIMATION_DEFINITION ANIMATION_FILENAME walk ";
    // The block named Unused comes first, so the search for T has to pass over a motion that no
    // state names. The terrain motion's five parts are stored in file order: no tilt, front, back,
    // left and right at indices 0 to 4. The front part is itself a composite, which makes the
    // nesting two levels deep.
    std::string text = "STATE_MACHINE_DEFINITION M INITIAL_MACHINE_STATE S STATE_FLAGS_FILENAME " + f.flags +
                       " REFERENCE_HIERARCHY_FILENAME x NB_STATES 1 STATE_DEFINITION S EDITION_LOCATION 0 0 "
                       "NB_STATE_IDENTIFIER_FLAGS 0 USING_MOTION_DEFINITION T\n"
                       "MOTION_DEFINITION Unused" + basic +
                       "\nMOTION_DEFINITION T TERRAIN_ADJUSTED_MOTION_DEFINITION MAXIMUM_INCLINATION 30\n"
                       "NO_TILT_MOTION_DEFINITION" + basic + "FRONT_TILT_MOTION_DEFINITION "
                       "LEFT_RIGHT_AIMING_MOTION_DEFINITION LEFT_ANGLE 90 RIGHT_ANGLE -90 LEFT_MOTION_DEFINITION" +
                       basic + "RIGHT_MOTION_DEFINITION" + basic +
                       "BACK_TILT_MOTION_DEFINITION" + basic + "LEFT_TILT_MOTION_DEFINITION" + basic +
                       "RIGHT_TILT_MOTION_DEFINITION" + basic +
                       "NB_EQUIPMENT_ADJUSTEMENTS 1 EQUIPMENT_ADJUSTEMENT_DEFINITION EQUIPMENT_TYPE Gun "
                       "ANIMATION_DEFINITION ANIMATION_FILENAME stand\n"
                       "STATE_TRANSITIONS_DEFINITION S NB_TRANSITIONS 0\n";
    Loaded l(f.dir.write("nested.stm", text));
    // Puts the whole definition into the test output, since the error alone gives a place in a
    // file that is gone after the run.
    if (!l.set) ADD_FAILURE() << text;
    ASSERT_NE(l.set, nullptr);
    auto* terrain = dynamic_cast<TerrainAdjustedMotion*>(l.state("S")->pMotion);
    ASSERT_NE(terrain, nullptr);
    ASSERT_EQ(terrain->ppReferenceMotions.size(), 5u);
    auto* aiming = dynamic_cast<LeftRightAimingMotion*>(terrain->ppReferenceMotions[1]);
    ASSERT_NE(aiming, nullptr);
    // The file gives degrees and the motion keeps radians: 90 becomes pi / 2.
    EXPECT_EQ(aiming->fAngle1, 1.5707964f);
    // The definition pointer has to reach each nested motion, here at the first and second level
    // below the state's own.
    EXPECT_EQ(aiming->pDefinition, l.m()->pDefinition);
    EXPECT_EQ(aiming->ppReferenceMotions[1]->pDefinition, l.m()->pDefinition);
    // The adjustment list after the last nested block belongs to that block.
    EXPECT_TRUE(terrain->ppEquipmentAdjustments.empty());
    ASSERT_EQ(terrain->ppReferenceMotions[4]->ppEquipmentAdjustments.size(), 1u);
    EXPECT_STREQ(terrain->ppReferenceMotions[4]->ppEquipmentAdjustments[0]->pcEquipmentType, "Gun");
    // Written back, the nested blocks read the same.
    std::string error;
    ASSERT_TRUE(bWriteStateMachineFile(l.m(), f.dir.file("nested2.stm").c_str(), &error)) << error;
    Loaded again(f.dir.file("nested2.stm"));
    ASSERT_NE(again.set, nullptr);
    auto* terrain2 = dynamic_cast<TerrainAdjustedMotion*>(again.state("S")->pMotion);
    ASSERT_NE(terrain2, nullptr);
    // Angles pass from radians to text and back, so they may differ in the last bits and are
    // compared with a small tolerance.
    EXPECT_FLOAT_EQ(terrain2->fMaximumInclination, terrain->fMaximumInclination);
    auto* aiming2 = dynamic_cast<LeftRightAimingMotion*>(terrain2->ppReferenceMotions[1]);
    ASSERT_NE(aiming2, nullptr);
    EXPECT_FLOAT_EQ(aiming2->fAngle2, aiming->fAngle2);
    ASSERT_EQ(terrain2->ppReferenceMotions[4]->ppEquipmentAdjustments.size(), 1u);
    // Slope direction 0, no inclination: the no-tilt motion's pose.
    Image* pose = l.set->pGetAnimation();
    ExpectQuatNear(PoseOf(pose, l.names[1]).r, kWalkArm0);
    pose->vRelease();
}

// Data errors refuse the file with its name and line; nothing ends the process.
TEST(StateMachineFiles, MalformedFilesAreRefusedWithTheirPlace) {
    Files f;
    const std::string good = kPlainTransitions;
    // Changes the first occurrence only, so "NB_TRANSITIONS 2" hits Walk's block and leaves Run's
    // alone. A pattern that is not found fails the test, because the case would otherwise load the
    // good file.
    auto replace = [&](std::string text, const std::string& from, const std::string& to) {
        size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) text.replace(at, from.size(), to);
        return text;
    };
    std::string full;
    {
        // Reads the good definition back as text, so a case can alter the state and motion blocks
        // too and not just the transitions.
        std::string p = f.stm(good);
        qel::fs::readTextFile(p, full);
    }
    // Each case breaks one thing and names the part of the message that proves the loader stopped
    // there and not at some later error. The two cases that cut the text end it right after a
    // keyword: 18 is the length of ANIMATION_FILENAME, so the name that should follow is absent.
    struct {
        const char* what;
        std::string text;
        const char* message;
    } cases[] = {
        {"truncated", full.substr(0, full.find("STATE_TRANSITIONS_DEFINITION Walk")), "didn't find keyword"},
        {"negative count", replace(full, "NB_TRANSITIONS 2", "NB_TRANSITIONS -2"), "negative count: -2"},
        {"count not a number", replace(full, "NB_STATES 3", "NB_STATES three"), "not a number: three"},
        {"unknown flag value", replace(full, "UPRIGHT STAND", "UPRIGHT JUMP"), "Unrecognized flag value JUMP"},
        {"flag instead of a value", replace(full, "UPRIGHT STAND", "UPRIGHT MOVE"), "not a flag value: MOVE"},
        {"unknown final state", replace(full, "FINAL_STATE Walk INTERPOLATION", "FINAL_STATE Fly INTERPOLATION"),
         "Could not locate state Fly"},
        {"unknown initial state", replace(full, "INITIAL_MACHINE_STATE Stand", "INITIAL_MACHINE_STATE Sit"),
         "initial state Sit is not a state"},
        {"missing motion block", replace(full, "\nMOTION_DEFINITION StandM", "\nMOTION_DEFINITION Other"),
         "has no MOTION_DEFINITION named StandM"},
        {"bad motion keyword", replace(full, "StandM BASIC_MOTION", "StandM FANCY_MOTION"), "Could not load motion"},
        {"transitions out of order", replace(full, "STATE_TRANSITIONS_DEFINITION Stand", "STATE_TRANSITIONS_DEFINITION Walk"),
         "Info on bad state: Walk"},
        {"missing timing number", full.substr(0, full.rfind("15 -1")) + "\n", "No timing info"},
        {"missing file name", full.substr(0, full.rfind("ANIMATION_FILENAME") + 18), "Bad string"},
        {"state flag file outside the data folder", replace(full, f.flags, "/etc/passwd"),
         "is not inside the data folder"},
        {"missing state flag file", replace(full, f.flags, f.dir.file("noflags.txt")), "cannot be opened"},
        {"animation outside the data folder", replace(full, "ANIMATION_FILENAME stand", "ANIMATION_FILENAME ../../etc/x"),
         "names a file outside the data folder"},
    };
    // The same path is written anew for each case. The message must hold both the file name with
    // its colon and the text for that fault.
    for (const auto& c : cases) {
        std::string path = f.dir.write("bad.stm", c.text);
        animtest::PartNames names{"", "ArmA"};
        std::string error;
        MotionControlStateMachineSet* set = LoadMotionControlStateMachineSet(path.c_str(), &names.list, 1.0f, &error);
        EXPECT_EQ(set, nullptr) << c.what;
        // Deleting null does nothing; this frees the set only when a case was loaded against
        // expectation.
        delete set;
        EXPECT_NE(error.find("bad.stm:"), std::string::npos) << c.what << ": " << error;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
    }
    // A refused animation file refuses the machine file, naming both places.
    std::string bad("\x14\x00\x00\x00\xff\xff\xff\xff", 8);
    // The text is built with an explicit length of 8 because it holds zero bytes, which would
    // otherwise end it early. The definition asks for "broken", which the loader turns into this
    // upper-case name.
    qel::fs::writeFileAtomic(f.dir.file("BROKEN.ANI"), bad);
    std::string path = f.dir.write("bad.stm", replace(full, "ANIMATION_FILENAME stand", "ANIMATION_FILENAME broken"));
    animtest::PartNames names{"", "ArmA"};
    std::string error;
    EXPECT_EQ(LoadMotionControlStateMachineSet(path.c_str(), &names.list, 1.0f, &error), nullptr);
    EXPECT_NE(error.find("BROKEN.ANI: offset 4: negative track count"), std::string::npos) << error;
}

TEST(StateMachineFiles, WrittenFilesReadBackTheSame) {
    Files f;
    std::string rich = kPlainTransitions;
    // The extra transition is appended to the end of the file, which is inside Run's block, so
    // that block's count must rise to 3. The replaced text is 20 characters long.
    rich.replace(rich.find("Run NB_TRANSITIONS 2"), 20, "Run NB_TRANSITIONS 3");
    rich +=
        "SYNCHRONIZED_TRANSITION_DEFINITION TRANSITION_DEFINITION INITIAL_STATE Run FINAL_STATE Walk RANGE_TRANSITION_TIMING 1 2 3 4\n"
        "INTERPOLATION_TIME 3 COMPLEX_TRANSITION_CONSTRAINT_DEFINITION NB_CONSTRAINTS 2\n"
        "VALID_STATE_CONSTRAINT_DEFINITION EXTERNAL_STATE_MACHINE Upper NB_EXTERNAL_STATES 2 EXTERNAL_STATE Aim "
        "EXTERNAL_STATE Rest\n"
        "INVALID_STATE_CONSTRAINT_DEFINITION EXTERNAL_STATE_MACHINE Upper NB_EXTERNAL_STATES 0\n"
        "NB_EXTERNAL_TRANSITIONS 1 EXTERNAL_TRANSITION Upper Rest Aim\n";
    // No machine called Upper exists in this set, yet the file loads: the names in constraints and
    // external transitions are looked up when a transition is tried.
    Loaded a(f.stm(rich));
    ASSERT_NE(a.set, nullptr);
    std::string flagText;
    ASSERT_TRUE(bStateFlagText(a.m()->pFlagReader, a.m()->piFlagParents, flagText));
    TempFolder copy;
    // The copy names its own flag file and finds the animations beside it.
    a.m()->pDefinition->sFlagFileName = "flags2.txt";
    copy.write("flags2.txt", flagText);
    for (const char* ani : {"STAND.ANI", "WALK.ANI"}) {
        std::string bytes;
        qel::fs::readTextFile(f.dir.file(ani), bytes);
        qel::fs::writeFileAtomic(copy.file(ani), bytes);
    }
    std::string error;
    ASSERT_TRUE(bWriteStateMachineFile(a.m(), copy.file("copy.stm").c_str(), &error)) << error;
    Loaded b(copy.file("copy.stm"));
    ASSERT_NE(b.set, nullptr);
    MotionControlStateMachineDefinition* da = a.m()->pDefinition;
    MotionControlStateMachineDefinition* db = b.m()->pDefinition;
    // The counts must agree before the loop, which indexes both lists by the first one's length.
    ASSERT_EQ(b.m()->pFlagReader->nKnown, a.m()->pFlagReader->nKnown);
    for (int i = 0; i < a.m()->pFlagReader->nKnown; ++i) {
        EXPECT_STREQ(b.m()->pFlagReader->pKnown[i], a.m()->pFlagReader->pKnown[i]);
        EXPECT_EQ(b.m()->piFlagParents[i], a.m()->piFlagParents[i]);
    }
    ASSERT_EQ(db->ppStates.size(), da->ppStates.size());
    for (size_t i = 0; i < da->ppStates.size(); ++i) {
        MotionControlState* sa = da->ppStates[i];
        MotionControlState* sb = db->ppStates[i];
        EXPECT_STREQ(sa->pcName, sb->pcName);
        EXPECT_EQ(sa->fEditY, sb->fEditY);
        EXPECT_EQ(sa->piFlags[1], sb->piFlags[1]);
        ASSERT_EQ(sa->ppOutTransitions.size(), sb->ppOutTransitions.size());
        for (size_t t = 0; t < sa->ppOutTransitions.size(); ++t) {
            MC_Transition* ta = sa->ppOutTransitions[t];
            MC_Transition* tb = sb->ppOutTransitions[t];
            // The two sets have separate state objects, so the targets are compared by name and
            // not by pointer.
            EXPECT_STREQ(ta->pFinalState->pcName, tb->pFinalState->pcName);
            EXPECT_EQ(ta->fInterpolationTime, tb->fInterpolationTime);
            EXPECT_EQ(ta->pTiming != nullptr, tb->pTiming != nullptr);
            // At 0 a range timing gives its first pair, so this compares the entry time 2 of the
            // synchronized transition and the plain entry times of the others.
            if (ta->pTiming) { EXPECT_EQ(ta->pTiming->fGetEntryTime(0), tb->pTiming->fGetEntryTime(0)); }
        }
    }
    // The shared motion must be written as one block, or reading it back would give Walk and Run a
    // motion each.
    EXPECT_EQ(b.state("Walk")->pMotion, b.state("Run")->pMotion);
    auto* sync = dynamic_cast<MC_SynchronizedTransition*>(b.state("Run")->ppOutTransitions[2]);
    ASSERT_NE(sync, nullptr);
    ASSERT_EQ(sync->ppExternalTransitions.size(), 1u);
    EXPECT_STREQ(sync->ppExternalTransitions[0]->pcFinalStateName, "Aim");
    // The file's 1 2 3 4 are two pairs of start and entry time. Halfway between the starts 1 and 3
    // is 1 + (3 - 1) * 0.5 = 2.
    EXPECT_EQ(sync->pTiming->fGetStartingTime(0.5f), 2.0f);
    auto* complex = dynamic_cast<MC_ComplexTransitionConstraint*>(sync->pConstraint);
    ASSERT_NE(complex, nullptr);
    ASSERT_EQ(complex->ppConstraints.size(), 2u);
    EXPECT_NE(dynamic_cast<MC_InvalidStateConstraint*>(complex->ppConstraints[1]), nullptr);
    // A set without the machine "Upper": the constraint fails, nothing fires.
    b.m()->current.pState = b.state("Run");
    // The machine stands in Run, the transition's initial state, so the 0 is due to the absent
    // Upper and not to a wrong state.
    EXPECT_EQ(sync->bCanFire(b.m()), 0);
}

TEST(StateMachineRunTime, TimedTransitionsWaitForTheirStartTime) {
    Files f;
    Loaded l(f.stm(kPlainTransitions));
    MotionControlStateMachine* m = l.m();
    // No timing: the cross-fade starts at once.
    m->vStartTransition(l.to("Stand", "Walk"));
    EXPECT_EQ(m->transition.fCurrentTime, 0.0f);
    EXPECT_EQ(m->target.fTime, 0.0f);
    // The step equals the transition's 4 frames, so the transition ends within this one update and
    // the target slot moves into the current one.
    l.advance(4.0f);
    EXPECT_EQ(m->current.pState, l.state("Walk"));
    EXPECT_EQ(m->target.pState, nullptr);

    // Start 10, entry 3, at time 8 of equal 20-frame motions: wait 2.
    m->current.fTime = 8.0f;
    m->vStartTransition(l.to("Walk", "Stand"));
    // The target's clock is set back by the wait, 3 - 2 = 1, and runs during it, so it stands at
    // the entry time 3 when the cross-fade starts.
    EXPECT_EQ(m->target.fTime, 1.0f);
    // A negative time counts down the wait; the cross-fade starts at 0.
    EXPECT_EQ(m->transition.fCurrentTime, -2.0f);
    l.advance(2.0f);
    EXPECT_EQ(m->transition.fCurrentTime, 0.0f);
    EXPECT_EQ(m->target.fTime, 3.0f);
    EXPECT_EQ(m->current.fTime, 10.0f);
}

TEST(StateMachineRunTime, EntryTimeDefaultsAndEndlessTotalTime) {
    Files f;
    Loaded l(f.stm(kPlainTransitions));
    MotionControlStateMachine* m = l.m();
    m->current.pState = l.state("Walk");
    m->current.fTime = 12.0f;
    // Start 10 without entry at 12: wait 18, entry 10 (equal durations), target -8.
    m->vStartTransition(l.to("Walk", "Run"));
    // Time 12 is past the start time 10, so the start is met in the next cycle, 20 - 12 + 10 = 18
    // frames away. The target's clock runs from -8 and reaches its entry time 10 after those 18
    // frames.
    EXPECT_EQ(m->target.fTime, -8.0f);
    EXPECT_EQ(m->transition.fCurrentTime, -18.0f);
    // A total time of -1 ends the transition at the next update.
    l.advance(1.0f);
    // One frame brings the transition's time only to -17, so it ends without waiting for the start
    // time.
    EXPECT_EQ(m->transition.pTransition, nullptr);
    EXPECT_EQ(m->current.pState, l.state("Run"));
    // Times wrap past the motion's length, not at it.
    m->current.fTime = 19.5f;
    l.advance(1.0f);
    // 19.5 + 1 is 20.5, past the length of 20, and leaves 0.5. Below, 19 + 1 is exactly 20 and
    // stays, so a time equal to the length is a valid one.
    EXPECT_FLOAT_EQ(m->current.fTime, 0.5f);
    m->current.fTime = 19.0f;
    l.advance(1.0f);
    EXPECT_EQ(m->current.fTime, 20.0f);
}

TEST(StateMachineRunTime, CrossFadeBlendsTheTwoPosesByProgress) {
    Files f;
    Loaded l(f.stm(kPlainTransitions));
    MotionControlStateMachine* m = l.m();
    l.advance(1.0f);
    m->vStartTransition(l.to("Stand", "Walk"));  // 4 frames, no timing
    l.advance(1.0f);                            // progress 1/4, walk at time 1
    EXPECT_TRUE(l.set->bInTransition());
    Image* pose = l.set->pGetAnimation();
    cssQuaternion walk, expected;
    // The walk entered at 0 and is now at frame 1 of the 10 between its keys, hence 0.1. That pose
    // is then mixed into the standing arm by the progress of 1 / 4.
    QuaternionSlerp(&walk, 0.1f, kWalkArm0, kWalkArm10);
    QuaternionSlerp(&expected, 0.25f, kStandArm, walk);
    PartPose arm = PoseOf(pose, l.names[1]);
    ExpectQuatNear(arm.r, expected);
    // The blends sample their poses at time 0 with step 0: no displacement.
    PartPose root = PoseOf(pose, l.names[0]);
    EXPECT_EQ(root.t, D3DVECTOR(0, 0, 0));
    // The pool keeps one hold on each image, so a count of 1 marks a free one. The caller's hold
    // has to go before the counts are checked.
    pose->vRelease();
    // All ten images are back in the pool.
    for (Image* i : l.set->images) EXPECT_EQ(i->iRefCount, 1);
}

TEST(StateMachineRunTime, WaitingTransitionShowsTheCurrentPoseOnly) {
    Files f;
    Loaded l(f.stm(kPlainTransitions));
    MotionControlStateMachine* m = l.m();
    m->current.pState = l.state("Walk");
    m->current.fTime = 4.0f;
    // The walk is at 4 and the transition starts at 10. Until then the progress is 0 and Stand has
    // no share in the pose, so the arm is the walk's own at 4 / 10.
    m->vStartTransition(l.to("Walk", "Stand"));  // waits 6 frames
    Image* pose = l.set->pGetAnimation();
    cssQuaternion walk;
    QuaternionSlerp(&walk, 0.4f, kWalkArm0, kWalkArm10);
    ExpectQuatNear(PoseOf(pose, l.names[1]).r, walk);
    pose->vRelease();
}

TEST(StateMachineRunTime, InterruptingATransitionFadesOutThePoseItLeaves) {
    Files f;
    Loaded l(f.stm(kPlainTransitions));
    MotionControlStateMachine* m = l.m();
    m->vStartTransition(l.to("Stand", "Walk"));
    l.advance(2.0f);  // progress 0.5
    m->vStartTransition(l.to("Walk", "Run"));
    ASSERT_NE(m->fade.pImage, nullptr);
    // Halfway through the first transition the pose being left still has a share of one half, and
    // the fade starts from that share.
    EXPECT_FLOAT_EQ(m->fade.fWeight, 0.5f);
    EXPECT_EQ(m->current.pState, l.state("Walk"));
    // The frozen pose is that of Stand, the state left by the interrupted transition. Walk, its
    // target, becomes the current state and leads into Run.
    PartPose frozen = PoseOf(static_cast<Image*>(m->fade.pImage), l.names[1]);
    ExpectQuatNear(frozen.r, kStandArm);
    // The weight runs down by a tenth of a frame per frame: 0.5 lasts five
    // frames (in float arithmetic a sliver may remain for a sixth).
    for (int i = 0; i < 4; ++i) {
        // After four updates about 0.1 of the weight is left, so the image must still be held.
        l.advance(1.0f);
        ASSERT_NE(m->fade.pImage, nullptr) << i;
    }
    l.advance(1.0f);
    // Repeatedly subtracting 0.1 in floats may not reach exactly 0, so the image may live one
    // update longer, but only with a negligible weight.
    if (m->fade.pImage) { EXPECT_LT(m->fade.fWeight, 1e-6f); }
    l.advance(1.0f);
    EXPECT_EQ(m->fade.pImage, nullptr);
    for (Image* i : l.set->images) EXPECT_EQ(i->iRefCount, 1);
}

TEST(StateMachineRunTime, BlendWeightZeroNeverSamplesTheSecondPose) {
    Files f;
    Loaded l(f.stm(kPlainTransitions));
    auto* stand = dynamic_cast<BasicMotion*>(l.state("Stand")->pMotion)->pAnimation;
    auto* walk = dynamic_cast<BasicMotion*>(l.state("Walk")->pMotion)->pAnimation;
    Image* out = l.set->pTakeTemporaryImage();
    // Weight 0 takes the first animation alone and weight 1 the second alone. The same output
    // image serves both calls, so the second blend must replace the first one's keys.
    BlendAnimations(stand, walk, 0.0f, 0, 0, 0, 0, out);
    ExpectQuatNear(PoseOf(out, l.names[1]).r, kStandArm);
    BlendAnimations(stand, walk, 1.0f, 0, 0, 0, 0, out);
    ExpectQuatNear(PoseOf(out, l.names[1]).r, kWalkArm0);
    // Root displacement over a step: at 3 with step 5 the cycle wrapped.
    cssQuaternion r;
    D3DVECTOR t;
    ASSERT_EQ(walk->bGetPartTransform(l.names[0], &r, &t, 3.0f, 1, 5.0f), 1);
    // Root keys 0 and 5 after the loop translation 2 was taken out:
    // translation(3) + translation(19) - translation(18) + loop.
    EXPECT_FLOAT_EQ(t.z, 1.5f + ((5.0f + 0.9f * 2.0f) - (5.0f + 0.8f * 2.0f)) + 2.0f);
    ASSERT_EQ(walk->bGetPartTransform(l.names[0], &r, &t, 8.0f, 1, 5.0f), 1);
    // From 3 to 8 the step stays within the cycle, so the displacement is the plain difference of
    // the two translations, 2.5.
    EXPECT_FLOAT_EQ(t.z, 4.0f - 1.5f);
    // A pose holds one key per part: sampled again as a root, it shows no
    // displacement once the time reaches the step, and its key before that.
    BlendAnimations(walk, nullptr, 0.0f, 8.0f, 5.0f, 0, 0, out);
    // The blend stored the walk's displacement at time 8 with step 5, which is 2.5. Time 6 is past
    // the step and gives none; time 2 lies before it and gives the whole 2.5.
    ASSERT_EQ(out->bGetPartTransform(l.names[0], &r, &t, 6.0f, 1, 5.0f), 1);
    EXPECT_EQ(t, D3DVECTOR(0, 0, 0));
    ASSERT_EQ(out->bGetPartTransform(l.names[0], &r, &t, 2.0f, 1, 5.0f), 1);
    EXPECT_FLOAT_EQ(t.z, 2.5f);
    // The image was taken straight from the pool, so the test has to give it back itself.
    out->vRelease();
}

TEST(StateMachineRunTimeDeathTest, TakingAnEleventhImageEndsTheProcess) {
    Files f;
    Loaded l(f.stm(kPlainTransitions));
    // The statement runs in a child process, so the exit does not end the test run. The first ten
    // images are taken and kept, and the eleventh call finds none.
    EXPECT_EXIT(
        {
            for (int i = 0; i < 11; ++i) l.set->pTakeTemporaryImage();
        },
        ::testing::ExitedWithCode(1), "No temporary images left, maybe you forgot to free some");
}

// Moves the set's clock by one frame before each pose and stores two entries a frame, root then
// arm, so entry i belongs to frame i / 2. Each pose is released in the loop, or the pool would run
// dry in a long run.
std::vector<PartPose> Poses(Loaded& l, int frames) {
    std::vector<PartPose> out;
    for (int i = 0; i < frames; ++i) {
        l.advance(1.0f);
        Image* pose = l.set->pGetAnimation();
        for (int p = 0; p < 2; ++p) out.push_back(PoseOf(pose, l.names[p]));
        pose->vRelease();
    }
    return out;
}

TEST(StateMachineSaves, ASetSavedMidTransitionContinuesWithIdenticalPoses) {
    Files f;
    std::string path = f.stm(kPlainTransitions);
    // Runs once with the readable text form and once with the compact one; only the text form has
    // its wording checked.
    for (int flags : {0, static_cast<int>(STREAM_COMPACT)}) {
        Loaded a(path);
        a.advance(3.0f);
        a.m()->vStartTransition(a.to("Stand", "Walk"));
        // At the save Stand is at 4.5, Walk at 1.5 and the transition 1.5 of 4 frames in. No
        // earlier transition was interrupted, so no frozen pose is fading; the saved record has no
        // field for one.
        a.advance(1.5f);
        ASSERT_TRUE(a.set->bInTransition());
        cssStream s(256);
        ASSERT_TRUE(s.bOpen(flags, nullptr, STREAM_SEPARATORS));
        a.set->vSave(s);
        if (flags == 0) {
            std::string text(s.pcGetData(), static_cast<size_t>(s.iGetLength()));
            EXPECT_NE(text.find(" nbStateMachines: 1\nStateName: \"Stand\"\nTime: "), std::string::npos) << text;
            EXPECT_NE(text.find("StateName: \"Walk\"\n"), std::string::npos) << text;
            EXPECT_NE(text.find("Transition Total Time: 4.\nTransition Current Time: 1.5\n"), std::string::npos)
                << text;
        }
        // The second set must come from the same definition, because the stream names the states
        // but carries no motions or transitions.
        Loaded b(path);
        cssStream in(256);
        ASSERT_TRUE(in.bOpenBuffer(flags, s.pcGetData(), static_cast<size_t>(s.iGetLength()), STREAM_SEPARATORS));
        ASSERT_TRUE(b.set->bLoad(in));
        // The transition is not saved as such and has to be found again from the two state names.
        // Each set has its own objects, so the expected one is looked up in the second set.
        EXPECT_EQ(b.m()->transition.pTransition, a.m()->transition.pTransition == a.to("Stand", "Walk")
                                                      ? b.to("Stand", "Walk")
                                                      : nullptr);
        // The transition has 2.5 frames left, so six frames compare the poses during it, at its
        // end and after it.
        std::vector<PartPose> pa = Poses(a, 6), pb = Poses(b, 6);
        ASSERT_EQ(pa.size(), pb.size());
        for (size_t i = 0; i < pa.size(); ++i) {
            // Compares the bytes, since even a last-bit difference would show that the text form
            // had lost part of a time.
            EXPECT_EQ(std::memcmp(&pa[i].r, &pb[i].r, sizeof(cssQuaternion)), 0) << i;
            EXPECT_EQ(pa[i].t, pb[i].t) << i;
        }
        EXPECT_FALSE(b.set->bInTransition());
    }
}

TEST(StateMachineSaves, AStreamThatDoesNotMatchTheSetIsRefused) {
    Files f;
    Loaded l(f.stm(kPlainTransitions));
    // The streams hold, in turn, a wrong number of machines, a state the machine lacks, a pair of
    // states with no transition between them, and a record that ends too early.
    const char* texts[] = {
        " nbStateMachines: 2\n",
        " nbStateMachines: 1\nStateName: \"Sit\"\nTime: 1\nStateName: \"NULL\"\nTime: 0\n"
        "Transition Total Time: 0\nTransition Current Time: 0\n",
        " nbStateMachines: 1\nStateName: \"Stand\"\nTime: 1\nStateName: \"Run\"\nTime: 0\n"
        "Transition Total Time: 0\nTransition Current Time: 0\n",
        " nbStateMachines: 1\nStateName: \"Stand\"\nTime: 1\nStateName: \"NULL\"\n",
    };
    for (const char* t : texts) {
        cssStream in(256);
        ASSERT_TRUE(in.bOpenBuffer(0, t, std::strlen(t), STREAM_SEPARATORS));
        EXPECT_FALSE(l.set->bLoad(in)) << t;
        // The streams ask for another state or break off partway, and the one set is used for all
        // four, so it must still stand where it began after each refusal.
        EXPECT_EQ(l.m()->current.pState, l.state("Stand"));
    }
}

TEST(MotionController, RequestsStartTheFirstTransitionThatMayFire) {
    Files f;
    Loaded l(f.stm(kPlainTransitions));
    CharacterMotionController c;
    c.vSetStateMachines(l.set);
    // The status is filled as soon as the machines are set: 1 is the place of STAND in its group.
    EXPECT_EQ(c.status.iStateId, 1);
    MovementRequest stand{1}, walk{2}, run{3};
    // The result is 0 when nothing starts now, -1 when no transition leads to the requested state
    // and 1 when one was started. Stand is already the current state, and it has no way to Run.
    EXPECT_EQ(c.iRequestMovement(&stand), 0);
    EXPECT_EQ(c.iRequestMovement(&run), -1);
    EXPECT_EQ(c.iRequestMovement(&walk), 1);
    EXPECT_EQ(c.status.iStateId, 2);  // already while the transition runs
    l.advance(4.0f);
    // Walk's clock has run since the transition began, so it is at 4 here and not at 0.
    EXPECT_EQ(l.m()->current.pState, l.state("Walk"));
    // Walk -> Run only at time 10 of the walk, within one step.
    l.advance(1.0f);  // walk time 5
    // The result is 0 and not -1: the transition exists, but its start is still 5 frames away.
    EXPECT_EQ(c.iRequestMovement(&run), 0);
    for (int i = 0; i < 3; ++i) l.advance(1.0f);  // 8: 2 frames left, step 1
    EXPECT_EQ(c.iRequestMovement(&run), 0);
    l.advance(1.0f);  // 9: 1 frame left
    EXPECT_EQ(c.iRequestMovement(&run), 1);
    EXPECT_EQ(l.m()->target.pState, l.state("Run"));
    // Run -> Stand: the timed transition is passed over for the untimed one.
    l.advance(1.0f);
    ASSERT_EQ(l.m()->current.pState, l.state("Run"));
    // Run is at 10 here: it was entered at 9, one frame ahead of its entry time 10, and moved one
    // frame. The timed way to Stand starts at 15, more than one step away, so the second one, with
    // 2 frames, is taken.
    EXPECT_EQ(c.iRequestMovement(&stand), 1);
    EXPECT_EQ(l.m()->transition.pTransition->fInterpolationTime, 2.0f);
}

TEST(MotionController, StateTimeReachedInTheOneUpdateThatPassesIt) {
    Files f;
    Loaded l(f.stm(kPlainTransitions));
    CharacterMotionController c;
    c.vSetStateMachines(l.set);
    // Stand is at 1 before the loop, so update i ends at time i + 2, and i = 8 is the one that
    // reaches 10.
    l.advance(1.0f);
    bool seen[14] = {};
    for (int i = 0; i < 14; ++i) {
        l.advance(1.0f);
        seen[i] = c.bStateTimeReached(1, 10.0f);
    }
    for (int i = 0; i < 14; ++i) EXPECT_EQ(seen[i], i == 8) << i;  // time goes 9 -> 10 in update 8
    // Walk is not the current state, so its time cannot have been reached.
    EXPECT_FALSE(c.bStateTimeReached(2, 10.0f));
}

}  // namespace
