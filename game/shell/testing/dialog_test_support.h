// Test support for the game's dialogs: a fresh window system with a plain
// game window that owns every dialog.
#pragma once

#include "game/shell/devtools/dialogs_host.h"
#include "platform/ui/test_support.h"
#include "platform/window/window.h"

namespace dlgtest {

// The dialogs' owner window, instance and switches as a test sets them.
struct TestDialogHost final : DialogHost {
    HWND window = nullptr;
    HINSTANCE instance = nullptr;
    bool windowed = true;
    bool toolTipsSet = false;  // else the setting answers
    int toolTips = 0;
    HWND hWindow() override { return window; }
    HINSTANCE hInstance() override { return instance; }
    bool bWindowed() override { return windowed; }
    int iEnable2000ToolTips() override { return toolTipsSet ? toolTips : DialogHost::iEnable2000ToolTips(); }
    void vSetToolTips(int value) {
        toolTipsSet = true;
        toolTips = value;
    }
};

// The tests' host, installed by makeGameWindow.
inline TestDialogHost& host() {
    static TestDialogHost testHost;
    return testHost;
}

// Shuts the window system down, makes a visible game window of this size and
// makes it the owner of the dialogs.
inline HWND makeGameWindow(int width = 1024, int height = 768) {
    qel::window::shutdown();
    HWND game = qel::ui::testsupport::makeGameWindow(width, height);
    host().window = game;
    host().instance = nullptr;
    host().windowed = true;
    qel::Installed<DialogHost>::install(&host());
    return game;
}

}  // namespace dlgtest
