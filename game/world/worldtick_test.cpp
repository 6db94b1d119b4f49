// The world frame and the update tick: the order of the steps in every mode,
// the ticks a frame runs, the counted ticks, the trigger restarts, the
// frame-rate lock and the autosave.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "game/bodies/body.h"
#include "game/bodies/formation.h"
#include "game/bodies/worldpause.h"
#include "game/foundation/installed.h"
#include "game/foundation/ticks.h"
#include "game/players/playertable.h"
#include "game/scripting/triggerclasses.h"
#include "game/shell/config/settings.h"
#include "game/world/world.h"
#include "game/foundation/profiler.h"
#include "game/scene/motion/missionservices.h"
#include "game/world/worldbodylist.h"
#include "game/world/worldcollisions.h"
#include "game/world/worldplayers.h"
#include "game/world/worldtick.h"

namespace {

using Trace = std::vector<std::string>;

// The interface as the frame sees it: what is open, the fade, the matrix.
struct FakeInterface : WorldFrameHooks {
    bool bFade = false;
    bool bSoft = false;
    int iMatrix = 0;
    int iPeriod = 0;
    bool bIsFadeActive() override { return bFade; }
    bool bSoftPause() override { return bSoft; }
    int iMatrixFrames() override { return iMatrix; }
    void vSetMatrixFrames(int frames) override { iMatrix = frames; }
    int iMatrixPeriod() override { return iPeriod; }
};

struct FakeGame : WorldGameState {
    bool bNetwork = false;
    int iCampaign = 0;
    bool bNetworkGame() override { return bNetwork; }
    int iCampaignKind() override { return iCampaign; }
};

// The steps of one tick in their order, for a tick of the given kind.
struct TickShape {
    bool paused = false;
    bool fast = false;
    bool network = false;
    bool last = true;
    bool counted = true;
    bool thinking = true;  // the bodies' AI slot and AI run (not in a frozen world)
};

Trace TickSteps(const TickShape& t) {
    Trace s = {"vFlushDestroyedObjects", "vSpreadAuraBonuses"};
    if (t.fast) {
        s.push_back("vSortBodies");
        if (!t.paused) s.push_back("vUpdMotionSorted");
    } else if (!t.paused) {
        s.push_back("vUpdPassA");
    }
    s.push_back("iStep");
    if (t.last) s.push_back("vUpdateWorld");
    s.push_back("vWorldHook2");
    if (t.fast)
        s.push_back("vUpdAliasesSection");
    else if (t.paused)
        for (const char* kind : {"34", "32", "40", "38", "36", "42", "9", "1", "4", "3", "28", "29"})
            s.push_back(std::string("vForEachUpdAliases ") + kind);  // one pass per alias kind, in this order
    else
        s.push_back("vUpdAliasesOthers");
    if (!t.paused) s.push_back(t.fast ? "vUpdMotionOthers" : "vUpdPassB");
    if (t.fast)
        s.push_back("vPurge");
    else if (!t.paused)
        s.push_back("vUpdAliasesRange");
    for (const char* step : {"vUpdateBodyServers", "vTrimItemServers", "vAnimateHighlightRings", "UpdBoosters",
                             "UpdMechEffects", "UpdMissileSparks", "UpdFades", "TickSmokeTrails"})
        s.push_back(step);
    if (!(t.network && t.paused))
        for (const char* step : {"vUpdateSensors", "vUpdateDetection", "vAdjustMissions", "vAITick",
                                 "vBalanceSupportUnits"})
            s.push_back(step);
    if (!t.paused && t.thinking)
        for (const char* step : {"vUpdAI", "vUpdateAI"}) s.push_back(step);
    if (t.counted) s.push_back("count");
    s.push_back("vTrim");
    return s;
}

// One update of n ticks of one shape (the last flagged on the last).
Trace UpdateSteps(int n, TickShape t) {
    Trace s = {"start"};
    for (int i = 0; i < n; ++i) {
        t.last = i == n - 1;
        const Trace tick = TickSteps(t);
        s.insert(s.end(), tick.begin(), tick.end());
    }
    s.insert(s.end(), {"vWorldHook", "vUpdateMovieScripterWindow"});
    return s;
}

// The frame's look at the world after its ticks: what the viewer sees,
// the body markers, the sun occlusion and the sound. Without a device the
// frame draws nothing after them.
const Trace kViewSteps = {"vChkBodiesVisibility", "vUpdateBodyMarkers", "vUpdateSunOcclusion", "Audio_vUpdate"};

Trace FrameWithoutTicks() {
    Trace s = {"frame"};
    s.insert(s.end(), kViewSteps.begin(), kViewSteps.end());
    return s;
}

int CountOf(const Trace& trace, const std::string& step) {
    int n = 0;
    for (const std::string& s : trace) n += s == step;
    return n;
}

// The settings the tick reads, kept and put back around each test.
struct TickSettings {
    int pause, editorPause, limit, fast, collisions, aliases, fog, triggers, editMode, autosave;
    std::string scenario, saveFolder;
    static TickSettings Take() {
        const Settings& g = g_Settings;
        return {g.bPause,
                g.bScenarioEditorPause,
                g.Debug.updates_per_sec_limit,
                g.Debug.fast_update_list,
                g.Debug.flag_collisions,
                g.Debug.aliases,
                g.Bodies.new_fogowar,
                g.Scenario.flag_triggers,
                g.Scenario.flag_scenario_edit_mode,
                g.Scenario.autosave,
                g.Scenario.current_scenario_path,
                g.save_game_directory};
    }
    void vPut() const {
        Settings& g = g_Settings;
        g.bPause = pause;
        g.bScenarioEditorPause = editorPause;
        g.Debug.updates_per_sec_limit = limit;
        g.Debug.fast_update_list = fast;
        g.Debug.flag_collisions = collisions;
        g.Debug.aliases = aliases;
        g.Bodies.new_fogowar = fog;
        g.Scenario.flag_triggers = triggers;
        g.Scenario.flag_scenario_edit_mode = editMode;
        g.Scenario.autosave = autosave;
        std::snprintf(g.Scenario.current_scenario_path, sizeof g.Scenario.current_scenario_path, "%s",
                      scenario.c_str());
        std::snprintf(g.save_game_directory, sizeof g.save_game_directory, "%s", saveFolder.c_str());
    }
};

class WorldTickOrder : public ::testing::Test {
protected:
    FakeInterface ui;
    FakeGame game;
    qel::Installed<WorldFrameHooks>::Scope uiScope{&ui};
    qel::Installed<WorldGameState>::Scope gameScope{&game};
    Trace trace;
    TickSettings saved = TickSettings::Take();
    int savedPlayers = iNumPlayers;
    int savedCounter = UpdateCounter;
    int32_t savedWorldPause = g_iWorldPause;
    WorldStandinLog savedLog = g_WorldStandinLog;

