// The sample tutorial t1 played through as a player would: the generated
// trigger and text members loaded into a running world, the message box
// read and closed with "Next", the camera turned and pulled back, the build
// screen opened from its icon, up to the VICTORY that ends the exercise.
#include "tools/qeldatagen/gen_missions.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "game/foundation/qelstream.h"
#include "game/interface/interface.h"
#include "game/players/playertable.h"
#include "game/scripting/interfaceservices.h"
#include "game/scripting/scriptview.h"
#include "game/scripting/scripttext.h"
#include "game/scripting/timers.h"
#include "game/scripting/trigger.h"
#include "game/scripting/triggerblock.h"
#include "game/scripting/triggerclasses.h"
#include "game/scripting/triggerrunner.h"
#include "game/world/testing/worldharness.h"
#include "game/world/world.h"

namespace fs = std::filesystem;

namespace {

constexpr int kT1Build = 4;  // the build icon of the head-up display
constexpr int kT1StepSwitch = 0;

// The world's interface hook of every tick, on the test's own manager.
class T1Hooks : public WorldFrameHooks {
public:
    explicit T1Hooks(CUIManager& ui) : m_Ui(ui) {}
    void vWorldHook2(bool lastTick) override { m_Ui.vWorldHook2(lastTick); }
    bool bSoftPause() override { return m_Ui.bSoftPause(); }

private:
    CUIManager& m_Ui;
};

class T1Playthrough : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/qel_t1play_XXXXXX";
        dir = mkdtemp(tmpl);
        TutorialMode = 0;
        InterfaceScreensStandinLog.calls.clear();
    }
    void TearDown() override {
        g_pUIManager = nullptr;
        TutorialMode = keptTutorialMode;
        InterfaceScreensStandinLog.calls.clear();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string Read(const std::string& member) const {
        std::ifstream f(fs::path(dir) / member, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    // Ticks the world until `done` holds, at most `limit` ticks; the ticks taken.
    int iTickUntil(WorldHarness& world, const std::function<bool()>& done, int limit = 50) {
        for (int n = 1; n <= limit; ++n) {
            world.vTick();
            if (done()) return n;
        }
        return -1;
    }
    // The interface events fired so far.
    static int iEvents() {
        int n = 0;
        for (const std::string& call : InterfaceScreensStandinLog.calls) n += call == "event 3";
        return n;
    }

    std::string dir;
    int keptTutorialMode = TutorialMode;
    CUIManager ui;
    T1Hooks hooks{ui};
    qel::Installed<WorldFrameHooks>::Scope hooksScope{&hooks};
    qel::Installed<ScriptInterfaceServices>::Scope callsScope{&UI_rScriptCalls()};
    qel::Installed<ScriptViewServices>::Scope viewScope{&UI_ScriptView()};
};

TEST_F(T1Playthrough, TheTutorialIsPlayedThroughToItsVictory) {
    std::string error;
    ASSERT_TRUE(GenMissionScripts(dir, error)) << error;
    const std::string base = "campaigns/Tutorial/t1";

    WorldHarness world(2, 7);
    g_pUIManager = &ui;
    ui.m_fWorldRadius = 6000.0f;
    const D3DVECTOR lookAt(0.0f, 0.0f, 0.0f);
    ui.m_Camera.vPlace(D3DVECTOR(0.0f, 500.0f, -1200.0f), lookAt);
    world.rRunTriggers(false, 0);

    // The scenario's members, as the world's loader reads them.
    const std::string block = Read(base + ".trg");
    cssStream s(16);
    s.bOpenBuffer(0, block.data(), block.size(), STREAM_SEPARATORS);
    ASSERT_TRUE(bLoadTriggerBlock(s) && !s.bFailed()) << s.pcFailure();
    const std::string texts = Read(base + ".txt");
    std::string description, objectives, why;
    ASSERT_TRUE(bReadScenarioTextMember(texts.data(), texts.size(), description, objectives, &why)) << why;
    EXPECT_EQ(description, "Basic training: the camera and the build screen.");
    ASSERT_EQ(iCountNodes(TriggerList), 6);

    // The welcome: the tutorial mode on, the build icon and the next item
    // off, a log entry, the box with "Next".
    world.vTick();
    EXPECT_EQ(TutorialMode, 1);
    EXPECT_TRUE(ui.m_bTutorialMsgOpen);
    EXPECT_EQ(ui.m_sTutorialText, "Welcome, Commander. This exercise shows you how to look around and how to build.");
    EXPECT_TRUE(ui.m_bTutorialNext);
    EXPECT_FALSE(ui.bIsItemEnabled(kT1Build));
    EXPECT_FALSE(ui.bIsItemEnabled(5));
    EXPECT_EQ(Switch[kT1StepSwitch], 1);
    EXPECT_EQ(aprPlayers[0]->iVictoryState, 0);
    // The player reads it for a while: nothing moves on.
    for (int i = 0; i < 20; ++i) world.vTick();
    EXPECT_EQ(Switch[kT1StepSwitch], 1);
    EXPECT_EQ(iCountNodes(TriggerList), 5);

    // "Next" closes it; the close (one event) starts the camera lesson: a box
    // without "Next", the rotation counted from now, item 1 flashing.
    ASSERT_TRUE(ui.bPressTutorialNext());
    EXPECT_EQ(iEvents(), 1);
    world.vTick();
    EXPECT_EQ(Switch[kT1StepSwitch], 2);
    EXPECT_EQ(ui.m_sTutorialText, "Hold the right mouse button and drag to turn the camera around your fleet.");
    EXPECT_FALSE(ui.bPressTutorialNext()) << "the camera box hides its Next";
    EXPECT_TRUE(ui.bIsItemFlashing(1));
    EXPECT_EQ(ui.m_Camera.fRotatedX, 0.0f);

    // A small turn is not enough; the player drags on until it is.
    ui.m_Camera.vAddMouseRotation(10, 2, 1024, 768, false);
    world.vTick();
    EXPECT_EQ(Switch[kT1StepSwitch], 2);
    const int dragTicks = iTickUntil(world, [&] {
        ui.m_Camera.vAddMouseRotation(40, 6, 1024, 768, false);
        return Switch[kT1StepSwitch] == 3;
    });
    ASSERT_GT(dragTicks, 1) << "the turn asked for is more than one drag step";
    EXPECT_GE(ui.m_Camera.fRotatedX, 1.5f);
    EXPECT_GE(ui.m_Camera.fRotatedY, 0.2f);
    EXPECT_FALSE(ui.bIsItemFlashing(1));
    EXPECT_TRUE(ui.bIsItemFlashing(0));
    EXPECT_EQ(ui.m_sTutorialText, "Well turned. Now roll the mouse wheel to pull the camera back.");

    // Close by is not far enough; pulled back past half the world's radius,
    // the build lesson begins: the build icon on and flashing.
    for (int i = 0; i < 10; ++i) world.vTick();
    EXPECT_EQ(Switch[kT1StepSwitch], 3);
    ui.m_Camera.vPlace(D3DVECTOR(0.0f, 2000.0f, -3500.0f), lookAt);
    ASSERT_EQ(iTickUntil(world, [] { return Switch[kT1StepSwitch] == 4; }), 1);
    EXPECT_FALSE(ui.bIsItemFlashing(0));
    EXPECT_TRUE(ui.bIsItemEnabled(kT1Build));
    EXPECT_TRUE(ui.bIsItemFlashing(kT1Build));
    EXPECT_EQ(ui.m_sTutorialText, "The build screen lists what your base can make. Open it with the Build icon.");

    // The player opens the build screen from the icon: the script closes it
    // again, stops the flashing, turns item 5 on and offers "Next".
    for (int i = 0; i < 10; ++i) world.vTick();
    EXPECT_EQ(Switch[kT1StepSwitch], 4);
    ui.vOpenScreen(1);
    ASSERT_EQ(iTickUntil(world, [] { return Switch[kT1StepSwitch] == 5; }), 1);
    EXPECT_FALSE(ui.bScreenOpen(1));
    EXPECT_FALSE(ui.bIsItemFlashing(kT1Build));
    EXPECT_TRUE(ui.bIsItemEnabled(5));
    EXPECT_EQ(ui.m_sTutorialText, "That is all for now. Press Next to finish the exercise.");
    EXPECT_TRUE(ui.m_bTutorialNext);
    EXPECT_EQ(TutorialMode, 1);
    EXPECT_EQ(aprPlayers[0]->iVictoryState, 0);
    EXPECT_EQ(iEvents(), 1) << "no box closed since the welcome";

    // The last "Next": the tutorial mode goes off and the exercise is won.
    for (int i = 0; i < 10; ++i) world.vTick();
    ASSERT_TRUE(ui.bPressTutorialNext());
    EXPECT_EQ(iEvents(), 2);
    world.vTick();
    EXPECT_EQ(TutorialMode, 0);
    EXPECT_EQ(aprPlayers[0]->iVictoryState, 1);
    EXPECT_EQ(aprPlayers[1]->iVictoryState, -1);
    EXPECT_EQ(iGameResult, 1);
    EXPECT_FALSE(ui.m_bTutorialMsgOpen);
    EXPECT_EQ(TriggerList, nullptr) << "every step fired once and went";
    for (int i = 0; i < 10; ++i) world.vTick();
    EXPECT_EQ(aprPlayers[0]->iVictoryState, 1);
    world.vClear();
}

}  // namespace
