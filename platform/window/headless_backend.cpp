// The headless backend: no video at all. Windows exist only as the layer's
// records; input comes from the inject functions; message boxes go to stderr.
#include "platform/window/backend.h"

#include <cstdio>

namespace qel::window::detail {
namespace {

// Both sizes are read afresh on each screen() or workArea() call, so a change made by
// setHeadlessScreen shows at the next call.
int g_screenWidth = 1920;
int g_screenHeight = 1080;
constexpr int kTaskBarHeight = 40;

class HeadlessBackend final : public Backend {
public:
    bool headless() const override { return true; }
    bool start() override { return true; }
    void stop() override {}
    bool hasTextInput() const override { return false; }
    bool createWindow(NativeWindow&) override { return true; }
    void destroyWindow(NativeWindow&) override {}
    void setTitle(NativeWindow&) override {}
    void setClientRect(NativeWindow&) override {}
    void show(NativeWindow&, int) override {}
    void pump(std::vector<NativeEvent>&) override {}
    void wait(int) override {}
    void wake() override {}
    RECT screen() override { return RECT{0, 0, g_screenWidth, g_screenHeight}; }
    RECT workArea() override {
        // The default height of 1080 gives a bottom of 1040. A screen of 40 rows or fewer keeps
        // its full height, so the bottom never drops to zero or below.
        int bottom = g_screenHeight > kTaskBarHeight ? g_screenHeight - kTaskBarHeight : g_screenHeight;
        return RECT{0, 0, g_screenWidth, bottom};
    }
    void showCursor(bool) override {}
    void setCursorShape(int) override {}
    // The point stays unwritten, so the caller must not read it after this false.
    bool getCursorPos(POINT*) override { return false; }
    void setCursorPos(int, int) override {}
    int messageBox(const NativeWindow*, const std::string& text, const std::string& caption, UINT) override {
        std::fprintf(stderr, "[message box] %s: %s\n", caption.c_str(), text.c_str());
        // Nobody can answer here, so the caller gets the no-box result instead of a button id.
        return -1;
    }
};

}  // namespace

Backend* makeHeadlessBackend() { return new HeadlessBackend(); }

}  // namespace qel::window::detail

// Each dimension is checked by itself: (800, 0) sets the width and keeps the height.
void qel::window::setHeadlessScreen(int width, int height) {
    if (width > 0) detail::g_screenWidth = width;
    if (height > 0) detail::g_screenHeight = height;
}
