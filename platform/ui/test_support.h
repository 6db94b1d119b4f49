// Test support: a plain visible top-level window for dialogs to belong to.
#pragma once

#include "platform/window/window.h"

#include <string>

namespace qel::ui::testsupport {

inline LRESULT plainWindowProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); }

// A visible top-level window of this size with a class of its own (and,
// when named, the class's menu resource). Start from a fresh window system
// (qel::window::shutdown()).
inline HWND makeGameWindow(int width = 1024, int height = 768, WNDPROC proc = plainWindowProc,
                           LPCSTR menu = nullptr) {
    static int classes = 0;
    const std::string name = "QelTestGameWindow" + std::to_string(++classes);
    WNDCLASSA wc{};
    wc.lpfnWndProc = proc;
    wc.lpszClassName = name.c_str();
    wc.lpszMenuName = menu;
    RegisterClassA(&wc);
    return CreateWindowExA(0, name.c_str(), "game", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, width, height, nullptr,
                           nullptr, nullptr, nullptr);
}

}  // namespace qel::ui::testsupport