    void SetUp() override {
        g_pWorldTickTrace = &trace;
        iNumPlayers = 0;
        UpdateCounter = 0;
        iGameSpeed = 2;
        iSpeedFrameCount = 0;
        dwNextFrameTime = 0;
        bWorldFrozen = 0;
        g_Settings.bPause = 0;
        g_Settings.bScenarioEditorPause = 0;
        g_Settings.Debug.updates_per_sec_limit = 0;
        g_Settings.Debug.fast_update_list = 0;
        g_Settings.Debug.flag_collisions = 0;
        g_Settings.Debug.aliases = 1;
        g_Settings.Bodies.new_fogowar = 0;
        g_Settings.Scenario.flag_triggers = 0;
        g_Settings.Scenario.flag_scenario_edit_mode = 0;
        g_Settings.Scenario.autosave = 0;
        World_vSetRunning(true);
    }
    void TearDown() override {
        g_pWorldTickTrace = nullptr;
        g_pfnWorldClock = savedClock;
        g_pfnWorldTriggerStep = savedTriggerStep;
        World_vSetRunning(false);
        saved.vPut();
        iNumPlayers = savedPlayers;
        UpdateCounter = savedCounter;
        g_iBodyUpdateTick = savedCounter;
        g_iWorldPause = savedWorldPause;
        g_WorldStandinLog = savedLog;
        iGameSpeed = 2;
        iSpeedFrameCount = 0;
        dwNextFrameTime = 0;
        bWorldFrozen = 0;
    }

