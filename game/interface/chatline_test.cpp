// The chat line: layout, editing, what a submitted line does, and the chat key
// of the interface manager opening the profiler dialog.
#include "game/interface/chatline.h"

#include "game/interface/interface.h"
#include "game/network/net.h"
#include "game/players/players.h"
#include "game/shell/input/di.h"
#include "game/shell/testing/device_test_support.h"
#include "game/shell/testing/dialog_test_support.h"
#include "game/shell/device/framewrk.h"
#include "game/shell/input/keys.h"
#include "game/shell/devtools/profiler_dialog.h"
#include "game/shell/app/qel.h"
#include "game/shell/config/settings.h"
#include "platform/input/dinput.h"
#include "platform/ui/driver.h"
#include "platform/window/window.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// With no font loaded only the blank has a width: half the text height.
void typeText(CUIChatLine& line, const std::string& text) {
    // Going through unsigned char keeps characters above 127 from turning into huge values when
    // they widen to unsigned int.
    for (unsigned char c : text) line.bOnChar(c);
}

// Puts a framework of the given width in the global for the length of a scope and restores the
// earlier pointer afterwards, so each case below is laid out for its own width.
struct ScreenWidth {
    explicit ScreenWidth(int w) : fw(nullptr) {
        fw.m_dwRenderWidth = static_cast<DWORD>(w);
        saved = g_pDXFramework;
        g_pDXFramework = &fw;
    }
    ~ScreenWidth() { g_pDXFramework = saved; }
    cssDXFramework fw;
    cssDXFramework* saved;
};

TEST(ChatLine, LayoutFollowsTheScreenWidth) {
    struct Case {
        int W;
        int left, top, right, bottom, height, insetY, minW, maxW;
    };
    // The row for 640 shows the truncation: the box is 125 + 5 = 130 wide, (1024 - 130) / 2 = 447,
    // and 447 x 0.625 = 279.375 becomes 279. Its height is 18.75 cut to 18, which leaves (18 - 10)
    // / 2 = 4 above the text.
    const Case cases[] = {
        {1024, 408, 369, 616, 399, 16, 7, 200, 500},
        {1280, 477, 456, 737, 493, 20, 8, 250, 625},
        {640, 279, 234, 409, 252, 10, 4, 125, 312},
    };
    for (const Case& c : cases) {
        ScreenWidth screen(c.W);
        CUIChatLine line;
        line.vOpen();
        EXPECT_EQ(line.m_iLeft, c.left) << c.W;
        EXPECT_EQ(line.m_iTop, c.top) << c.W;
        EXPECT_EQ(line.m_iRight, c.right) << c.W;
        EXPECT_EQ(line.m_iBottom, c.bottom) << c.W;
        EXPECT_EQ(line.m_iTextHeight, c.height) << c.W;
        EXPECT_EQ(line.m_iTextInsetY, c.insetY) << c.W;
        EXPECT_EQ(line.m_iMinWidth, c.minW) << c.W;
        EXPECT_EQ(line.m_iMaxWidth, c.maxW) << c.W;
        EXPECT_EQ(line.iFieldWidth(), c.minW) << c.W;
    }
}

TEST(ChatLine, TheBoxGrowsToItsMaximumThenTheTextScrolls) {
    CUIChatLine line;  // 1024 wide: blanks are 8 pixels
    line.vOpen();
    typeText(line, std::string(40, ' '));
    // 40 blanks of 8 pixels are 320, between the minimum of 200 and the maximum of 500, so the
    // field takes the width of the text and nothing scrolls.
    EXPECT_EQ(line.iFieldWidth(), 320);
    EXPECT_EQ(line.iFirstShown(), 0);
    EXPECT_EQ(line.m_iRight - line.m_iLeft, 328);
    typeText(line, std::string(30, ' '));  // 560 pixels of text
    EXPECT_EQ(line.iFieldWidth(), 500);
    // One blank more in view would be 63 x 8 = 504 pixels, over the field's 500.
    EXPECT_EQ(line.iFirstShown(), 8);  // 62 blanks (496 pixels) stay shown
    line.bOnChar(8);
    EXPECT_EQ(std::strlen(line.pcText()), 69u);
    // 69 blanks are left and the start moved back by one, so the same 62 stay in view.
    EXPECT_EQ(line.iFirstShown(), 7);
    // The start reaches 0 after seven of these and has to stay there while the rest of the text is
    // removed.
    for (int i = 0; i < 69; ++i) line.bOnChar(8);
    EXPECT_STREQ(line.pcText(), "");
    EXPECT_EQ(line.iFirstShown(), 0);
    EXPECT_EQ(line.iFieldWidth(), 200);
    line.bOnChar(8);  // nothing left to remove
    EXPECT_STREQ(line.pcText(), "");
}

