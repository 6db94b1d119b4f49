// Timers, switches and chance: the actions and conditions against the
// arrays, time from an installed tick counter, draws from the game random
// stream; the trigger block's head in both stream forms and its older
// versions; a world's beginning and end.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

#include "game/foundation/qelstream.h"
#include "game/foundation/random.h"
#include "game/scripting/scriptworld.h"
#include "game/scripting/timers.h"
#include "game/scripting/triggerblock.h"
#include "game/scripting/triggerclasses.h"
#include "game/world/testing/savedbytes.h"

namespace {

class FakeScriptWorld : public ScriptWorldServices {
public:
    // Time stands still until a test sets iTick, so each expected end can be worked out exactly.
    int iUpdateTick() override { return iTick; }
    int iTick = 0;
};

bool bReadTimerBlock(bool compact, const std::string& data, std::string* failure = nullptr) {
    cssStream s(16);
    s.bOpenBuffer(compact ? STREAM_COMPACT : 0, data.data(), data.size(), STREAM_SEPARATORS);
    // Both checks are needed: the loader has to report success and the stream must not have failed
    // on the way.
    const bool read = bLoadTriggerBlock(s) && !s.bFailed();
    if (failure) *failure = s.pcFailure();
    return read;
}

// The stream state after `draws` draws from `seed`.
int32_t iStateAfter(int32_t seed, int draws) {
    // The seed is a copy, so stepping it moves neither the caller's value nor the game stream.
    for (int i = 0; i < draws; ++i) iRandomStep(seed);
    return seed;
}

class ScriptTimers : public ::testing::Test {
protected:
    void SetUp() override {
        vFreeAllTriggers();
        Timers_vReset();
        // The notes are kept in statics that outlive a test; without this, a class noted by an
        // earlier test would be missing from the count.
        Timers_vResetRangeNotes();
        bSaveOutOfSyncWarned = false;
        // A fixed seed makes the loops over random draws below give the same result on every run.
        vSetRandomSeed(12345);
    }
    void TearDown() override {
        vFreeAllTriggers();
        Timers_vReset();
    }

    // Equal bounds fix the drawn number, which is how the tests below get exact ends while still
    // going through the random stream.
    static cssSetTimerAction Timer(int timer, int function, int start, int end, int show = 1) {
        cssSetTimerAction a;
        a.iTimer = timer;
        a.Function = function;
        a.SecondsStart = start;
        a.SecondsEnd = end;
        a.iShow = show;
        return a;
    }