    // Runs frames and answers the ticks run and the ticks counted.
    void vFrames(int frames, int& ticks, int& counted) {
        trace.clear();
        const int before = UpdateCounter;
        for (int i = 0; i < frames; ++i) vWorldFrame();
        ticks = CountOf(trace, "vFlushDestroyedObjects");
        counted = UpdateCounter - before;
    }

private:
    WorldClockFn savedClock = g_pfnWorldClock;
    WorldTriggerStepFn savedTriggerStep = g_pfnWorldTriggerStep;
};

// One frame of a single-player game: the nav points, one update of the
// frame's ticks in the fixed order, then the view of the world.
TEST_F(WorldTickOrder, AFrameRunsTheTicksOfOneUpdateInTheFixedOrder) {
    iGameSpeed = 3;  // two ticks
    vWorldFrame();
    Trace expected = {"frame", "vUpdateNavPoints"};
    const Trace update = UpdateSteps(2, TickShape{});
    expected.insert(expected.end(), update.begin(), update.end());
    expected.insert(expected.end(), kViewSteps.begin(), kViewSteps.end());
    EXPECT_EQ(trace, expected);
    EXPECT_EQ(UpdateCounter, 2);
    EXPECT_EQ(g_iBodyUpdateTick, 2);
}

// The ticks of one update in each mode: the steps, in their order, that a
// mode runs and leaves out.
TEST_F(WorldTickOrder, TheTickStepsOfEveryMode) {
    struct Case {
        const char* name;
        int pause;
        bool fast, network, collisions, fog;
        int ticks;  // asked
        TickShape shape;
        int run;  // ticks run
    };
    const Case cases[] = {
        {"normal", 0, false, false, false, false, 3, TickShape{}, 3},
        {"paused", 1, false, false, false, false, 3, TickShape{true, false, false, true, false}, 1},
        {"fast list", 0, true, false, false, false, 2, TickShape{false, true, false, true, true}, 2},
        {"fast list paused", 1, true, false, false, false, 2, TickShape{true, true, false, true, false}, 1},
        {"network", 0, false, true, false, false, 1, TickShape{false, false, true, true, true}, 1},
        {"network paused", 1, false, true, false, false, 1, TickShape{true, false, true, true, false}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_Settings.bPause = c.pause;
        g_Settings.Debug.fast_update_list = c.fast;
        game.bNetwork = c.network;
        trace.clear();
        EXPECT_TRUE(vWorldUpdate(c.ticks));
        EXPECT_EQ(trace, UpdateSteps(c.run, c.shape));
    }
}

// Whole frames of the pauses the frame itself sets: the escape menu's soft
// pause (one tick that moves nothing and counts nothing), the matrix pause
// of period 0 (one tick that moves nothing but counts) and of period 3 (every
// third frame runs normally without counting), and the editor's frozen world
// (the ticks of the speed, moving, counted, without the bodies' AI).
TEST_F(WorldTickOrder, TheFramesOfEveryPauseRunTheirStepsInTheFixedOrder) {
    const TickShape still{true, false, false, true, false};
    const TickShape matrixStep{true, false, false, true, true};
    const TickShape uncounted{false, false, false, true, false};
    const TickShape frozen{false, false, false, true, true, false};
    struct Frame {
        int ticks;
        TickShape shape;
    };
    struct Case {
        const char* name;
        int speed;
        bool soft, frozen;
        int matrix, period;
        std::vector<Frame> frames;
    };
    const Case cases[] = {
        {"escape menu open", 5, true, false, 0, 0, {{1, still}, {1, still}}},
        {"matrix period 0", 2, false, false, 10, 0, {{1, matrixStep}, {1, matrixStep}, {1, matrixStep}}},
        {"matrix period 3", 2, false, false, 10, 3, {{1, matrixStep}, {1, matrixStep}, {1, uncounted}}},
        {"frozen editor world", 3, false, true, 0, 0, {{2, frozen}, {2, frozen}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        iGameSpeed = c.speed;
        iSpeedFrameCount = 0;
        ui.bSoft = c.soft;
        bWorldFrozen = c.frozen;
        ui.iMatrix = c.matrix;
        ui.iPeriod = c.period;
        trace.clear();
        Trace expected;
        for (const Frame& f : c.frames) {
            vWorldFrame();
            expected.insert(expected.end(), {"frame", "vUpdateNavPoints"});
            const Trace update = UpdateSteps(f.ticks, f.shape);
            expected.insert(expected.end(), update.begin(), update.end());
            expected.insert(expected.end(), kViewSteps.begin(), kViewSteps.end());
        }
        EXPECT_EQ(trace, expected);
    }
}

// The switches that add or swap a step: collisions after the flush, the grid
// fog of war for the pairwise detection, the aliases off.
TEST_F(WorldTickOrder, SwitchesAddOrSwapTheirSteps) {
    g_Settings.Debug.flag_collisions = 1;
    g_Settings.Bodies.new_fogowar = 1;
    g_Settings.Debug.aliases = 0;
    vWorldUpdate(1);
    EXPECT_EQ(trace[1], "vFlushDestroyedObjects");
    EXPECT_EQ(trace[2], "vUpdateCollisions");
    EXPECT_EQ(CountOf(trace, "cssFogOfWar::vUpdate"), 1);
    EXPECT_EQ(CountOf(trace, "vUpdateDetection"), 0);
    EXPECT_EQ(CountOf(trace, "vUpdAliasesOthers") + CountOf(trace, "vUpdAliasesRange"), 0);
    // Every update starts its statistics of mission updates afresh, and
    // every tick its collision counters.
    g_BehaviourTallies.iMissionUpdates = 7;
    World_rCollisions().iContactCount = 5;
    vWorldUpdate(1);
    EXPECT_EQ(g_BehaviourTallies.iMissionUpdates, 0);
    EXPECT_EQ(World_rCollisions().iContactCount, 0);
}

// Frames over every speed and pause: the ticks run, the ticks counted, and
// the frame counter of speeds 0 and 1 and of the matrix period.
TEST_F(WorldTickOrder, TicksAndCountedTicksPerFrame) {
    struct Case {
        const char* name;
        int speed;
        int pause;
        bool soft, frozen;
        int matrix, period;
        int ticks, counted, speedFrames, matrixLeft;
    };
    constexpr int kFrames = 8;
    const Case cases[] = {
        {"speed 0", 0, 0, false, false, 0, 0, 8, 2, 8, 0},
        {"speed 1", 1, 0, false, false, 0, 0, 8, 4, 8, 0},
        {"speed 2", 2, 0, false, false, 0, 0, 8, 8, 0, 0},
        {"speed 3", 3, 0, false, false, 0, 0, 16, 16, 0, 0},
        {"speed 4", 4, 0, false, false, 0, 0, 32, 32, 0, 0},
        {"speed 5", 5, 0, false, false, 0, 0, 64, 64, 0, 0},
        {"speed 6", 6, 0, false, false, 0, 0, 24, 24, 0, 0},
        {"paused at speed 6", 6, 1, false, false, 0, 0, 8, 0, 0, 0},
        {"escape menu open", 5, 0, true, false, 0, 0, 8, 0, 0, 0},
        {"matrix period 0", 2, 0, false, false, 10, 0, 8, 8, 0, 2},
        {"matrix period 3", 2, 0, false, false, 10, 3, 8, 6, 8, 4},
        {"frozen editor world", 3, 0, false, true, 0, 0, 16, 16, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        iGameSpeed = c.speed;
        iSpeedFrameCount = 0;
        g_Settings.bPause = c.pause;
        ui.bSoft = c.soft;
        bWorldFrozen = c.frozen;
        ui.iMatrix = c.matrix;
        ui.iPeriod = c.period;
        int ticks = 0, counted = 0;
        vFrames(kFrames, ticks, counted);
        EXPECT_EQ(ticks, c.ticks);
        EXPECT_EQ(counted, c.counted);
        EXPECT_EQ(iSpeedFrameCount, c.speedFrames);
        EXPECT_EQ(ui.iMatrix, c.matrixLeft);
        // The soft pause and the matrix step last one frame; the player's stays.
        EXPECT_EQ(g_Settings.bPause, c.pause);
    }
}

// Speed 0 moves the world in the frames whose counter is a multiple of 4:
// the other frames run one soft-paused tick that moves no body.
TEST_F(WorldTickOrder, SpeedZeroMovesTheWorldInOneFrameOfFour) {
    iGameSpeed = 0;
    std::vector<int> moved;
    for (int frame = 1; frame <= 8; ++frame) {
        trace.clear();
        vWorldFrame();
        if (CountOf(trace, "vUpdPassA") == 1) moved.push_back(frame);
        EXPECT_EQ(CountOf(trace, "vForEachUpdAliases 34"), CountOf(trace, "vUpdPassA") == 1 ? 0 : 1) << frame;
    }
    EXPECT_EQ(moved, (std::vector<int>{4, 8}));
    EXPECT_EQ(UpdateCounter, 2);
}

// A matrix pause with period 0: every tick counts but nothing moves; the
// last step lifts the pause.
TEST_F(WorldTickOrder, MatrixStepsCountWithoutMotion) {
    ui.iMatrix = 3;
    int ticks = 0, counted = 0;
    vFrames(3, ticks, counted);
    EXPECT_EQ(counted, 3);
    EXPECT_EQ(CountOf(trace, "vUpdPassA"), 0);
    EXPECT_EQ(ui.iMatrix, 0);
    vFrames(1, ticks, counted);
    EXPECT_EQ(CountOf(trace, "vUpdPassA"), 1);
}

// A scenario's PAUSE holds the whole world, not only its triggers: the ships
// stand (the bodies' pause bit is set) and no tick counts until UNPAUSE of
// the viewing player's trigger lifts it.
TEST_F(WorldTickOrder, AScriptedPauseHoldsTheWorldUntilTheViewersUnpause) {
    g_Settings.Scenario.flag_triggers = 1;
    g_pfnWorldTriggerStep = [] { return 0; };
    const int savedViewer = iViewingPlayer;
    iViewingPlayer = 0;
    const int everyone[8] = {1, 1};
    const int other[8] = {0, 1};
    cssPauseAction pause;
    cssUnPauseAction unpause;
    EXPECT_TRUE(pause.bExecute(everyone));
    EXPECT_EQ(g_Settings.bPause, kPausePlayer);
    int ticks = 0, counted = 0;
    vFrames(2, ticks, counted);
    EXPECT_EQ(counted, 0);
    EXPECT_EQ(CountOf(trace, "vUpdPassA"), 0);
    EXPECT_EQ(CountOf(trace, "vUpdPassB"), 0);
    EXPECT_EQ(CountOf(trace, "iRunTriggers"), 0);
    EXPECT_EQ(g_iWorldPause & 1, 1);
    EXPECT_TRUE(unpause.bExecute(other));
    vFrames(1, ticks, counted);
    EXPECT_EQ(counted, 0);
    EXPECT_TRUE(unpause.bExecute(everyone));
    EXPECT_EQ(g_Settings.bPause, 0);
    vFrames(1, ticks, counted);
    EXPECT_EQ(counted, 1);
    EXPECT_EQ(CountOf(trace, "vUpdPassA"), 1);
    EXPECT_EQ(CountOf(trace, "iRunTriggers"), 1);
    EXPECT_EQ(g_iWorldPause & 1, 0);
    iViewingPlayer = savedViewer;
}

// A network game's frame runs no tick (its layer runs them); between worlds
// no frame runs one.
TEST_F(WorldTickOrder, NetworkFramesAndFramesBetweenWorldsRunNoTick) {
    game.bNetwork = true;
    vWorldFrame();
    EXPECT_EQ(trace, FrameWithoutTicks());
    game.bNetwork = false;
    World_vSetRunning(false);
    trace.clear();
    vWorldFrame();
    EXPECT_EQ(trace, FrameWithoutTicks());
    EXPECT_EQ(UpdateCounter, 0);
}

// The profiler's "Update" runs once a frame, around the ticks and the view
// that follows them, whether the frame runs ticks or not.
TEST_F(WorldTickOrder, AFrameOpensTheUpdateSectionOnce) {
    constexpr int kUpdateSection = 13;
    const unsigned char profiling = std::exchange(bProfilerOn, 1);
    for (const bool network : {false, true}) {
        game.bNetwork = network;
        Profiler_Start();
        vWorldFrame();
        const ProfilerSection* update = Profiler_pGetSection(kUpdateSection);
        ASSERT_NE(update, nullptr);
        EXPECT_STREQ(update->acName, "Update");
        EXPECT_EQ(update->iCount, 1) << "network " << network;
        EXPECT_EQ(update->bActive, 0) << "network " << network;
    }
    game.bNetwork = false;
    bProfilerOn = profiling;
}

// The triggers' answers: 2 and 3 start the ticks again from the first (the
// world may be a new one), 4 ends the update at once; a loop that never ends
// is stopped.
TEST_F(WorldTickOrder, TriggerResultsRestartOrEndTheUpdate) {
    g_Settings.Scenario.flag_triggers = 1;
    static std::vector<int> answers;
    g_pfnWorldTriggerStep = [] {
        if (answers.empty()) return 0;
        const int result = answers.front();
        answers.erase(answers.begin());
        return result;
    };
    struct Case {
        const char* name;
        std::vector<int> answers;
        int starts, ticks, counted;
        bool hooked;
    };
    const Case cases[] = {
        {"go on", {0, 0, 0}, 1, 3, 3, true},
        {"replaced on tick 2", {0, 2}, 2, 5, 4, true},
        {"campaign goes on", {3}, 2, 4, 3, true},
        {"campaign over on tick 2", {0, 4}, 1, 2, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        answers = c.answers;
        trace.clear();
        const int before = UpdateCounter;
        EXPECT_TRUE(vWorldUpdate(3));
        EXPECT_EQ(CountOf(trace, "start"), c.starts);
        EXPECT_EQ(CountOf(trace, "vFlushDestroyedObjects"), c.ticks);
        EXPECT_EQ(UpdateCounter - before, c.counted);
        EXPECT_EQ(CountOf(trace, "vWorldHook"), c.hooked ? 1 : 0);
        // Triggers run after the collisions, before the auras.
        EXPECT_EQ(trace[2], "iRunTriggers");
    }
    // Triggers never run in a paused, frozen or edited world.
    for (int mode = 0; mode < 3; ++mode) {
        g_Settings.bPause = mode == 0;
        bWorldFrozen = mode == 1;
        g_Settings.Scenario.flag_scenario_edit_mode = mode == 2;
        trace.clear();
        vWorldUpdate(1);
        EXPECT_EQ(CountOf(trace, "iRunTriggers"), 0) << mode;
    }
    g_Settings.bPause = 0;
    bWorldFrozen = 0;
    g_Settings.Scenario.flag_scenario_edit_mode = 0;
    g_pfnWorldTriggerStep = [] { return 2; };
    trace.clear();
    EXPECT_TRUE(vWorldUpdate(2));
    EXPECT_EQ(CountOf(trace, "start"), kMaxTickRestarts + 1);
    EXPECT_EQ(CountOf(trace, "vWorldHook"), 0);
}

// The frame-rate lock waits on the clock until the next frame is due: 40
// frames a second start at least 25 ms apart; no lock reads no clock, and
// neither does a paused game.
TEST_F(WorldTickOrder, TheFrameRateLockSpacesFrames) {
    static uint32_t now = 0;
    static int reads = 0;
    g_pfnWorldClock = [] {
        ++reads;
        return now++;
    };
    now = 1000;
    reads = 0;
    vWorldFrame();
    EXPECT_EQ(reads, 0);
    g_Settings.bPause = 1;
    g_Settings.Debug.updates_per_sec_limit = 40;
    vWorldFrame();
    EXPECT_EQ(reads, 0);
    g_Settings.bPause = 0;
    std::vector<uint32_t> starts;
    for (int i = 0; i < 4; ++i) {
        vWorldFrame();
        starts.push_back(dwNextFrameTime - 25);
    }
    for (size_t i = 1; i < starts.size(); ++i) EXPECT_GE(starts[i] - starts[i - 1], 25u) << i;
    EXPECT_LT(starts.back() - starts.front(), 3u * 25u + 10u);
    // The millisecond clock wraps every 49.7 days. A frame due just after
    // the wrap is waited for across it; a frame due just before it, with the
    // clock already past the wrap, is not waited for until the clock comes
    // round again (the clock here stops at its top after 1,000 reads, so
    // that the old wait ends).
    g_pfnWorldClock = [] {
        ++reads;
        return reads > 1000 ? 0xFFFFFFFFu : now++;
    };
    now = 0xFFFFFFF0u;
    dwNextFrameTime = 5;
    reads = 0;
    vWorldFrame();
    EXPECT_GE(now, 5u);
    EXPECT_LT(now, 100u);
    now = 3;
    dwNextFrameTime = 0xFFFFFFFAu;
    reads = 0;
    vWorldFrame();
    EXPECT_LT(reads, 100);
}

// The autosave: every period of counted ticks, named by its number and the
// scenario's file name, into the save-game folder; never in the editor, the
// tutorial, a network game, without a scenario or during a fade.
TEST_F(WorldTickOrder, TheAutosaveNameAndConditions) {
    EXPECT_EQ(World_sAutosaveName("saves", 2, "c:\\games\\maps\\alpha.scn"), "saves\\autosave_2_alpha.bin");
    EXPECT_EQ(World_sAutosaveName("saves", 1, "beta"), "saves\\autosave_1_beta.bin");
    EXPECT_EQ(World_sAutosaveName("saves", 4, "maps/delta.scn"), "saves\\autosave_4_delta.bin");
    g_Settings.Scenario.autosave = 2;
    std::snprintf(g_Settings.save_game_directory, sizeof g_Settings.save_game_directory, "%s", "saves");
    std::snprintf(g_Settings.Scenario.current_scenario_path, sizeof g_Settings.Scenario.current_scenario_path, "%s",
                  "data\\scenarios\\alpha.scn");
    g_WorldStandinLog.iSaveCalls = 0;
    vWorldUpdate(5);
    EXPECT_EQ(g_WorldStandinLog.iSaveCalls, 2);
    EXPECT_EQ(g_WorldStandinLog.lastSaveName, "saves\\autosave_2_alpha.bin");

    struct Case {
        const char* name;
        int editMode, campaign;
        bool network, fade;
        const char* path;
    };
    const Case cases[] = {
        {"editor", 1, 0, false, false, "alpha.scn"},  {"tutorial", 0, kCampaignTutorial, false, false, "alpha.scn"},
        {"network", 0, 0, true, false, "alpha.scn"},  {"no scenario", 0, 0, false, false, ""},
        {"fade", 0, 0, false, true, "alpha.scn"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_Settings.Scenario.flag_scenario_edit_mode = c.editMode;
        game.iCampaign = c.campaign;
        game.bNetwork = c.network;
        ui.bFade = c.fade;
        std::snprintf(g_Settings.Scenario.current_scenario_path, sizeof g_Settings.Scenario.current_scenario_path,
                      "%s", c.path);
        g_WorldStandinLog.iSaveCalls = 0;
        UpdateCounter = 0;
        vWorldUpdate(4);
        EXPECT_EQ(UpdateCounter, 4);
        EXPECT_EQ(g_WorldStandinLog.iSaveCalls, 0);
    }
}

// ReplaceExtension changes only the file name's extension: a dot in a folder
// is no extension, and a name without one gets it appended.
TEST(WorldReplaceExtension, OnlyTheFileNamesExtensionChanges) {
    struct Case {
        const char* path;
        const char* extension;
        const char* expected;
    };
    const Case cases[] = {
        {"saves\\autosave_2_alpha.scn", ".bin", "saves\\autosave_2_alpha.bin"},
        {"saves\\autosave_1_beta", ".bin", "saves\\autosave_1_beta.bin"},
        {"my.saves\\autosave_1_beta", ".bin", "my.saves\\autosave_1_beta.bin"},
        {"a/b.c/d", ".rce", "a/b.c/d.rce"},
        {"two.dots.scn", ".ini", "two.dots.ini"},
        {"name.", ".txt", "name.txt"},
        {"", ".bin", ".bin"},
    };
    for (const Case& c : cases) EXPECT_EQ(ReplaceExtension(c.path, c.extension), c.expected) << c.path;
    // The autosave keeps the scenario folder's dots out of its name.
    EXPECT_EQ(World_sAutosaveName("my.saves", 3, "maps.v2\\gamma"), "my.saves\\autosave_3_gamma.bin");
}

// The world frozen by the editor is one flag: the runner's and editor's
// switch in the settings and the body list's bWorldFrozen read and write
// the same value, and either closes the trigger step.
TEST_F(WorldTickOrder, TheEditorsPauseIsTheFrozenWorld) {
    g_Settings.Scenario.flag_triggers = 1;
    int runs = 0;
    static int* s_pRuns = nullptr;
    s_pRuns = &runs;
    g_pfnWorldTriggerStep = [] {
        ++*s_pRuns;
        return 0;
    };
    g_Settings.bScenarioEditorPause = 1;
    EXPECT_EQ(bWorldFrozen, 1);
    vWorldUpdate(1);
    EXPECT_EQ(runs, 0);
    bWorldFrozen = 0;
    EXPECT_EQ(g_Settings.bScenarioEditorPause, 0);
    vWorldUpdate(1);
    EXPECT_EQ(runs, 1);
    bWorldFrozen = 1;
    EXPECT_EQ(g_Settings.bScenarioEditorPause, 1);
    vWorldUpdate(1);
    EXPECT_EQ(runs, 1);
    s_pRuns = nullptr;
}

// The editor's own window is kept maximised or minimised: once the world has
// ticked, a window at another size is minimised before the ticks run.
TEST_F(WorldTickOrder, TheEditorsWindowIsMaximisedOrMinimised) {
    struct Window : WorldEditorWindow {
        bool bOwn = true, bMax = false;
        int iMinimised = 0;
        bool bOwnWindow() override { return bOwn; }
        bool bMaximised() override { return bMax; }
        void vMinimise() override { ++iMinimised; }
    } window;
    qel::Installed<WorldEditorWindow>::Scope scope{&window};
    struct Case {
        const char* name;
        int editMode;
        bool own, maximised;
        int counter;
        int minimised;
    };
    const Case cases[] = {
        {"editor window at another size", 1, true, false, 5, 1},
        {"maximised", 1, true, true, 5, 0},
        {"before the first tick", 1, true, false, 0, 0},
        {"full screen editor", 1, false, false, 5, 0},
        {"not editing", 0, true, false, 5, 0},
    };
    for (const Case& c : cases) {
        g_Settings.Scenario.flag_scenario_edit_mode = c.editMode;
        window.bOwn = c.own;
        window.bMax = c.maximised;
        window.iMinimised = 0;
        UpdateCounter = c.counter;
        trace.clear();
        vWorldUpdate(1);
        EXPECT_EQ(window.iMinimised, c.minimised) << c.name;
        EXPECT_EQ(CountOf(trace, "vMinimiseEditorWindow"), c.minimised) << c.name;
        if (c.minimised) {
            EXPECT_EQ(trace.front(), "vMinimiseEditorWindow") << c.name;
        }
    }
}

}  // namespace

namespace {

float fBits(uint32_t bits) {
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

uint32_t uFloatBits(float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

}  // namespace

// The scan after a load: the infinities and the two default NaN patterns in
// a body's motion fields become 0 and are reported; other NaN patterns and
// ordinary numbers stay as they are.
TEST(WorldRepairNumbers, InfinitiesAndDefaultNaNsBecomeZero) {
    auto* body = new cssBodyTransform(-1, 1);
    auto* group = new cssFormation(0, FORMATION_NONE, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1), {}, 0);
    EXPECT_FALSE(World_bRepairInvalidNumbers(*body));
    struct Case {
        const char* field;
        float* value;
        uint32_t bits;
        bool repaired;
    };
    const Case cases[] = {
        {"mass", &body->fMass, 0x7f800000u, true},
        {"radius", &body->rRadius.y, 0x7fc00000u, true},
        {"speed", &body->rTranslationSpeed.z, 0xff800000u, true},
        {"rotation matrix", &body->RotationMatrix.m[1][2], 0xffc00000u, true},
        {"scale increment", &body->rScaleInc.x, 0x7f800000u, true},
        {"collision", &body->fStrongestDist2, 0xffc00000u, true},
        {"world matrix", &body->WorldMatrix.m[3][0], 0x7fc00000u, true},
        {"other NaN", &body->rPositionOld.x, 0x7fc00001u, false},
        {"large number", &body->fTrnInc, 0x7f7fffffu, false},
        {"formation", &group->fFormRadiusMax, 0xff800000u, true},
    };
    for (const Case& c : cases) *c.value = fBits(c.bits);
    EXPECT_TRUE(bRepairInvalidNumbers());
    for (const Case& c : cases) EXPECT_EQ(uFloatBits(*c.value), c.repaired ? 0u : c.bits) << c.field;
    EXPECT_FALSE(World_bRepairInvalidNumbers(*body));
    EXPECT_FALSE(World_bRepairInvalidNumbers(*group));
    body->bDestroy(true);
    group->bDestroy(true);
    vFlushDestroyedObjects();
}

// Every flush starts the collision counters from zero, wherever it runs.
TEST(WorldFlush, TheFlushZeroesTheCollisionCounters) {
    cssCollisionManager& collisions = World_rCollisions();
    collisions.iEntryCount = 3;
    collisions.iContactCount = 5;
    collisions.iProximityCount = 7;
    vFlushDestroyedObjects();
    EXPECT_EQ(collisions.iEntryCount, 0);
    EXPECT_EQ(collisions.iContactCount, 0);
    EXPECT_EQ(collisions.iProximityCount, 0);
}
