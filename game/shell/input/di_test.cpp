#include "game/shell/input/di.h"

#include "game/foundation/installed.h"

#include "game/shell/input/di_host.h"
#include "game/shell/input/keys.h"
#include "game/shell/config/settings.h"
#include "platform/time/time.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qel::input::HeadlessInput;

// A headless keyboard and mouse on a fake clock, with the devices created.
class InputTest : public ::testing::Test {
protected:
    void SetUp() override {
        clock.now = 1000;
        qel::Installed<qel::time::Clock>::install(&clock);
        qel::Installed<qel::input::Backend>::install(&input);
        qel::Installed<DIHost>::install(&host);
        ASSERT_TRUE(DI_bCreate(nullptr, host.gameWindow));
        g_Settings.game_mode = 2;
        g_Settings.Scenario.flag_scenario_edit_mode = 0;
        Keys_vSetDefaults();
    }
    void TearDown() override {
        DI_vRelease();
        qel::Installed<DIHost>::install(nullptr);
        qel::Installed<qel::input::Backend>::install(nullptr);
        qel::Installed<qel::time::Clock>::install(nullptr);
        qel::Installed<InputFocus>::install(nullptr);
    }
    // One frame: keys held, then the poll.
    void frame(std::initializer_list<int> held, uint64_t advanceMs = 16) {
        clock.advance(advanceMs);
        input.releaseAllKeys();
        for (int k : held) input.setKey(k, true);
        DI_vPoll();
    }
    // The states of one key over frames where it is held the whole time.
    std::string holdPattern(int key, int frames, uint64_t stepMs) {
        std::string out;
        for (int i = 0; i < frames; ++i) {
            frame({key}, stepMs);
            out += static_cast<char>('0' + g_Input.aKeyStates[key].state);
        }
        return out;
    }

    qel::time::FakeClock clock;
    HeadlessInput input;
    DIDefaultHost host;
};

TEST_F(InputTest, RepeatModes) {
    // Once per press: one pressed frame, then held.
    EXPECT_EQ(holdPattern(DIK_W, 5, 16), "12222");
    frame({});
    // Every frame while held.
    EXPECT_EQ(holdPattern(DIK_E, 5, 16), "11111");
    frame({});
    // Keyboard repeat: pressed, held until the delay (500 ms), then pressed
    // every interval (237 ms when the system does not tell).
    EXPECT_EQ(g_Input.uKeyRepeatDelay, 500u);
    EXPECT_EQ(g_Input.uKeyRepeatInterval, 237u);
    std::string p = holdPattern(DIK_UP, 12, 100);  // t = 100, 200, ... 1200 after the press frame
    EXPECT_EQ(p, "122221221221");
    frame({});
    EXPECT_EQ(g_Input.aKeyStates[DIK_UP].state, KEYSTATE_UP);
}

TEST_F(InputTest, ModifiersAndCombos) {
    frame({DIK_LCONTROL, DIK_D});
    EXPECT_TRUE(DI_bCtrlDown());
    EXPECT_FALSE(DI_bShiftDown());
    EXPECT_TRUE(DI_bKeyComboPressed(DIK_D, -1, -1, 1));
    EXPECT_FALSE(DI_bKeyComboPressed(DIK_D, -1, -1, -1));
    EXPECT_TRUE(DI_bKeyComboPressed(DIK_D, 0, 0, 0));
    // Shift and Ctrl are every-frame keys: they count in every frame held.
    frame({DIK_LCONTROL, DIK_D});
    EXPECT_TRUE(DI_bCtrlDown());
    EXPECT_FALSE(DI_bKeyPressed(DIK_D));  // D is once per press
    frame({DIK_RMENU, DIK_RSHIFT});
    EXPECT_TRUE(DI_bAltDown());
    EXPECT_TRUE(DI_bShiftDown());
    EXPECT_FALSE(DI_bCtrlDown());
}

TEST_F(InputTest, KeypadPairsCountAsOneKey) {
    frame({DIK_SUBTRACT});
    EXPECT_TRUE(DI_bKeyPressed(DIK_MINUS));
    EXPECT_TRUE(DI_bKeyPressed(DIK_SUBTRACT));
    EXPECT_EQ(DI_iGetAnyKey(), DIK_MINUS);
    frame({DIK_NUMPADENTER});
    EXPECT_TRUE(DI_bKeyPressed(DIK_RETURN));
    frame({DIK_EQUALS});
    EXPECT_TRUE(DI_bKeyDown(DIK_ADD));
    frame({DIK_LSHIFT, DIK_RCONTROL});
    EXPECT_EQ(DI_iGetAnyKey(), -1);  // modifiers alone are no key
}

