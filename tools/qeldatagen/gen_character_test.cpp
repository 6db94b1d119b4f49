#include "tools/qeldatagen/gen_character.h"

#include "game/Lib/animation/CharacterMotionController.h"
#include "game/bodies/characteranimation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>

namespace {

cssQuaternion AboutX(float degrees) {
    const float half = degrees * 3.1415927f / 360.0f;
    return cssQuaternion(std::cos(half), std::sin(half), 0.0f, 0.0f);
}

// The arm's swing of a cycle with amplitude a at time t (keys -a at 0, a at 10).
cssQuaternion Swing(float a, float t) {
    cssQuaternion q;
    if (t <= 10.0f)
        QuaternionSlerp(&q, t / 10.0f, AboutX(-a), AboutX(a));
    else
        QuaternionSlerp(&q, (t - 10.0f) / 10.0f, AboutX(a), AboutX(-a));
    return q;
}

// The sample loads; a request for the run waits for the walk's mid-stride and
// the cross-fade poses are the blends computed by hand.
TEST(GenCharacter, TheSampleRunsATimedTransitionWithHandComputedPoses) {
    char tmpl[] = "/tmp/qel_gencharacter_XXXXXX";
    std::string dir = mkdtemp(tmpl);
    ASSERT_TRUE(GenCharacter(dir + "/qeldata"));
    PointerArray names;
    for (const char* const* p = kCharacterParts; *p; ++p) names.vAppend(const_cast<char*>(GlobalNameManager.pAddName(*p)));
    std::string error;
    const std::string stm = dir + "/qeldata/" + kCharacterFolder + "/STATEMACHINE.stm";
    MotionControlStateMachineSet* set = LoadMotionControlStateMachineSet(stm.c_str(), &names, 1.0f, &error);
    ASSERT_NE(set, nullptr) << error;
    CharacterMotionController controller;
    controller.vSetStateMachines(set);
    EXPECT_EQ(controller.status.iStateId, kMoveStanding);
    MovementRequest walk{kMoveWalking}, run{kMoveRunning};
    EXPECT_EQ(controller.iRequestMovement(&walk), 1);
    MotionControlStateMachine* m = set->ppMachines[0];
    int started = -1;
    for (int frame = 0; frame < 40 && started < 0; ++frame) {
        set->vUpdate(1.0f / 20.0f);
        if (controller.iRequestMovement(&run) == 1) started = frame;
    }
    ASSERT_GE(started, 0);
    EXPECT_EQ(m->current.fTime, 9.0f);  // one frame before the start time 10
    EXPECT_EQ(m->target.fTime, 9.0f);   // the entry time 10, less the wait
    const char* arm = static_cast<const char*>(names.items[3]);
    for (int k = 0; k <= 3; ++k) {
        set->vUpdate(1.0f / 20.0f);
        Image* pose = set->pGetAnimation();
        cssQuaternion got, expected;
        D3DVECTOR t;
        ASSERT_EQ(pose->bGetPartTransform(arm, &got, &t, 0.0f, 0, 0.0f), 1);
        QuaternionSlerp(&expected, k / 4.0f, Swing(30.0f, 10.0f + k), Swing(50.0f, 10.0f + k));
        EXPECT_NEAR(got.w, expected.w, 1e-5f) << k;
        EXPECT_NEAR(got.x, expected.x, 1e-5f) << k;
        pose->vRelease();
    }
    delete set;
    for (int i = 0; i < names.n; ++i) GlobalNameManager.vReleaseName(static_cast<const char*>(names.items[i]));
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

}  // namespace

// Both commandos' machines have a state for every movement type their
// sequences ask for, and each of those states leads to every other, so a
// commando of the sample data can board, enter, fly and be hit.
TEST(GenCharacter, TheCommandosMachinesReachEveryMovementTheirSequencesAskFor) {
    char tmpl[] = "/tmp/qel_gencommando_XXXXXX";
    std::string dir = mkdtemp(tmpl);
    ASSERT_TRUE(GenCharacter(dir + "/qeldata"));
    std::set<int> wanted;
    for (const CharacterSequence& seq : CharacterSequences())
        for (const CharacterMotion* m : seq.motions) wanted.insert(m->iMotionType);
    PointerArray names;
    for (const char* const* p = kCharacterParts; *p; ++p) names.vAppend(const_cast<char*>(GlobalNameManager.pAddName(*p)));
    for (const std::string& file : {std::string(kCharacterFolder) + "/statemachine.stm",
                                   std::string(kEnemyCharacterFolder) + "/statemachineecm.stm"}) {
        std::string error;
        const std::string stm = dir + "/qeldata/" + file;
        MotionControlStateMachineSet* set = LoadMotionControlStateMachineSet(stm.c_str(), &names, 1.0f, &error);
        ASSERT_NE(set, nullptr) << file << ": " << error;
        std::map<int, MotionControlState*> byType;
        for (MotionControlState* s : set->ppMachines[0]->pDefinition->ppStates)
            if (s->nFlags > 1) byType[s->piFlags[1]] = s;
        for (int type : wanted) {
            ASSERT_TRUE(byType.count(type)) << file << ": no state of " << pcMovementTypeName(type);
            std::set<int> reached;
            for (MC_Transition* t : byType[type]->ppOutTransitions) reached.insert(t->pFinalState->piFlags[1]);
            for (int to : wanted)
                EXPECT_TRUE(to == type || reached.count(to))
                    << file << ": " << pcMovementTypeName(type) << " to " << pcMovementTypeName(to);
        }
        delete set;
    }
    for (int i = 0; i < names.n; ++i) GlobalNameManager.vReleaseName(static_cast<const char*>(names.items[i]));
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}
