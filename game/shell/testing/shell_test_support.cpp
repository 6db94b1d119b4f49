// The fake window module and helpers of the shell tests.
#include "game/shell/testing/shell_test_support.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace shelltest {

void resetDesktop() {
    qel::window::shutdown();
    qel::window::setHeadlessScreen(1280, 1040);
}

// The result is one static object refilled by each call, so a reference kept from an earlier call
// shows the newest values. Copy it to compare two states.
const FakeDesktop& desktop() {
    static FakeDesktop d;
    d = FakeDesktop();
    d.caption = GetSystemMetrics(SM_CYCAPTION);
    d.frame = GetSystemMetrics(SM_CXFRAME);
    d.menu = GetSystemMetrics(SM_CYMENU);
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &d.work, 0);
    // lpszMenuName holds either a string or a resource number packed into the pointer. Number 102
    // becomes "#102"; a class that is not found or has no menu name leaves lastClassMenu empty.
    if (GetClassInfoA(nullptr, "Render Window", &d.lastClass) && d.lastClass.lpszMenuName) {
        uintptr_t id = reinterpret_cast<uintptr_t>(d.lastClass.lpszMenuName);
        d.lastClassMenu = IS_INTRESOURCE(d.lastClass.lpszMenuName) ? "#" + std::to_string(id)
                                                                    : std::string(d.lastClass.lpszMenuName);
    }
    return d;
}

// Like desktop(), this refills one static object, so asking for a second window overwrites the
// first answer.
const FakeWindow& window(HWND hwnd) {
    static FakeWindow w;
    w = FakeWindow();
    qel::window::WindowInfo info;
    // A handle the window module does not know reports destroyed, with the other fields at their
    // defaults, such as showCmd -1.
    if (!qel::window::windowInfo(hwnd, &info)) {
        w.destroyed = true;
        return w;
    }
    w.className = info.className;
    w.title = info.title;
    w.style = info.createStyle;
    w.x = info.windowRect.left;
    w.y = info.windowRect.top;
    w.w = info.windowRect.right - info.windowRect.left;
    w.h = info.windowRect.bottom - info.windowRect.top;
    w.reqX = info.createRect.left;
    w.reqY = info.createRect.top;
    w.reqW = info.createRect.right - info.createRect.left;
    w.reqH = info.createRect.bottom - info.createRect.top;
    w.hasMenu = info.menu != nullptr;
    w.showCmd = info.lastShowCommand;
    return w;
}

StuffScope::StuffScope() {
    oldDir_ = std::filesystem::current_path().string();
    char tmpl[] = "/tmp/qel_shell_testXXXXXX";
    dir_ = mkdtemp(tmpl);
    std::filesystem::current_path(dir_);
    // Only the address is kept, so the switches installed before must outlive this scope, and
    // nested scopes must end in reverse order.
    oldSwitches_ = &qel::Installed<DebugSwitches>::get();
    switches_.stuffout_on = 1;
    qel::Installed<DebugSwitches>::install(&switches_);
    ResetTraceFiles();
}

// The earlier switches go back first, because switches_ dies with this object. The folder is left
// before it is removed, and the error code keeps a failed removal from throwing out of the
// destructor.
StuffScope::~StuffScope() {
    qel::Installed<DebugSwitches>::install(oldSwitches_);
    ResetTraceFiles();
    std::filesystem::current_path(oldDir_);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

// Reads the file anew on each call; a missing file gives an empty string.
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

int StuffScope::count(const std::string& line) const {
    int n = 0;
    for (const std::string& l : lines())
        if (l == line) ++n;
    return n;
}

// One forward pass in which each match uses up its line: wanted {a, a} needs two lines "a". An
// empty `wanted` is true, and `missing` is written only on failure.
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