TEST_F(InputTest, OpenTextEntrySuppressesTypingKeysOnly) {
    struct ChatLine : InputFocus {
        bool open = true;
        bool bTextEntryOpen() override { return open; }
    } chat;
    qel::Installed<InputFocus>::install(&chat);
    frame({DIK_A, DIK_F1, DIK_UP, DIK_SPACE, DIK_NUMPADENTER});
    EXPECT_FALSE(DI_bKeyPressed(DIK_A));
    EXPECT_FALSE(DI_bKeyPressed(DIK_SPACE));
    EXPECT_TRUE(DI_bKeyPressed(DIK_F1));
    EXPECT_TRUE(DI_bKeyPressed(DIK_UP));
    // Keypad Enter is no typing key, and answers for Return.
    EXPECT_TRUE(DI_bKeyPressed(DIK_RETURN));
    // A typing key's keypad partner still answers when pressed itself.
    frame({DIK_SUBTRACT});
    EXPECT_FALSE(DI_bKeyPressed(DIK_MINUS));
    EXPECT_TRUE(DI_bKeyPressed(DIK_SUBTRACT));
    chat.open = false;
    frame({DIK_A});
    EXPECT_TRUE(DI_bKeyPressed(DIK_A));
}

TEST_F(InputTest, EditFocusBlocksAllKeysAndAListBoxDoesNot) {
    host.listBoxFocus = true;
    frame({DIK_F5});
    EXPECT_TRUE(DI_bKeyPressed(DIK_F5));
    host.listBoxFocus = false;
    host.editFocus = true;
    frame({DIK_F5, DIK_ESCAPE});
    EXPECT_FALSE(DI_bKeyDown(DIK_F5));
    EXPECT_FALSE(DI_bKeyDown(DIK_ESCAPE));
    EXPECT_EQ(DI_iGetAnyKey(), -1);
    host.editFocus = false;
    host.listBoxFocus = true;  // the "Edit" style is known now: other controls still pass
    frame({DIK_F5});
    EXPECT_TRUE(DI_bKeyPressed(DIK_F5));
    host.listBoxFocus = false;
    host.gameIsForeground = false;  // another program has the keyboard
    frame({DIK_F6});
    EXPECT_FALSE(DI_bKeyDown(DIK_F6));
}

TEST_F(InputTest, LostKeyboardKeepsStatesUntilItIsBack) {
    frame({DIK_W});
    ASSERT_EQ(g_Input.aKeyStates[DIK_W].state, KEYSTATE_PRESSED);
    input.loseDevice(qel::input::Device::Keyboard, 1);
    frame({});  // lost and not yet back: the table stays
    EXPECT_EQ(g_Input.aKeyStates[DIK_W].state, KEYSTATE_PRESSED);
    frame({});  // acquired again: W reads up
    EXPECT_EQ(g_Input.aKeyStates[DIK_W].state, KEYSTATE_UP);
}

TEST_F(InputTest, LostMouseReadsButtonsUp) {
    input.setButtons(1);
    frame({});
    EXPECT_EQ(g_Input.MouseState.iButtons, 1);
    input.loseDevice(qel::input::Device::Mouse, 1);
    frame({});
    EXPECT_EQ(g_Input.MouseState.iButtons, 0);
    EXPECT_EQ(g_Input.MouseState.iPrevButtons, 1);
    frame({});
    EXPECT_EQ(g_Input.MouseState.iButtons, 1);
}

