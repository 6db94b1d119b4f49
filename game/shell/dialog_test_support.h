// Test support for the game's dialogs: a fresh window system with a plain
// game window that owns every dialog.
#pragma once

#include "game/shell/dialogs_host.h"
#include "platform/window/window.h"

namespace dlgtest {

inline LRESULT GameProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); }

// Shuts the window system down, makes a visible game window of this size and
// makes it the owner of the dialogs.
inline HWND makeGameWindow(int width = 1024, int height = 768) {
    qel::window::shutdown();
    WNDCLASSA wc{};
    wc.lpfnWndProc = GameProc;
    wc.lpszClassName = "QelTestGame";
    RegisterClassA(&wc);
    HWND game = CreateWindowExA(0, "QelTestGame", "game", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, width, height,
                                nullptr, nullptr, nullptr, nullptr);
    DlgHost_vSet(game, nullptr, true);
    return game;
}

}  // namespace dlgtest