    // Declared before the scope that holds its address, so it is built first and destroyed last.
    FakeScriptWorld world;
    qel::Installed<ScriptWorldServices>::Scope scope{&world};
    // Only player 0 owns. The classes tested here ignore this argument.
    const int owners[8] = {1, 0, 0, 0, 0, 0, 0, 0};
};

// --- SET TIMER
// ----------------------------------------------------------------------------------------

TEST_F(ScriptTimers, SetTimerAppliesItsFunctionAndDrawsOnceWhateverItDoes) {
    struct Case {
        const char* what;
        int armed, paused, end, now, function, start, stop;
        int wantEnd, wantArmed, wantPaused;
    };
    // In the last row 0x7ffffff0 + 32 is 0x80000010, which reads as INT32_MIN + 16 once stored as
    // signed. The PAUSE and UNPAUSE rows use the bounds 1..9 because their draw must not show in
    // the end.
    const Case cases[] = {
        {"ADD on an unarmed timer arms it at now + d", 0, 0, 0, 1000, TIMER_ADD, 50, 50, 1050, 1, 0},
        {"PAUSE on an unarmed timer starts it", 0, 0, 0, 1000, TIMER_PAUSE, 50, 50, 1050, 1, 0},
        {"SET", 1, 0, 5000, 1000, TIMER_SET, 50, 50, 1050, 1, 0},
        {"ADD", 1, 0, 5000, 1000, TIMER_ADD, 50, 50, 5050, 1, 0},
        {"SUBTRACT", 1, 0, 5000, 1000, TIMER_SUBTRACT, 50, 50, 4950, 1, 0},
        {"MULTIPLY by 2: 100 left become 300", 1, 0, 1100, 1000, TIMER_MULTIPLY, 2, 2, 1300, 1, 0},
        {"DIVIDE by 4: 100 left become 75", 1, 0, 1100, 1000, TIMER_DIVIDE, 4, 4, 1075, 1, 0},
        {"DIVIDE by 0 keeps the timer", 1, 0, 1100, 1000, TIMER_DIVIDE, 0, 0, 1100, 1, 0},
        {"DIVIDE of a timer run out keeps it", 1, 0, 900, 1000, TIMER_DIVIDE, 4, 4, 900, 1, 0},
        {"PAUSE", 1, 0, 5000, 1000, TIMER_PAUSE, 1, 9, 5000, 1, 1},
        {"UNPAUSE", 1, 1, 5000, 1000, TIMER_UNPAUSE, 1, 9, 5000, 1, 0},
        {"an unknown function does nothing", 1, 1, 5000, 1000, 7, 1, 9, 5000, 1, 1},
        {"end ticks past 2^31 count on as unsigned", 1, 0, 0x7ffffff0, 1000, TIMER_ADD, 32, 32, INT32_MIN + 16, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the shown flag and the neighbouring timers as well, which the checks at the end
        // of the loop rely on.
        Timers_vReset();
        lTimer[7] = c.end;
        flag_start_timer[7] = c.armed;
        flag_pause_timer[7] = c.paused;
        world.iTick = c.now;
        // Read just before the execution, so that the comparison below proves exactly one draw,
        // even with equal bounds or an unknown function.
        const int32_t seed = iGetRandomSeed();
        cssSetTimerAction a = Timer(7, c.function, c.start, c.stop);
        EXPECT_TRUE(a.bExecute(owners));
        EXPECT_EQ(lTimer[7], c.wantEnd);
        EXPECT_EQ(flag_start_timer[7], c.wantArmed);
        EXPECT_EQ(flag_pause_timer[7], c.wantPaused);
        EXPECT_EQ(bShowTimer[7], 1);
        EXPECT_EQ(iGetRandomSeed(), iStateAfter(seed, 1));
        // Joined with OR, so a single stray bit in a neighbour fails the check.
        EXPECT_EQ(lTimer[6] | lTimer[8] | flag_start_timer[6] | flag_start_timer[8], 0);
    }
}

TEST_F(ScriptTimers, SetTimerDrawsWithinItsBoundsAndLeavesTheShownFlagAlone) {
    world.iTick = 10;
    for (int i = 0; i < 200; ++i) {
        cssSetTimerAction a = Timer(3, TIMER_SET, 100, 200, 0);
        a.bExecute(owners);
        // Tick 10 plus a draw of 100..200 gives 110..210, both ends included.
        EXPECT_GE(lTimer[3], 110);
        EXPECT_LE(lTimer[3], 210);
    }
    EXPECT_EQ(bShowTimer[3], 0);
    // The other direction: a flag that is already set must survive an action whose iShow is 0.
    bShowTimer[3] = 1;
    cssSetTimerAction a = Timer(3, TIMER_ADD, 1, 1, 0);
    a.bExecute(owners);
    EXPECT_EQ(bShowTimer[3], 1);
}

TEST_F(ScriptTimers, NumbersOutsideTheArraysTouchNothingButStillDraw) {
    world.iTick = 500;
    const int32_t seed = iGetRandomSeed();
    cssSetTimerAction timer = Timer(100, TIMER_SET, 5, 5);
    // Together with timer 100 this covers both sides of the range with one class, which must still
    // give a single note.
    cssSetTimerAction unset = Timer(-1, TIMER_SET, 5, 5);
    EXPECT_TRUE(timer.bExecute(owners));
    EXPECT_TRUE(unset.bExecute(owners));
    cssSetSwitchAction sw;  // switch -1 by default
    EXPECT_TRUE(sw.bExecute(owners));
    cssSetSwitchCampaignAction campaign;
    campaign.Switch = 10;
    campaign.iSwitchLevel = 4;
    EXPECT_TRUE(campaign.bExecute(owners));
    cssSetSwitchRandomAction random;
    random.iSwitch1 = 100;
    random.iSwitch2 = 100;
    EXPECT_TRUE(random.bExecute(owners));
    // Three draws: one for each of the two SET TIMER actions and one for the random switch. The
    // two plain switch actions draw nothing.
    EXPECT_EQ(iGetRandomSeed(), iStateAfter(seed, 3));

    cssTimerCondition countdown;
    countdown.iTimer = 100;
    cssSwitchCondition below;
    below.Switch = -1;
    // With bCond 0 the condition asks for a level that differs, yet a switch outside the array
    // must still not hold.
    below.bCond = 0;
    cssSwitchCampaignCondition past;
    past.Switch = 10;
    past.bCond = 0;
    EXPECT_FALSE(countdown.bEvaluate(owners));
    EXPECT_FALSE(below.bEvaluate(owners));
    EXPECT_FALSE(past.bEvaluate(owners));

    // Serves for the switches too, as both arrays have 100 entries; the campaign array is shorter
    // and is compared by its own size.
    int32_t zeros[kScriptTimers] = {};
    EXPECT_EQ(std::memcmp(lTimer, zeros, sizeof zeros), 0);
    EXPECT_EQ(std::memcmp(flag_start_timer, zeros, sizeof zeros), 0);
    EXPECT_EQ(std::memcmp(Switch, zeros, sizeof zeros), 0);
    EXPECT_EQ(std::memcmp(CampaignSwitch, zeros, sizeof CampaignSwitch), 0);
    // One note per class and run.
    EXPECT_EQ(Timers_iRangeNotes(), 7);
    timer.bExecute(owners);
    EXPECT_EQ(Timers_iRangeNotes(), 7);
}

// --- COUNTDOWN TIMER and ELAPSED TIME
// --------------------------------------------------------------------

TEST_F(ScriptTimers, ARunOutTimerHoldsUntilATriggerDisarmsIt) {
    // The tick is still 0 here, so the end is 30. The ticks 29, 30 and 31 then lie just before, on
    // and after it.
    cssSetTimerAction set = Timer(4, TIMER_SET, 30, 30);
    set.bExecute(owners);
    cssTimerCondition c;
    c.iTimer = 4;
    world.iTick = 29;
    EXPECT_FALSE(c.bEvaluate(owners));
    world.iTick = 30;
    EXPECT_TRUE(c.bEvaluate(owners));
    world.iTick = 31;
    EXPECT_TRUE(c.bEvaluate(owners));
    // Set without a test in between, so the end stays 30 and the false result after disarming
    // comes from the armed flag alone.
    flag_pause_timer[4] = 1;
    Timers_vDisarm(4);
    EXPECT_FALSE(c.bEvaluate(owners));
    EXPECT_EQ(flag_pause_timer[4] | bShowTimer[4], 0);
    Timers_vDisarm(100);  // nothing outside the array
}

TEST_F(ScriptTimers, APausedTimerSlipsOneTickPerTest) {
    lTimer[2] = 1000;
    flag_start_timer[2] = 1;
    flag_pause_timer[2] = 1;
    cssTimerCondition c;
    c.iTimer = 2;
    world.iTick = 1000;
    EXPECT_FALSE(c.bEvaluate(owners));  // moved to 1001 first
    EXPECT_FALSE(c.bEvaluate(owners));  // a second test in the same tick: 1002
    EXPECT_EQ(lTimer[2], 1002);
    // Untested, it runs out at its old end.
    world.iTick = 1010;
    EXPECT_TRUE(c.bEvaluate(owners));
    EXPECT_EQ(lTimer[2], 1003);
    // An end past 2^31 lies in the future of a small tick (unsigned).
    lTimer[2] = -5;
    flag_pause_timer[2] = 0;
    EXPECT_FALSE(c.bEvaluate(owners));
}

TEST_F(ScriptTimers, ElapsedTimeComparesTicksAsUnsigned) {
    struct Case {
        int seconds, now;
        bool holds;
    };
    // The -1 row would hold in a signed comparison; as unsigned it is 4294967295, far beyond tick
    // 2000000000.
    const Case cases[] = {{100, 99, false}, {100, 100, true}, {100, 101, true}, {-1, 2000000000, false}, {0, 0, true}};
    for (const Case& c : cases) {
        cssElapsedTimeCondition e;
        e.Seconds = c.seconds;
        world.iTick = c.now;
        EXPECT_EQ(e.bEvaluate(owners), c.holds) << c.seconds << " at " << c.now;
    }
}

// --- Switches
// --------------------------------------------------------------------------------------------

TEST_F(ScriptTimers, SwitchConditionsCompareTheLevelOrItsOpposite) {
    struct Case {
        int value, level, cond;
        bool holds;
    };
    // The first three rows have cond 0 and hold when the levels differ; the last two have cond 1
    // and hold when they match.
    const Case cases[] = {{0, 0, 0, false}, {3, 0, 0, true}, {-7, 0, 0, true}, {2, 2, 1, true}, {1, 2, 1, false}};
    for (const Case& c : cases) {
        // The last entry of each array, so the upper limit of the range check is covered as well.
        Switch[99] = c.value;
        CampaignSwitch[9] = c.value;
        cssSwitchCondition s;
        s.Switch = 99;
        s.iSwitchLevel = c.level;
        s.bCond = c.cond;
        cssSwitchCampaignCondition k;
        k.Switch = 9;
        k.iSwitchLevel = c.level;
        k.bCond = c.cond;
        EXPECT_EQ(s.bEvaluate(owners), c.holds) << c.value << " " << c.level << " " << c.cond;
        EXPECT_EQ(k.bEvaluate(owners), c.holds) << c.value << " " << c.level << " " << c.cond;
    }
}

TEST_F(ScriptTimers, SwitchActionsSetTheirArrays) {
    cssSetSwitchAction s;
    s.Switch = 0;
    s.iSwitchLevel = -3;
    cssSetSwitchCampaignAction k;
    k.Switch = 9;
    k.iSwitchLevel = 12;
    // No owner at all, to show that the actions do not look at this argument.
    const int none[8] = {};
    EXPECT_TRUE(s.bExecute(none));  // the owners do not matter
    EXPECT_TRUE(k.bExecute(none));
    EXPECT_EQ(Switch[0], -3);
    EXPECT_EQ(CampaignSwitch[9], 12);

    cssSetSwitchRandomAction r;
    r.iSwitch1 = 40;
    r.iSwitch2 = 42;
    // Sixty draws over three switches, repeatable through the seed of SetUp.
    for (int i = 0; i < 60; ++i) r.bExecute(owners);
    EXPECT_EQ(Switch[39] + Switch[43], 0);
    // Each switch can only have been set to 1, so a sum of 3 means that all three were drawn, both
    // bounds among them.
    EXPECT_EQ(Switch[40] + Switch[41] + Switch[42], 3);
    // The draw is the game stream's, in the action's order.
    Timers_vReset();
    vSetRandomSeed(777);
    const int expected = iGetRandomInt(40, 42);
    // Seeded again because working out the expected number used up the draw that the action has to
    // make.
    vSetRandomSeed(777);
    r.bExecute(owners);
    EXPECT_EQ(Switch[expected], 1);
}

// --- Chance
// ------------------------------------------------------------------------------------------------

TEST_F(ScriptTimers, RandomHoldsWithItsPercentageFromOneDraw) {
    cssRandomCondition always, never, half;
    always.Factor = 100.0f;  // never is the default -1
    half.Factor = 50.0f;
    int held = 0;
    for (int i = 0; i < 400; ++i) {
        EXPECT_TRUE(always.bEvaluate(owners));
        EXPECT_FALSE(never.bEvaluate(owners));
        const int32_t seed = iGetRandomSeed();
        // iRandomStep advances its argument, and the untouched seed is needed again below to count
        // the draws.
        int32_t copy = seed;
        const float r = 100.0f * static_cast<float>(iRandomStep(copy)) / 32767.0f;
        const bool holds = half.bEvaluate(owners);
        // Works out the draw independently as 100 * step / 32767 and includes the bound, as the
        // condition does.
        EXPECT_EQ(holds, r <= 50.0f);
        EXPECT_EQ(iGetRandomSeed(), iStateAfter(seed, 1));
        held += holds;
    }
    // Half of 400 is 200; the wide limits of 120 and 280 only catch a clearly skewed chance.
    EXPECT_GT(held, 120);
    EXPECT_LT(held, 280);
}

// --- Describe texts
// ----------------------------------------------------------------------------------------

TEST_F(ScriptTimers, DescribeTextsQuoteEveryValue) {
    cssSetTimerAction timer = Timer(3, TIMER_MULTIPLY, 100, 200, 0);
    // Function 9 has no name, so its text must show an empty one.
    cssSetTimerAction odd = Timer(1, 9, 0, 0, 1);
    cssSetSwitchAction sw;
    sw.Switch = 5;
    sw.iSwitchLevel = 2;
    cssSetSwitchCampaignAction campaign;
    campaign.Switch = 1;
    campaign.iSwitchLevel = 0;
    cssSetSwitchRandomAction random;
    random.iSwitch1 = 4;
    random.iSwitch2 = 8;
    cssTimerCondition countdown;
    countdown.iTimer = 0;
    cssElapsedTimeCondition elapsed;
    elapsed.Seconds = 3000;
    cssSwitchCondition swc;
    swc.Switch = 5;
    swc.iSwitchLevel = 2;
    swc.bCond = 0;
    cssSwitchCampaignCondition campaignc;
    campaignc.Switch = 2;
    campaignc.iSwitchLevel = 1;
    cssRandomCondition chance;
    chance.Factor = 12.5f;
    const std::pair<cssTriggerAction*, const char*> actions[] = {
        {&timer,
         "   -Adjust Timer \"3\" by Function \"MULTIPLY\" Between "
         "Updates \"100\" And Endupdates \"200\" "
         "(Show \"no\")"},
        {&odd,
         "   -Adjust Timer \"1\" by Function \"\" Between Updates \"0\" "
         "And Endupdates \"0\" (Show \"yes\")"},
        {&sw, "   -Set Switch \"5\" To Level \"2\""},
        {&campaign, "   -Set Campaign Switch \"1\" To Level \"0\""},
        {&random, "   -Set Random Switch from \"4\" to \"8\""},
    };
    // Each text is compared before the next call, because all of them share one buffer.
    for (const auto& [a, text] : actions) EXPECT_STREQ(a->pcDescribe(), text);
    const std::pair<cssTriggerCondition*, const char*> conditions[] = {
        {&countdown, "   -Timer \"0\" has elapsed"},
        {&elapsed, "   -Time \"3000\" has elapsed"},
        {&swc, "   -Switch \"5\" Level \"2\" Condition \"no\""},
        {&campaignc, "   -Campaign Switch \"2\" Level \"1\" Condition \"yes\""},
        {&chance, "   -Random Factor \"12.5\""},
    };
    for (const auto& [c, text] : conditions) EXPECT_STREQ(c->pcDescribe(), text);
}

// --- The trigger block's head
// ------------------------------------------------------------------------------

// A block with every head value set and one trigger: SWITCH -> SET TIMER.
void vFillBlock() {
    // Gives -3, 7, 17 and so on up to 87, so each switch has its own level and a shifted index
    // would show.
    for (int i = 0; i < kCampaignSwitches; ++i) CampaignSwitch[i] = 10 * i - 3;
    // One loop fills timers and switches, which works because both arrays have 100 entries.
    for (int i = 0; i < kScriptTimers; ++i) {
        Switch[i] = i % 7 - 2;
        lTimer[i] = i == 5 ? -2 : 1000 + i;  // an end past 2^31 as the unsigned value writes it
        flag_start_timer[i] = i % 3 == 0;
        // A period of 4 against the 3 above, so that mixed-up flags are noticed: entry 4 is paused
        // but not armed.
        flag_pause_timer[i] = i % 4 == 0;
        bShowTimer[i] = 1;  // not saved
    }
    cssTriggerCondition* c = pNewCondition(CONDITION_SWITCH);
    // The objects are entered in their registries and given an id before the trigger points at
    // them.
    ConditionRegistry.vAdd(c);
    ConditionRegistry.vSetId(c, 1);
    cssTriggerAction* a = pNewAction(ACTION_SET_COUNTDOWN_TIMER);
    ActionRegistry.vAdd(a);
    ActionRegistry.vSetId(a, 1);
    auto* t = new stcTrigger;
    t->pConditions = c;
    t->pActions = a;
    t->Player[0] = 1;
    new cssNode(TriggerList, t, true);
}

// The text form of a block head of the version, from the arrays' values as
// vFillBlock sets them (fields an old version lacks left out).
std::string sHeadOfVersion(int version) {
    std::string t = std::to_string(version) + "\n";
    if (version >= 4)
        for (int i = 0; i < kCampaignSwitches; ++i) t += " CampaignSwitch: " + std::to_string(10 * i - 3) + " \n";
    // The fields are interleaved: all those of entry 0 come first, then those of entry 1. The
    // formulas have to stay the same as in vFillBlock.
    for (int i = 0; i < kScriptTimers; ++i) {
        t += " Switch: " + std::to_string(i % 7 - 2) + " \n";
        t += " lTimer: " + std::to_string(i == 5 ? -2 : 1000 + i) + " \n";
        t += " flag_start_timer: " + std::to_string(i % 3 == 0) + " \n";
        if (version >= 3) t += " flag_pause_timer: " + std::to_string(i % 4 == 0) + " \n";
    }
    return t;
}

const char* const kEmptyObjects =
    "\"CONDITIONS:\" \n NumberOfConditions: 0 \n\"ACTIONS:\" \n "
    "NumberOfActions: 0 \n"
    "\"TRIGGERS:\" \n NumberOfTriggers: 0 \n\"SCRIPTTRIGGERS:\" \n "
    "NumberOfTriggers: 0 \n";

TEST_F(ScriptTimers, TheBlockHeadIsWrittenAsLaidOutAndResavesInBothForms) {
    vFillBlock();
    const std::string text = sSavedBytes(false, vSaveTriggerBlock);
    // Compares only the length of the expected head; the objects that follow are covered by the
    // resave below.
    EXPECT_EQ(text.substr(0, sHeadOfVersion(4).size()), sHeadOfVersion(4));
    for (bool compact : {false, true}) {
        SCOPED_TRACE(compact ? "compact" : "text");
        vFreeAllTriggers();
        Timers_vReset();
        // Filled again for each form, as the round before ended with a block that had been read
        // back, without the shown flags.
        vFillBlock();
        const std::string saved = sSavedBytes(compact, vSaveTriggerBlock);
        vFreeAllTriggers();
        // Cleared before reading, so the values checked below can only come from the saved data.
        Timers_vReset();
        std::string why;
        ASSERT_TRUE(bReadTimerBlock(compact, saved, &why)) << why;
        EXPECT_EQ(lTimer[5], -2);
        EXPECT_EQ(CampaignSwitch[9], 87);
        EXPECT_EQ(flag_pause_timer[8], 1);
        // vFillBlock set this to 1, so the 0 shows that the flag went through neither form.
        EXPECT_EQ(bShowTimer[1], 0);
        ASSERT_NE(TriggerList, nullptr);
        // Saving what was read must give the same bytes, which covers the fields and objects not
        // checked singly.
        EXPECT_EQ(sSavedBytes(compact, vSaveTriggerBlock), saved);
    }
    EXPECT_FALSE(bSaveOutOfSyncWarned);
}

TEST_F(ScriptTimers, OlderBlocksLeaveWhatTheyLackAsItWas) {
    struct Case {
        int version;
        bool campaignRead, pauseRead;
    };
    const Case cases[] = {{2, false, false}, {3, false, true}, {4, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        Timers_vReset();
        bSaveOutOfSyncWarned = false;
        // 55 and 9 are values the block does not contain (it has 7 and 1 there), so the checks can
        // tell a field that was read from one left alone.
        CampaignSwitch[1] = 55;
        flag_pause_timer[4] = 9;
        std::string why;
        ASSERT_TRUE(bReadTimerBlock(false, sHeadOfVersion(c.version) + kEmptyObjects, &why)) << why;
        EXPECT_EQ(CampaignSwitch[1], c.campaignRead ? 7 : 55);
        EXPECT_EQ(flag_pause_timer[4], c.pauseRead ? 1 : 9);
        // Fields present in every tested version: 1000 + 99 for the last timer and 6 % 7 - 2 = 4
        // for the switch.
        EXPECT_EQ(lTimer[99], 1099);
        EXPECT_EQ(Switch[6], 4);
        // Older versions still load, but set the warning flag; it is cleared for each case so that
        // one does not hide the next.
        EXPECT_EQ(bSaveOutOfSyncWarned, c.version != 4);
    }
}

TEST_F(ScriptTimers, ARefusedBlockTakesNothingOfItsHead) {
    const std::string head = sHeadOfVersion(4);
    // Apart from the first two, the entries have a complete and valid head, so they show that
    // nothing is taken over until the objects have been read as well.
    const std::string crafted[] = {
        "",                                                             // no version
        head.substr(0, head.size() / 2),                                // the head ends early
        head + "\"CONDITIONS:\" \n NumberOfConditions: 2000000000 \n",  // a huge
                                                                        // count
        head +
            "\"CONDITIONS:\" \n NumberOfConditions: 1 \n Name: "
            "\"CONDITION_NOTHING\" \n",
        head + "\"ACTIONS:\" \n",  // a section out of place
    };
    for (const std::string& data : crafted) {
        Timers_vReset();
        // A marker: the head would write -2 here, so 42 shows that the array was not touched. In
        // the same way the head has -3 for campaign switch 0 and 1099 for timer 99, not 0.
        Switch[0] = 42;
        std::string why;
        EXPECT_FALSE(bReadTimerBlock(false, data, &why));
        EXPECT_FALSE(why.empty());
        EXPECT_EQ(Switch[0], 42);
        EXPECT_EQ(CampaignSwitch[0], 0);
        EXPECT_EQ(lTimer[99], 0);
        // No trigger may be left over from a block that failed part of the way through.
        EXPECT_EQ(TriggerList, nullptr);
    }
}

// --- A world's beginning and end
// ------------------------------------------------------------------------------

TEST_F(ScriptTimers, AWorldStartsWithClearArraysAndEndsWithoutTriggers) {
    // Fills every array, the unsaved shown flags included, so that the zeros below are the work of
    // Scripting_vBeginWorld.
    vFillBlock();
    Scripting_vBeginWorld();
    int32_t zeros[kScriptTimers] = {};
    for (const int32_t* array : {lTimer, flag_start_timer, flag_pause_timer, bShowTimer, Switch})
        EXPECT_EQ(std::memcmp(array, zeros, sizeof zeros), 0);
    EXPECT_EQ(std::memcmp(CampaignSwitch, zeros, sizeof CampaignSwitch), 0);
    Scripting_vEndWorld();
    EXPECT_EQ(TriggerList, nullptr);
    // The registries have to be empty as well, not only the trigger list.
    EXPECT_EQ(ActionRegistry.iCount() + ConditionRegistry.iCount(), 0);
}

}  // namespace