TEST_F(InputTest, MousePositionMotionWheelAndSwappedButtons) {
    input.setCursor(100, 50);
    frame({});
    input.setCursor(110, 45);
    input.turnWheel(2);
    input.setButtons(0x2 | 0x8);
    frame({});
    EXPECT_EQ(g_Input.MouseState.x, 110);
    EXPECT_EQ(g_Input.MouseState.dx, 10);
    EXPECT_EQ(g_Input.MouseState.dy, -5);
    EXPECT_EQ(g_Input.MouseState.iWheel, 2);
    EXPECT_EQ(g_Input.MouseState.iButtons, 2 | 8);

    // The cursor outside the game window: no buttons, no motion.
    input.setCursorInside(false);
    frame({});
    EXPECT_EQ(g_Input.MouseState.iButtons, 0);
    EXPECT_EQ(g_Input.MouseState.dx, 0);
    input.setCursorInside(true);

    DI_vRelease();
    host.swapped = true;
    ASSERT_TRUE(DI_bCreate(nullptr, host.gameWindow));
    input.setButtons(0x1);
    frame({});
    EXPECT_EQ(g_Input.MouseState.iButtons, 2);
}

TEST_F(InputTest, DoubleClicks) {
    struct Case {
        const char* name;
        int x2, y2;
        uint8_t buttons2;
        uint64_t gapMs;
        bool expect;
    };
    const Case cases[] = {
        {"same place", 100, 100, 1, 100, true},
        {"two pixels off", 102, 98, 1, 100, true},
        {"three pixels off", 103, 100, 1, 100, false},
        {"other button", 100, 100, 2, 100, false},
        {"too slow", 100, 100, 1, 700, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_Input.MouseState.uFirstClickTime = 0;
        input.setButtons(0);
        input.setCursor(100, 100);
        frame({}, 1000);
        input.setButtons(1);
        frame({}, 16);
        input.setButtons(0);
        frame({}, 16);
        input.setCursor(c.x2, c.y2);
        input.setButtons(0);
        frame({}, c.gapMs);
        input.setButtons(c.buttons2);
        frame({}, 16);
        EXPECT_EQ(g_Input.MouseState.bDoubleClick != 0, c.expect);
        input.setButtons(0);
        frame({}, 16);
        EXPECT_EQ(g_Input.MouseState.bDoubleClick, 0);
    }
}

TEST_F(InputTest, CaptureUsesRelativeMotionAndRestoresTheCursor) {
    input.setCursor(200, 150);
    frame({});
    DI_vCaptureMouse(true);
    EXPECT_TRUE(DI_bIsMouseCaptured());
    EXPECT_FALSE(input.cursorVisible());
    EXPECT_TRUE(input.relativeMode());
    input.moveMouse(7, -3);
    frame({});
    EXPECT_EQ(g_Input.MouseState.x, 200);
    EXPECT_EQ(g_Input.MouseState.dx, 7);
    EXPECT_EQ(g_Input.MouseState.dy, -3);
    DI_vSetCursorPos(640, -5);  // clamped to the screen: 639, 0
    EXPECT_EQ(g_Input.MouseState.x, 639);
    EXPECT_EQ(g_Input.MouseState.y, 0);
    DI_vCaptureMouse(false);
    EXPECT_TRUE(input.cursorVisible());
    EXPECT_FALSE(input.relativeMode());
    POINT p{};
    input.cursorPos(p);
    EXPECT_EQ(p.x, 639);
    EXPECT_EQ(p.y, 0);
}

TEST(WindowMessageKeys, LatchAndDownFlags) {
    Keys_vResetVirtualKeys();
    // Shift is no latch key: the derived state follows the down flag.
    Keys_vOnKeyDown(0x10);
    Keys_vUpdateVirtualModifiers();
    EXPECT_EQ(g_Input.iVKShiftDown, 1);
    Keys_vOnKeyUp(0x10);
    Keys_vUpdateVirtualModifiers();
    EXPECT_EQ(g_Input.iVKShiftDown, 0);

    Keys_vToggleLatchKeys();
    EXPECT_EQ(g_Input.aWMKeys['S'].iLatch, 1);
    EXPECT_EQ(g_Input.aWMKeys[61].iLatch, 1);
    EXPECT_EQ(g_Input.aWMKeys['A'].iLatch, 0);
    Keys_vOnKeyDown('S');
    EXPECT_EQ(g_Input.aWMKeys['S'].iDown, 1);
    EXPECT_EQ(g_Input.aWMKeys['S'].iPressedLatch, 1);
    Keys_vOnKeyDown(0x1FF);  // out of the table: ignored
    Keys_vToggleLatchKeys();
    EXPECT_EQ(g_Input.aWMKeys['S'].iLatch, 0);
    Keys_vResetVirtualKeys();
    EXPECT_EQ(g_Input.aWMKeys['S'].iDown, 0);
}

}  // namespace
