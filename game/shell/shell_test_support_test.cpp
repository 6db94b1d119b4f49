// The fake window module and helpers of the shell tests.
#include "game/shell/shell_test_support.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace shelltest {

// One desktop shared by all the fake window functions below, built on first use.
FakeDesktop& desktop() {
    static FakeDesktop d;
    return d;
}

// Drops the windows as well, so old handles are no longer valid and numbering starts again at 1.
void resetDesktop() { desktop() = FakeDesktop(); }

// A handle is the index plus one, which keeps null from naming a window: handle 3 is index 2.
static size_t indexOf(HWND hwnd) { return reinterpret_cast<uintptr_t>(hwnd) - 1; }

// at() throws for a null or unknown handle. The reference is valid only until another window is
// created, since the vector may then move.
FakeWindow& window(HWND hwnd) { return desktop().windows.at(indexOf(hwnd)); }

// Only a style of exactly WS_POPUP has no frame; any further style bit makes the window framed.
static bool framed(const FakeWindow& w) { return w.style != WS_POPUP; }

static RECT clientOf(const FakeWindow& w) {
    const FakeDesktop& d = desktop();
    if (!framed(w)) return RECT{0, 0, w.w, w.h};
    // With the default sizes, a 648 × 527 window with a menu has a client area of 640 × 480: 648 -
    // 8, and 527 - 8 - 20 - 19.
    int cw = w.w - 2 * d.frame;
    int ch = w.h - 2 * d.frame - d.caption - (w.hasMenu ? d.menu : 0);
    return RECT{0, 0, cw, ch};
}

static POINT clientOrigin(const FakeWindow& w) {
    const FakeDesktop& d = desktop();
    if (!framed(w)) return POINT{w.x, w.y};
    // With the default sizes and a menu, the client area starts 4 to the right and 4 + 20 + 19 =
    // 43 down.
    return POINT{w.x + d.frame, w.y + d.frame + d.caption + (w.hasMenu ? d.menu : 0)};
}

StuffScope::StuffScope() {
    oldDir_ = std::filesystem::current_path().string();
    char tmpl[] = "/tmp/qel_shell_testXXXXXX";
    dir_ = mkdtemp(tmpl);
    std::filesystem::current_path(dir_);
    oldSwitches_ = g_pDebugSwitches;
    switches_.stuffout_on = 1;
    g_pDebugSwitches = &switches_;
    // Called once the new folder and the switches are both in place.
    ResetTraceFiles();
}

