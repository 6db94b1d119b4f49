/*
 * Drives the input layer through DIWindowHost and real window messages on the headless window
 * backend, with a fake clock and a fake input device. Key and button state reaches g_Input by two
 * routes: DI_vPoll reads the installed backend and host, while gameProc fills the window-message
 * key table as pump dispatches messages. The single test walks through a key press, a focus change
 * to a child window and back, and a Shift press seen only as messages.
 */
#include "game/shell/input/di.h"
#include "game/shell/input/di_host.h"
#include "platform/time/time.h"
#include "platform/window/window.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// The game window procedure's part in input: the window-message key table.
LRESULT gameProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    // Windows sends the SYS variants for keys pressed while Alt is held, so both forms must feed
    // the table or those presses would be missed.
    if (m == WM_KEYDOWN || m == WM_SYSKEYDOWN) Keys_vOnKeyDown(w);
    if (m == WM_KEYUP || m == WM_SYSKEYUP) Keys_vOnKeyUp(w);
    return DefWindowProcA(h, m, w, l);
}

void pump() {
    MSG msg{};
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// Keyboard and mouse over the window layer's headless backend.
TEST(DIWindowHost, FocusCursorAndTheWindowMessageTable) {
    setenv("QEL_HEADLESS", "1", 1);
    qel::window::shutdown();
    qel::time::FakeClock clock;
    clock.now = 1000;
    qel::Installed<qel::time::Clock>::install(&clock);
    qel::input::HeadlessInput input;
    qel::Installed<qel::input::Backend>::install(&input);

    WNDCLASSA wc{};
    wc.lpfnWndProc = gameProc;
    wc.lpszClassName = "Render Window";
    ASSERT_NE(RegisterClassA(&wc), 0);
    wc.lpszClassName = "Edit";
    wc.lpfnWndProc = DefWindowProcA;
    ASSERT_NE(RegisterClassA(&wc), 0);
    HWND game = CreateWindowExA(0, "Render Window", "Qel", WS_POPUP, 0, 0, 640, 480, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(game, nullptr);
    ShowWindow(game, SW_SHOW);
    qel::window::injectActivate(game, true);
    pump();
    DIWindowHost host(game);
    qel::Installed<DIHost>::install(&host);
    ASSERT_TRUE(DI_bCreate(nullptr, game));
    EXPECT_EQ(g_Input.uKeyRepeatDelay, 500u);  // the layer reports no keyboard settings
    EXPECT_EQ(g_Input.uKeyRepeatInterval, 237u);

    // F5 is set on the backend directly, but the mouse move is a window event, so pump has to run
    // before the poll.
    input.setKey(DIK_F5, true);
    qel::window::injectMouseMove(game, 120, 80);
    pump();
    DI_vPoll();
    EXPECT_TRUE(DI_bKeyPressed(DIK_F5));
    EXPECT_EQ(g_Input.MouseState.x, 120);
    EXPECT_EQ(g_Input.MouseState.y, 80);

    // A text field of the game window takes the focus: no keys.
    HWND edit = CreateWindowExA(0, "Edit", "", WS_CHILD | WS_VISIBLE, 10, 10, 100, 20, game, nullptr, nullptr, nullptr);
    ASSERT_NE(edit, nullptr);
    SetFocus(edit);
    clock.advance(16);
    DI_vPoll();
    EXPECT_FALSE(DI_bKeyDown(DIK_F5));
    SetFocus(game);
    // One poll with F5 up comes first, so the next one sees a new press and not a key that was
    // held all along.
    input.setKey(DIK_F5, false);
    DI_vPoll();
    input.setKey(DIK_F5, true);
    DI_vPoll();
    EXPECT_TRUE(DI_bKeyPressed(DIK_F5));

    // Key messages fill the window-message table; Shift is read from it once a frame.
    Keys_vResetVirtualKeys();
    qel::window::injectKey(game, VK_SHIFT, true);
    pump();
    Keys_vUpdateVirtualModifiers();
    EXPECT_EQ(g_Input.iVKShiftDown, 1);
    qel::window::injectKey(game, VK_SHIFT, false);
    pump();
    Keys_vUpdateVirtualModifiers();
    EXPECT_EQ(g_Input.iVKShiftDown, 0);

    // The devices go first, while host and backend are still installed; the pointers are then
    // cleared because they refer to locals of this test.
    DI_vRelease();
    qel::Installed<DIHost>::install(nullptr);
    qel::Installed<qel::input::Backend>::install(nullptr);
    qel::window::shutdown();
    qel::Installed<qel::time::Clock>::install(nullptr);
}

}  // namespace
