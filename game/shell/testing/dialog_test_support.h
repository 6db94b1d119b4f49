// Test support for the game's dialogs: a fresh window system with a plain
// game window that owns every dialog.
#pragma once

#include "game/shell/devtools/dialogs_host.h"
#include "platform/ui/test_support.h"
#include "platform/window/window.h"

namespace dlgtest {

// Shuts the window system down, makes a visible game window of this size and
// makes it the owner of the dialogs.
inline HWND makeGameWindow(int width = 1024, int height = 768) {
    qel::window::shutdown();
    HWND game = qel::ui::testsupport::makeGameWindow(width, height);
    DlgHost_vSet(game, nullptr, true);
    return game;
}

}  // namespace dlgtest