// The global must stop pointing at switches_ before that member is destroyed. The folder is left
// before it is deleted, and a failed delete is reported in ec instead of being thrown from a
// destructor.
StuffScope::~StuffScope() {
    g_pDebugSwitches = oldSwitches_;
    ResetTraceFiles();
    std::filesystem::current_path(oldDir_);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

// A missing stuff.txt gives an empty text.
std::string StuffScope::text() const {
    std::ifstream f(dir_ + "/stuff.txt");
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

std::vector<std::string> StuffScope::lines() const {
    std::vector<std::string> out;
    std::ifstream f(dir_ + "/stuff.txt");
    std::string line;
    while (std::getline(f, line)) out.push_back(line);
    return out;
}

// Counts whole lines that match exactly, reading the file again on each call.
int StuffScope::count(const std::string& line) const {
    int n = 0;
    for (const std::string& l : lines())
        if (l == line) ++n;
    return n;
}

// Each match is used up, so wanted {a, a} needs two lines a. On failure, missing receives the
// first text not found, if the caller passed a pointer.
bool inOrder(const std::vector<std::string>& lines, const std::vector<std::string>& wanted, std::string* missing) {
    size_t at = 0;
    for (const std::string& w : wanted) {
        while (at < lines.size() && lines[at] != w) ++at;
        if (at == lines.size()) {
            if (missing) *missing = w;
            return false;
        }
        ++at;
    }
    return true;
}

}  // namespace shelltest

using shelltest::desktop;

namespace qel::window {
bool isHeadless() { return true; }
SDL_Window* sdlWindow(HWND) { return nullptr; }
void setWantOpenGL(bool want) { desktop().wantOpenGL = want; }
}  // namespace qel::window

int GetSystemMetrics(int index) {
    switch (index) {
        case SM_CYCAPTION:
            return desktop().caption;
        case SM_CXFRAME:
        case SM_CYFRAME:
            return desktop().frame;
        case SM_CYMENU:
            return desktop().menu;
        default:
            return 0;
    }
}

BOOL SystemParametersInfoA(UINT action, UINT, void* data, UINT) {
    if (action != SPI_GETWORKAREA || !data) return FALSE;
    *static_cast<RECT*>(data) = desktop().work;
    return TRUE;
}

ATOM RegisterClassA(const WNDCLASSA* wc) {
    // Copies the structure only; its string pointers still belong to the caller.
    desktop().lastClass = *wc;
    // A value below 0x10000 is a resource number and not an address, so it must not be read as a
    // string: 102 becomes "#102".
    uintptr_t menu = reinterpret_cast<uintptr_t>(wc->lpszMenuName);
    if (!wc->lpszMenuName)
        desktop().lastClassMenu.clear();
    else if (menu < 0x10000)
        desktop().lastClassMenu = "#" + std::to_string(menu);
    else
        desktop().lastClassMenu = wc->lpszMenuName;
    return 1;
}

HWND CreateWindowExA(DWORD, LPCSTR className, LPCSTR title, DWORD style, int x, int y, int width, int height, HWND,
                     HMENU, HINSTANCE, void*) {
    shelltest::FakeWindow w;
    w.className = className;
    w.title = title;
    w.style = style;
    // The menu comes from the class registered last, whatever class name is passed here.
    w.hasMenu = !desktop().lastClassMenu.empty();
    // A maximized window takes the work area, while the req fields below keep what the caller
    // asked for.
    if (style & WS_MAXIMIZE) {
        const RECT& work = desktop().work;
        w.x = work.left;
        w.y = work.top;
        w.w = work.right - work.left;
        w.h = work.bottom - work.top;
    } else {
        w.x = x;
        w.y = y;
        w.w = width;
        w.h = height;
    }
    w.reqX = x;
    w.reqY = y;
    w.reqW = width;
    w.reqH = height;
    desktop().windows.push_back(w);
    // The new size is the index of the added window plus one, as indexOf expects.
    return reinterpret_cast<HWND>(static_cast<uintptr_t>(desktop().windows.size()));
}

BOOL DestroyWindow(HWND hwnd) {
    // The entry stays in the list, so other handles keep their meaning and a test can still
    // inspect this window.
    shelltest::window(hwnd).destroyed = true;
    return TRUE;
}
BOOL ShowWindow(HWND hwnd, int cmd) {
    shelltest::window(hwnd).showCmd = cmd;
    return TRUE;
}
BOOL UpdateWindow(HWND) { return TRUE; }
BOOL GetClientRect(HWND hwnd, RECT* rect) {
    *rect = clientOf(shelltest::window(hwnd));
    return TRUE;
}
BOOL GetWindowRect(HWND hwnd, RECT* rect) {
    const auto& w = shelltest::window(hwnd);
    *rect = RECT{w.x, w.y, w.x + w.w, w.y + w.h};
    return TRUE;
}
BOOL ClientToScreen(HWND hwnd, POINT* p) {
    POINT o = clientOrigin(shelltest::window(hwnd));
    p->x += o.x;
    p->y += o.y;
    return TRUE;
}
// Position and size are both applied, whatever flags are passed.
BOOL SetWindowPos(HWND hwnd, HWND, int x, int y, int cx, int cy, UINT) {
    auto& w = shelltest::window(hwnd);
    w.x = x;
    w.y = y;
    w.w = cx;
    w.h = cy;
    return TRUE;
}
BOOL DrawMenuBar(HWND) { return TRUE; }
BOOL RedrawWindow(HWND, const RECT*, HRGN, UINT) { return TRUE; }
HICON LoadIconA(HINSTANCE, LPCSTR) { return nullptr; }
HGDIOBJ GetStockObject(int) { return nullptr; }