TEST(ChatLine, TakesPrintableCharactersUpTo127) {
    CUIChatLine line;
    line.vOpen();
    // Control characters such as Enter, Tab and Escape are ignored as text, as are 127 and values
    // above it.
    for (unsigned int c : {13u, 9u, 27u, 1u, 127u, 200u}) line.bOnChar(c);
    EXPECT_STREQ(line.pcText(), "");
    // The last three of the 130 characters find the line full and are dropped.
    typeText(line, std::string(130, 'x'));
    EXPECT_EQ(std::strlen(line.pcText()), 127u);
    line.vOpen();
    EXPECT_STREQ(line.pcText(), "");
}

// The manager's 2D pass draws the open chat line in game mode only: the panel
// (fill and four frame lines) and, while the blink value is 0.5 or more, the
// caret right of the text.
TEST(ChatLine, DrawnByTheManagerInGameModeWithABlinkingCaret) {
    devtest::TempFolder folder;
    devtest::Device dev(qel::gfx::BackendKind::Recording, 1024, 768);
    ASSERT_TRUE(dev.ok());
    CUIManager manager;
    manager.m_bChatLineOpen = 1;
    manager.m_ChatLine.vOpen();
    typeText(manager.m_ChatLine, "   ");  // 24 pixels
    const int savedMode = AppMode;
    struct Case {
        int mode;
        float blink;
        size_t draws;
    };
    // The blink values lie on the limit and just below it, which decides between six draws and
    // five. Five are the panel alone, so the three blanks add no draw. In mode 1 nothing is drawn
    // although the line is open.
    for (const Case& c : {Case{2, 0.5f, 6}, Case{2, 0.45f, 5}, Case{1, 1.0f, 0}}) {
        AppMode = c.mode;
        manager.m_fBlinkPhase = c.blink;
        ASSERT_EQ(dev.fw()->m_pd3dDevice->BeginScene(), D3D_OK);
        // Clearing after the scene has begun leaves only the manager's own draws in the record.
        qel::gfx::clearRecordedCalls();
        manager.vDraw();
        dev.fw()->m_pd3dDevice->EndScene();
        const auto& d = qel::gfx::recordedDraws();
        ASSERT_EQ(d.size(), c.draws) << c.mode << " " << c.blink;
        if (c.draws == 0) continue;
        EXPECT_FLOAT_EQ(d[0].tl(0).sx, 406.0f);  // the panel, 2 pixels outside the text area
        EXPECT_FLOAT_EQ(d[0].tl(3).sy, 367.0f);
        if (c.draws == 6) {
            // The left edge 408, the inset of 2 and three blanks of 8 pixels put the caret at 434.
            EXPECT_FLOAT_EQ(d[5].tl(0).sx, 408.0f + 2.0f + 24.0f);  // the caret
            // The first vertex of the caret is at its bottom: the top 369, the inset of 7 and the
            // text height of 16 give 392.
            EXPECT_FLOAT_EQ(d[5].tl(0).sy, 369.0f + 7.0f + 16.0f);
            EXPECT_EQ(d[5].tl(0).color, 0xFFFFFFFFu);
        }
    }
    AppMode = savedMode;
}

// Gives each test a game window, the network link and empty logs of what was sent and posted. The
// logs and the network state are globals, so they are cleared on the way in and again on the way
// out.
class ChatSubmit : public ::testing::Test {
protected:
    void SetUp() override {
        game = dlgtest::makeGameWindow();
        Net_vInstallLink();
        NetStandinLog = {};
        PlayersStandinLog = {};
        NetGameState = {};
    }
    void TearDown() override {
        // A test may leave the profiler dialog open, so it is destroyed before the window layer is
        // shut down.
        if (Profiler_hDialog()) DestroyWindow(Profiler_hDialog());
        NetStandinLog = {};
        PlayersStandinLog = {};
        NetGameState = {};
        qel::Installed<NetworkLink>::install(nullptr);
        qel::window::shutdown();
    }
    HWND game = nullptr;
};

