// The test world's trigger step (the world's own, in the tick after the
// flush and the collisions), on the world's clock; a pass that would replace
// the world starts the tick again and is handed to the owner or refused; a
// world that asks for none runs none.
#include "game/world/testing/harnesstriggers.h"

#include <gtest/gtest.h>

#include "game/foundation/list.h"
#include "game/scripting/runnerservices.h"
#include "game/scripting/timers.h"
#include "game/scripting/trigger.h"
#include "game/scripting/triggerclasses.h"
#include "game/scripting/triggerrunner.h"
#include "game/shell/config/settings.h"
#include "game/world/testing/worldharness.h"

namespace {

// A trigger of player 0 on the scenario's list: ALWAYS, then the action.
void vAddAlways(cssTriggerAction* action) {
    auto* t = new stcTrigger;
    t->Player[0] = 1;
    t->pConditions = pNewCondition(CONDITION_ALWAYS);
    ConditionRegistry.vAdd(t->pConditions);
    t->pActions = action;
    ActionRegistry.vAdd(action);
    new cssNode(TriggerList, t, true);
}

TEST(HarnessTriggers, AWorldThatAsksForNoneRunsNone) {
    WorldHarness world;
    EXPECT_EQ(nullptr, world.pTriggers());
    EXPECT_EQ(nullptr, HarnessTriggers::pActive());
    iReconstructState = -1;  // a pass would end the tick at once
    for (int i = 0; i < 3; ++i) world.vTick();
    EXPECT_EQ(3, world.iUpdateCounter);
    EXPECT_EQ(-1, iReconstructState);
    iReconstructState = 0;
}

TEST(HarnessTriggers, TheTriggersRunFirstOnTheWorldsClock) {
    const int triggersBefore = g_Settings.Scenario.flag_triggers;
    {
        WorldHarness world;
        world.rRunTriggers(false, 0);
        EXPECT_EQ(world.pTriggers(), HarnessTriggers::pActive());
        world.iUpdateCounter = 40;
        auto* countdown = static_cast<cssSetTimerAction*>(pNewAction(ACTION_SET_COUNTDOWN_TIMER));
        countdown->Function = TIMER_SET;
        countdown->SecondsStart = countdown->SecondsEnd = 25;
        countdown->iTimer = 3;
        vAddAlways(countdown);
        world.vTick();
        // Set in the pass before the counter moved on: 40 + 25.
        EXPECT_EQ(65, lTimer[3]);
        EXPECT_EQ(1, flag_start_timer[3]);
        EXPECT_EQ(41, world.iUpdateCounter);
        EXPECT_EQ(nullptr, TriggerList);  // finished: discarded
    }
    // The world gone, its triggers and switches go with it.
    EXPECT_EQ(nullptr, HarnessTriggers::pActive());
    EXPECT_EQ(triggersBefore, g_Settings.Scenario.flag_triggers);
    EXPECT_EQ(nullptr, SystemTriggerList);
}

TEST(HarnessTriggers, APassThatReplacesTheWorldRestartsTheTickAndIsHandedOverOrRefused) {
    for (const bool handled : {false, true}) {
        SCOPED_TRACE(handled ? "handled" : "refused");
        WorldHarness world;
        HarnessTriggers& triggers = world.rRunTriggers(false, 0);
        int seen = -1;
        if (handled)
            triggers.onWorldRequest = [&seen](int result, const stcRunnerWorldRequest& request) {
                seen = request.iKind;
                return result == 2;
            };
        world.vTick();
        EXPECT_EQ(1, world.iUpdateCounter);
        iReconstructState = -1;  // a rebuild is due
        world.vTick();
        // The pass's tick is not counted: the tick starts again and the
        // second run (its pass asks for nothing) is.
        EXPECT_EQ(2, world.iUpdateCounter);
        EXPECT_EQ(2, triggers.iLastResult);
        EXPECT_EQ(1, triggers.iEndedTicks);
        EXPECT_EQ(handled ? 0 : 1, triggers.iRefused);
        EXPECT_EQ(handled ? RUNNER_WORLD_REBUILD : -1, seen);
        EXPECT_EQ(RUNNER_WORLD_NONE, RunnerWorldRequest.iKind);
        world.vTick();
        EXPECT_EQ(3, world.iUpdateCounter);
    }
}

// The owner's handler replaces the world inside the step: the old
// triggers, timers and switches go, the system triggers come anew, and the
// scenario the world now runs is what the runner's services answer (GET
// PREVIOUS INFO finds its campaign state by it).
TEST(HarnessTriggers, AWorldReplacedInsideTheStepStartsTheScriptsOver) {
    WorldHarness world;
    HarnessTriggers& triggers = world.rRunTriggers(false, 0);
    triggers.sCurrentScenario = "scenarios\\m1.scn";
    EXPECT_STREQ("scenarios\\m1.scn", Runner_Services().pcCurrentScenario());
    const int systemTriggers = iCountNodes(SystemTriggerList);
    ASSERT_GT(systemTriggers, 0);
    auto* stays = static_cast<cssSetTimerAction*>(pNewAction(ACTION_SET_COUNTDOWN_TIMER));
    stays->SecondsStart = stays->SecondsEnd = 500;
    stays->iTimer = 0;
    vAddAlways(stays);
    vAddAlways(pNewAction(ACTION_PRESERVE));  // kept in every pass
    CampaignSwitch[2] = 9;
    Switch[1] = 4;
    int handed = 0;
    triggers.onWorldRequest = [&](int result, const stcRunnerWorldRequest& request) {
        if (result != 2 || request.iKind != RUNNER_WORLD_REBUILD) return false;
        ++handed;
        triggers.vNewWorld();
        triggers.sCurrentScenario = "scenarios\\m2.scn";
        return true;
    };
    world.vTick();
    ASSERT_NE(nullptr, TriggerList);
    EXPECT_EQ(1, flag_start_timer[0]);
    iReconstructState = -1;
    world.vTick();
    EXPECT_EQ(1, handed);
    EXPECT_EQ(nullptr, TriggerList);
    EXPECT_TRUE(ActionRegistry.vObjects().empty());
    EXPECT_EQ(systemTriggers, iCountNodes(SystemTriggerList));
    EXPECT_EQ(0, flag_start_timer[0]);
    EXPECT_EQ(0, CampaignSwitch[2]);
    EXPECT_EQ(0, Switch[1]);
    EXPECT_EQ(0, iReconstructState);
    EXPECT_EQ(1, triggers.iEndedTicks) << "the step's own counts stay";
    EXPECT_STREQ("scenarios\\m2.scn", Runner_Services().pcCurrentScenario());
}

}  // namespace
