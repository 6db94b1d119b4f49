// The tutorial message box of the interface: "Next" closes it only once the
// flag is set and while the button is shown, the auto-close count runs in
// game updates, a new message replaces the shown one without an event, and
// each close fires interface event 3 once (the speech stops, the event is
// left for the scripts). The screens and items the scripts reach through
// the interface's answers.
#include "game/interface/interface.h"

#include <gtest/gtest.h>

#include <string>

#include "game/players/chatcommands.h"
#include "game/scripting/interfaceservices.h"
#include "game/scripting/triggerrunner.h"

namespace {

class TutorialBox : public ::testing::Test {
protected:
    CUIManager ui;
    CUIManager* pKept = g_pUIManager;
    TutorialBox() {
        g_pUIManager = &ui;
        bUIEventPending = 0;
        InterfaceScreensStandinLog = {};
    }
    ~TutorialBox() override {
        g_pUIManager = pKept;
        bUIEventPending = 0;
        InterfaceScreensStandinLog = {};
    }
    int iEvents() const {
        int n = 0;
        for (const std::string& call : InterfaceScreensStandinLog.calls) n += call == "event 3";
        return n;
    }
};

TEST_F(TutorialBox, NextClosesTheBoxOnlyWhenOfferedAndFiresOneEvent) {
    struct Case {
        int flags;
        int next;  // the "Next" flag
        bool closes;
    };
    const Case cases[] = {
        {0, 1, true}, {0, 0, false}, {TUTORIAL_BOX_NO_NEXT, 1, false}, {TUTORIAL_BOX_PAUSE, 1, true},
        {TUTORIAL_BOX_HIDDEN, 1, true},
    };
    for (const Case& c : cases) {
        InterfaceScreensStandinLog = {};
        bUIEventPending = 0;
        ui.m_bTutorialNext = 0;
        ui.vSetTutorialNext(c.next);
        ui.vShowTutorialText("Hello", 2 | 32, 400, -1, c.flags, 0);
        EXPECT_TRUE(ui.m_bTutorialMsgOpen);
        EXPECT_EQ(ui.bSoftPause(), (c.flags & TUTORIAL_BOX_PAUSE) != 0);
        EXPECT_EQ(ui.bPressTutorialNext(), c.closes) << c.flags << " " << c.next;
        EXPECT_EQ(ui.m_bTutorialMsgOpen != 0, !c.closes);
        EXPECT_EQ(bUIEventPending, c.closes ? 1 : 0);
        EXPECT_EQ(iEvents(), c.closes ? 1 : 0);
        EXPECT_FALSE(ui.bPressTutorialNext() && c.closes);  // closed once
        EXPECT_FALSE(ui.bSoftPause() && c.closes);
    }
}

TEST_F(TutorialBox, TheBoxClosesByItselfAfterItsUpdatesAndANewOneReplacesItQuietly) {
    ui.vShowTutorialText("First", 1 | 8, 300, 2, TUTORIAL_BOX_NO_NEXT, 100);
    for (int i = 0; i < 99; ++i) ui.vWorldHook2(true);
    EXPECT_TRUE(ui.m_bTutorialMsgOpen);
    EXPECT_EQ(bUIEventPending, 0);
    ui.vWorldHook2(false);
    EXPECT_FALSE(ui.m_bTutorialMsgOpen);
    EXPECT_EQ(bUIEventPending, 1);
    EXPECT_EQ(iEvents(), 1);
    for (int i = 0; i < 10; ++i) ui.vWorldHook2(true);
    EXPECT_EQ(iEvents(), 1);

    // Without a count the box stays; a new message replaces it without an event.
    bUIEventPending = 0;
    ui.vShowTutorialText("Stays", 2 | 16, 300, -1, TUTORIAL_BOX_NO_NEXT, 0);
    for (int i = 0; i < 500; ++i) ui.vWorldHook2(true);
    EXPECT_TRUE(ui.m_bTutorialMsgOpen);
    ui.vShowTutorialText("Next one", 2 | 16, 300, -1, 0, 0);
    EXPECT_EQ(ui.m_sTutorialText, "Next one");
    EXPECT_EQ(bUIEventPending, 0);
    EXPECT_EQ(iEvents(), 1);
}

TEST_F(TutorialBox, EventThreeStopsTheSpeechAndTheFadeAndIsLeftForTheScripts) {
    EXPECT_EQ(ui.iFireUIEvent(1), 0);
    EXPECT_EQ(bUIEventPending, 0);
    ui.iFireUIEvent(3);  // no fade runs
    EXPECT_EQ(bUIEventPending, 1);
    ui.vStartScreenFade(0, 0, 50, 0);
    ASSERT_TRUE(ui.bIsFadeActive());
    ui.iFireUIEvent(3);
    EXPECT_FALSE(ui.bIsFadeActive());
    const std::vector<std::string> expected = {"event 1", "event 3", "speech stop", "event 3", "speech stop",
                                               "end fade"};
    EXPECT_EQ(InterfaceScreensStandinLog.calls, expected);
}

// What the scripts and the chat commands reach through the interface's answers.
TEST_F(TutorialBox, TheScriptsReachItemsScreensAndTheMap) {
    ScriptInterfaceServices& calls = UI_rScriptCalls();
    for (int item = 0; item < kInterfaceItems; ++item) {
        EXPECT_TRUE(ui.bIsItemEnabled(item));
        EXPECT_FALSE(ui.bIsItemFlashing(item));
    }
    calls.vSetItemEnabled(kInterfaceItemResearch, false);
    calls.vSetItemFlashing(9, true);
    calls.vSetItemEnabled(16, true);
    calls.vSetItemFlashing(-1, true);
    EXPECT_FALSE(ui.bIsItemEnabled(kInterfaceItemResearch));
    EXPECT_TRUE(ui.bIsItemFlashing(9));
    EXPECT_FALSE(ui.bIsItemEnabled(16));
    EXPECT_FALSE(UI_rChatCalls().bResearchItemEnabled());
    calls.vSetItemEnabled(kInterfaceItemResearch, true);
    EXPECT_TRUE(UI_rChatCalls().bResearchItemEnabled());

    calls.vOpenScreen(SCRIPT_SCREEN_FLEET);
    EXPECT_TRUE(calls.bScreenOpen(SCRIPT_SCREEN_FLEET));
    calls.vCloseScreen(SCRIPT_SCREEN_FLEET);
    EXPECT_FALSE(calls.bScreenOpen(SCRIPT_SCREEN_FLEET));
    calls.vOpenScreen(7);
    EXPECT_FALSE(calls.bScreenOpen(7));
    calls.vSetFullMap(true);
    EXPECT_TRUE(calls.bFullMap());
    EXPECT_EQ(ui.m_bFullMap, 1);
    calls.vShowFunkyText("Hi", 0, 0, 10, 0, 0, 5, 1);
    const std::vector<std::string> expected = {"open 3", "close 3", "funky: Hi"};
    EXPECT_EQ(InterfaceScreensStandinLog.calls, expected);

    // Without a manager the answers are "closed" and nothing is kept.
    g_pUIManager = nullptr;
    EXPECT_FALSE(calls.bFullMap());
    EXPECT_EQ(calls.iMiniMapState(), 0);
    EXPECT_TRUE(UI_rChatCalls().bResearchItemEnabled());
}

}  // namespace