TEST_F(ChatSubmit, EachKindOfLineGoesWhereItBelongs) {
    using Chats = std::vector<std::pair<int, std::string>>;
    struct Case {
        const char* line;
        bool network;
        Chats chats;
        int fps;  // the frame-rate display after the line: a "$" command ran
        int posts;
        bool profiler;
    };
    // The pairs differ in one thing at a time. The same text is tried in and out of a network
    // game, a trailing blank turns "/profile" into chat, and a capital T does the same to the team
    // command, whose prefix is compared with its case.
    const Case cases[] = {
        {"hello", false, {}, 0, 0, false},
        {"hello", true, {{-1, "hello"}}, 0, 0, false},
        {"$FPS ON", false, {}, 1, 0, false},
        {"$FPS ON", true, {}, 0, 0, false},
        {"/profile", false, {}, 0, 0, true},
        {"\\PROFILE", true, {}, 0, 0, true},
        {"/profile ", true, {{-1, "/profile "}}, 0, 0, false},
        {"/team attack now", true, {{-2, "attack now"}}, 0, 0, false},
        {"/team ", true, {}, 0, 0, false},
        {"/Team attack", true, {{-1, "/Team attack"}}, 0, 0, false},
        {"/team attack", false, {}, 0, 0, false},
        {"/random", true, {}, 0, 0, false},
        {"/CRASH", true, {}, 0, 0, false},
        {"/players", false, {}, 0, 0, false},
        {"/Players", true, {}, 0, 3, false},
        {"/other", true, {{-1, "/other"}}, 0, 0, false},
        {"", true, {}, 0, 0, false},
    };
    // The three players cover a plain name, a computer player, who is listed as "AI" whatever the
    // name, and a race without a name.
    NetPlayer a, b, c;
    std::strcpy(a.szName, "Ann");
    a.iRace = 0;
    std::strcpy(b.szName, "Bot");
    b.iRace = 1;
    b.bComputer = 1;
    std::strcpy(c.szName, "Cy");
    c.iRace = 5;
    for (const Case& k : cases) {
        // The logs grow with each line sent and the display flag stays set once turned on, so they
        // start afresh for every case.
        NetStandinLog = {};
        NetStandinLog.players = {a, b, c};
        PlayersStandinLog = {};
        g_Settings.Debug.flag_fps = 0;
        NetGameState.bNetworkGame = k.network ? 1 : 0;
        CUIChatLine line;
        line.vOpen();
        typeText(line, k.line);
        line.vSubmit();
        EXPECT_EQ(NetStandinLog.chats, k.chats) << k.line;
        EXPECT_EQ(g_Settings.Debug.flag_fps, k.fps) << k.line;
        EXPECT_EQ(static_cast<int>(PlayersStandinLog.posts.size()), k.posts) << k.line;
        EXPECT_EQ(Profiler_hDialog() != nullptr, k.profiler) << k.line;
        // A dialog left open would make the next case look as if its line had opened it.
        if (Profiler_hDialog()) DestroyWindow(Profiler_hDialog());
    }
    g_Settings.Debug.flag_fps = 0;
}

TEST_F(ChatSubmit, PlayersListsEveryNetworkPlayerWithRace) {
    NetGameState.bNetworkGame = 1;
    NetPlayer a, b, c;
    std::strcpy(a.szName, "Ann");
    std::strcpy(b.szName, "Bot");
    b.iRace = 1;
    b.bComputer = 1;
    // With all 32 characters used there is no terminator in the field, so the line has to stop at
    // the field's size.
    std::memset(c.szName, 'z', sizeof c.szName);  // a name filling its field
    c.iRace = 7;
    NetStandinLog.players = {a, b, c};
    CUIChatLine line;
    line.vOpen();
    typeText(line, "/players");
    line.vSubmit();
    ASSERT_EQ(PlayersStandinLog.posts.size(), 3u);
    const std::string zs(32, 'z');
    // The third text is put together in the loop because it contains the 32-letter name. Its race,
    // 7, has no name, so the line ends right after the last colon and blank.
    const char* expected[] = {"Player 1: Ann : Vazod", "Player 2: AI : Zavuruzi", nullptr};
    for (int i = 0; i < 3; ++i) {
        const auto& p = PlayersStandinLog.posts[static_cast<size_t>(i)];
        EXPECT_EQ(p.type, 57);
        // Players are numbered from 1 in the message while the log is indexed from 0.
        EXPECT_EQ(p.value, i + 1);
        EXPECT_EQ(p.text, expected[i] ? expected[i] : "Player 3: " + zs + " : ");
    }
}

