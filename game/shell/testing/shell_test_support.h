// Test support of the shell tests: a recorded fake of the window module, the
// stuff.txt reader and a scoped temporary working folder.
#pragma once

#include "game/foundation/qelerror.h"
#include "platform/window/window.h"

#include <string>
#include <vector>

namespace shelltest {

// What the headless window module recorded of a window and of the desktop,
// in the shape the framework tests read.
struct FakeWindow {
    std::string className;
    std::string title;
    DWORD style = 0;                             // as created
    int x = 0, y = 0, w = 0, h = 0;              // where the window is
    int reqX = 0, reqY = 0, reqW = 0, reqH = 0;  // what CreateWindowExA asked for
    bool hasMenu = false;
    int showCmd = -1;
    bool destroyed = false;
};

struct FakeDesktop {
    int caption = 0;
    int frame = 0;
    int menu = 0;
    RECT work{};
    WNDCLASSA lastClass{};      // the "Render Window" class
    std::string lastClassMenu;  // "#102" for a numbered resource
};

// Starts the window module afresh (headless, a 1280 x 1040 screen whose work
// area is 1280 x 1000).
void resetDesktop();
const FakeDesktop& desktop();
const FakeWindow& window(HWND hwnd);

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
