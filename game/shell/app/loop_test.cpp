// The main loop's clock and the frame's timing on the injectable clock.
#include <gtest/gtest.h>

#include "game/network/net.h"
#include "game/shell/app/qel.h"
#include "game/shell/config/runstate.h"
#include "game/shell/config/settings.h"
#include "game/shell/device/framewrk.h"
#include "game/world/world.h"
#include "platform/time/time.h"

#include <cstdio>
#include <memory>
#include <string>

namespace {

// A fake clock, a framework that was never started (so a frame draws
// nothing) and the settings and counters the loop reads, all put back after.
class LoopTest : public ::testing::Test {
protected:
    void SetUp() override {
        qel::Installed<qel::time::Clock>::install(&clock);
        clock.now = 100000;
        saved = Saved{g_Settings.Debug.num_test_frames, g_Settings.Debug.flag_fps, g_Settings.Debug.flag_infobar,
                      g_Settings.bPause, g_Settings.bScenarioEditorPause, g_Settings.RunInBackground,
                      g_Settings.flag_save_interval, g_Settings.Bodies.frame_rate_locked,
                      g_Settings.last_game_directory};
        savedFramework = g_pDXFramework;
        framework = std::make_unique<cssDXFramework>(nullptr);
        g_pDXFramework = framework.get();
        g_Settings.Debug.num_test_frames = -1;  // never closes the window here
        g_Settings.Debug.flag_fps = 0;
        g_Settings.Debug.flag_infobar = 0;
        g_Settings.bPause = 0;
        g_Settings.bScenarioEditorPause = 0;
        g_Settings.RunInBackground = 0;
        g_Settings.flag_save_interval = 0;
        g_Settings.Bodies.frame_rate_locked = 24;
        NetGameState = NetGameStateRecord{};
        GameClockMs = 0;
        GameClockLastTick = timeGetTime();
        LoopFrameCount = 0;
        SceneFrameCount = 0;
        TimeFactor = 1.0f;
        MeasuredFrameRate = 24.0f;
        LastGameSaveIndex = 1;
        LastGameSaveClock = 0;
        g_WorldStandinLog = WorldStandinLog{};
        g_iWorldFrames = 0;
    }
    void TearDown() override {
        g_pDXFramework = savedFramework;
        g_Settings.Debug.num_test_frames = saved.testFrames;
        g_Settings.Debug.flag_fps = saved.fps;
        g_Settings.Debug.flag_infobar = saved.infobar;
        g_Settings.bPause = saved.pause;
        g_Settings.bScenarioEditorPause = saved.editorPause;
        g_Settings.RunInBackground = saved.background;
        g_Settings.flag_save_interval = saved.saveInterval;
        g_Settings.Bodies.frame_rate_locked = saved.locked;
        std::snprintf(g_Settings.last_game_directory, sizeof g_Settings.last_game_directory, "%s",
                      saved.lastGameDirectory.c_str());
        NetGameState = NetGameStateRecord{};
        qel::Installed<qel::time::Clock>::install(nullptr);
    }
    // One pass after `ms` milliseconds.
    void pass(uint32_t ms) {
        clock.advance(ms);
        App_vGamePass();
    }
    void activate(bool on) { framework->m_bActive = on ? 1 : 0; }