// The manager's chat key, with the keyboard state as the input poll leaves it.
class ChatKey : public ChatSubmit {
protected:
    // The base class makes the window first, because the framework and the keyboard focus both
    // refer to it. The chat key is answered only while that window has the focus.
    void SetUp() override {
        ChatSubmit::SetUp();
        g_Settings.game_mode = 2;
        g_Settings.Scenario.flag_scenario_edit_mode = 0;
        Keys_vSetDefaults();
        fw.m_hWnd = game;
        fw.m_dwRenderWidth = 1024;
        g_pDXFramework = &fw;
        SetFocus(game);
        g_pUIManager = &manager;
    }
    // The globals point at members of this fixture, so they are cleared before the base class
    // takes the windows down.
    void TearDown() override {
        release();
        g_pUIManager = nullptr;
        g_pDXFramework = nullptr;
        ChatSubmit::TearDown();
    }
    void release() {
        // Key states are kept between frames, so every key and the modifiers are put back to
        // untouched.
        for (stcKeyState& k : g_Input.aKeyStates) k.state = KEYSTATE_UP;
        g_Input.iKeyModifiers = 0;
    }
    // One frame with this key pressed.
    void frameWith(int dik) {
        // Releasing first makes this the only key pressed in the frame; releasing again afterwards
        // keeps the next call from seeing it still pressed.
        release();
        g_Input.aKeyStates[dik].state = KEYSTATE_PRESSED;
        manager.bInput();
        release();
    }
    void typeChars(const std::string& text) {
        // The characters take the interface's own entry point and not the chat line's, so whether
        // the line is open decides if they arrive.
        for (unsigned char c : text) UI_bOnChar(c);
    }
    cssDXFramework fw{nullptr};
    CUIManager manager;
};

TEST_F(ChatKey, ChatKeyOpensTypingThenSubmitsProfileOpensTheDialog) {
    typeChars("ignored");  // closed: characters go nowhere
    frameWith(DIK_RETURN);
    ASSERT_TRUE(manager.m_bChatLineOpen);
    EXPECT_STREQ(manager.m_ChatLine.pcText(), "");
    typeChars("/profile");
    EXPECT_STREQ(manager.m_ChatLine.pcText(), "/profile");
    frameWith(DIK_NUMPADENTER);  // the keypad Enter counts as the same key
    EXPECT_FALSE(manager.m_bChatLineOpen);
    ASSERT_NE(Profiler_hDialog(), nullptr);
    EXPECT_EQ(qel::ui::templateNameOf(Profiler_hDialog()), "PROFILE");
    EXPECT_TRUE(IsWindowVisible(Profiler_hDialog()));
}

TEST_F(ChatKey, EscapeClosesWithoutSubmitting) {
    frameWith(DIK_RETURN);
    typeChars("/profile");
    frameWith(DIK_ESCAPE);
    EXPECT_FALSE(manager.m_bChatLineOpen);
    // The text typed would have opened the dialog if it had been submitted, so its absence shows
    // that Escape discarded the line.
    EXPECT_EQ(Profiler_hDialog(), nullptr);
    frameWith(DIK_RETURN);  // opens again, empty
    EXPECT_TRUE(manager.m_bChatLineOpen);
    EXPECT_STREQ(manager.m_ChatLine.pcText(), "");
}

TEST_F(ChatKey, TheChatKeyWaitsForTheGameWindowAndOpenScreens) {
    struct Case {
        const char* what;
        // A pointer to the member lets one loop raise and lower a different flag of the manager
        // for each case.
        unsigned char CUIManager::*flag;
    };
    const Case cases[] = {
        {"message box", &CUIManager::m_bMessageBoxOpen},
        {"tutorial message", &CUIManager::m_bTutorialMsgOpen},
        {"name body", &CUIManager::m_bNameBodyOpen},
        {"load screen", &CUIManager::m_bLoadScreenOpen},
    };
    for (const Case& c : cases) {
        manager.*c.flag = 1;
        frameWith(DIK_RETURN);
        EXPECT_FALSE(manager.m_bChatLineOpen) << c.what;
        // The flag is lowered again so that the next case is refused for its own reason alone.
        manager.*c.flag = 0;
    }
    HWND other = qel::ui::testsupport::makeGameWindow(100, 100);
    SetFocus(other);
    frameWith(DIK_RETURN);
    EXPECT_FALSE(manager.m_bChatLineOpen) << "focus elsewhere";
    SetFocus(game);
    frameWith(DIK_RETURN);
    // The same key press works once the focus is back and the flags are down, which shows that the
    // refusals above came from those conditions and not from the key.
    EXPECT_TRUE(manager.m_bChatLineOpen);
}

}  // namespace
