// Test support of the shell tests: a recorded fake of the window module, the
// stuff.txt reader and a scoped temporary working folder.
#pragma once

#include "game/foundation/qelerror.h"
#include "platform/gfx/window_link.h"

#include <string>
#include <vector>

namespace shelltest {

struct FakeWindow {
    std::string className;
    std::string title;
    DWORD style = 0;
    int x = 0, y = 0, w = 0, h = 0;          // where the window is
    int reqX = 0, reqY = 0, reqW = 0, reqH = 0;  // what CreateWindowExA asked for
    bool hasMenu = false;
    int showCmd = -1;
    bool destroyed = false;
};

struct FakeDesktop {
    int caption = 20;
    int frame = 4;
    int menu = 19;
    RECT work{0, 0, 1280, 1000};
    WNDCLASSA lastClass{};
    std::string lastClassMenu;  // "#102" for a numbered resource
    std::vector<FakeWindow> windows;
    bool wantOpenGL = false;
};

FakeDesktop& desktop();
void resetDesktop();
FakeWindow& window(HWND hwnd);

// Runs a test in its own folder with stuff.txt switched on.
class StuffScope {
public:
    StuffScope();
    ~StuffScope();
    std::vector<std::string> lines() const;
    std::string text() const;
    int count(const std::string& line) const;

private:
    std::string oldDir_;
    std::string dir_;
    DebugSwitches switches_;
    DebugSwitches* oldSwitches_;
};

// True when `wanted` appear in `lines` in this order (other lines between).
bool inOrder(const std::vector<std::string>& lines, const std::vector<std::string>& wanted, std::string* missing);

}  // namespace shelltest