    qel::time::FakeClock clock;
    struct Saved {
        int testFrames, fps, infobar, pause, editorPause, background, saveInterval, locked;
        std::string lastGameDirectory;
    } saved{};
    std::unique_ptr<cssDXFramework> framework;
    cssDXFramework* savedFramework = nullptr;
};

TEST_F(LoopTest, GameClockFollowsActivityBackgroundPauseAndNetwork) {
    struct Case {
        const char* what;
        bool active;
        int runInBackground;
        int pause;
        int editorPause;
        bool network;
        uint32_t clockAdvance;  // of a 40 ms pass
        int frames;             // frames of the pass
    } cases[] = {
        {"active", true, 0, 0, 0, false, 40, 1},
        {"inactive, not in the background: waits", false, 0, 0, 0, false, 0, 0},
        {"inactive, runs in the background", false, 1, 0, 0, false, 40, 1},
        {"inactive in a network game", false, 0, 0, 0, true, 40, 1},
        {"paused: frames run, the clock stands", true, 0, 1, 0, false, 0, 1},
        {"editor pause", true, 0, 0, 1, false, 0, 1},
    };
    for (const Case& c : cases) {
        activate(c.active);
        g_Settings.RunInBackground = c.runInBackground;
        g_Settings.bPause = c.pause;
        g_Settings.bScenarioEditorPause = c.editorPause;
        NetGameState.bNetworkGame = c.network ? 1 : 0;
        const uint32_t clock0 = GameClockMs;
        const int frames0 = LoopFrameCount;
        pass(40);
        EXPECT_EQ(GameClockMs - clock0, c.clockAdvance) << c.what;
        EXPECT_EQ(LoopFrameCount - frames0, c.frames) << c.what;
    }
}

TEST_F(LoopTest, SwitchingBackResumesWithoutAJumpOfTheGameClock) {
    activate(true);
    pass(40);
    EXPECT_EQ(GameClockMs, 40u);
    activate(false);
    for (int i = 0; i < 10; ++i) pass(1000);  // ten seconds in another application
    EXPECT_EQ(GameClockMs, 40u);
    activate(true);
    pass(40);
    EXPECT_EQ(GameClockMs, 80u);  // only the time since the last pass counts
}

TEST_F(LoopTest, NetworkLoadingPumpsTheNetworkOnlyAndDrawsNoFrame) {
    activate(true);
    NetGameState.bNetworkGame = 1;
    NetGameState.iState = 2;
    pass(40);
    EXPECT_EQ(LoopFrameCount, 0);
    EXPECT_EQ(g_iWorldFrames, 0);
    EXPECT_EQ(GameClockMs, 40u);  // the clock of a network game runs on
    NetGameState.iState = 0;
    pass(40);
    EXPECT_EQ(LoopFrameCount, 1);
    EXPECT_EQ(g_iWorldFrames, 1);
}

TEST_F(LoopTest, TimeFactorIsTheLockedRateOverTheMeasuredRate) {
    struct Step {
        uint32_t elapsed;
        float rate;
        float factor;
    } steps[] = {
        {0, 24.0f, 1.0f},       // first frame: only the reading is kept
        {0, 24.0f, 1.0f},       // same millisecond: the locked rate itself
        {20, 50.0f, 0.48f},     // faster than the lock
        {125, 8.0f, 3.0f},      // slower
        {1000, 1.0f, 24.0f},    // a long pause makes one large step
    };
    for (const Step& s : steps) {
        clock.advance(s.elapsed);
        App_vSceneFrame();
        EXPECT_FLOAT_EQ(MeasuredFrameRate, s.rate) << s.elapsed;
        EXPECT_FLOAT_EQ(TimeFactor, s.factor) << s.elapsed;
    }
    EXPECT_EQ(SceneFrameCount, 5);
}

TEST_F(LoopTest, UnlockedFrameRateKeepsTheFactorAndTheReading) {
    App_vSceneFrame();
    clock.advance(40);
    App_vSceneFrame();
    EXPECT_FLOAT_EQ(TimeFactor, 24.0f / 25.0f);
    g_Settings.Bodies.frame_rate_locked = 0;  // a network game
    clock.advance(10);
    App_vSceneFrame();
    EXPECT_FLOAT_EQ(TimeFactor, 24.0f / 25.0f);
    EXPECT_FLOAT_EQ(MeasuredFrameRate, 25.0f);
    // The reading was not renewed: back to the lock, the step counts from
    // the last locked frame.
    g_Settings.Bodies.frame_rate_locked = 24;
    clock.advance(10);
    App_vSceneFrame();
    EXPECT_FLOAT_EQ(MeasuredFrameRate, 50.0f);
}

TEST_F(LoopTest, LastGameSavesFollowTheIntervalUnderNewNames) {
    g_Settings.flag_save_interval = 1;
    std::snprintf(g_Settings.last_game_directory, sizeof g_Settings.last_game_directory, "%s", "saves\\last");
    App_vSceneFrame();  // starts the interval
    clock.advance(60000);
    App_vSceneFrame();
    EXPECT_EQ(g_WorldStandinLog.iSaveCalls, 0);  // 60 whole seconds do not exceed a minute
    clock.advance(1000);
    App_vSceneFrame();
    EXPECT_EQ(g_WorldStandinLog.iSaveCalls, 1);
    EXPECT_EQ(g_WorldStandinLog.lastSaveName, "saves\\last\\lastgame1_save.bin");
    clock.advance(30000);
    App_vSceneFrame();
    EXPECT_EQ(g_WorldStandinLog.iSaveCalls, 1);
    clock.advance(31000);
    App_vSceneFrame();
    EXPECT_EQ(g_WorldStandinLog.iSaveCalls, 2);  // a failed save does not stop the next one
    EXPECT_EQ(g_WorldStandinLog.lastSaveName, "saves\\last\\lastgame2_save.bin");
    g_Settings.flag_save_interval = 0;
    clock.advance(600000);
    App_vSceneFrame();
    EXPECT_EQ(g_WorldStandinLog.iSaveCalls, 2);
}

}  // namespace
