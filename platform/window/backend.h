// Internal: the interface between the message layer and the native window
// system. Backends report native events; the layer turns them into messages.
#pragma once

#include "platform/window/window.h"

#include <string>
#include <vector>

namespace qel::window::detail {

struct NativeEvent {
    enum Kind { Key, Text, MouseMove, MouseButton, MouseWheel, Activate, Move, Size, Close };
    Kind kind = Key;
    HWND hwnd = nullptr;  // null: the active window
    int vk = 0;
    bool down = false;
    bool repeat = false;
    bool extended = false;
    int x = 0, y = 0;  // client coordinates (Move: client origin on screen; Size: client size)
    int button = 0;
    int clicks = 1;
    int wheel = 0;      // notches, positive away from the user
    int sizeState = 0;  // SIZE_RESTORED / SIZE_MAXIMIZED / SIZE_MINIMIZED
    std::string text;   // UTF-8
};

// What a backend needs to know of a top-level window.
struct NativeWindow {
    HWND hwnd = nullptr;
    std::string title;
    DWORD style = 0;
    RECT client{};  // screen coordinates of the client area
    int menuStrip = 0;  // height of the menu strip drawn above the client area
    bool openGL = false;
    void* handle = nullptr;  // the backend's own window (SDL_Window*)
};

class Backend {
public:
    virtual ~Backend() = default;
    virtual bool headless() const = 0;
    virtual bool start() = 0;
    virtual void stop() = 0;
    // Printable characters come from the native text input (no WM_CHAR from
    // TranslateMessage for them).
    virtual bool hasTextInput() const = 0;
    virtual bool createWindow(NativeWindow& w) = 0;
    virtual void destroyWindow(NativeWindow& w) = 0;
    virtual void setTitle(NativeWindow& w) = 0;
    virtual void setClientRect(NativeWindow& w) = 0;
    virtual void show(NativeWindow& w, int cmd) = 0;
    // Non-blocking: appends the native events that arrived.
    virtual void pump(std::vector<NativeEvent>& out) = 0;
    // Blocks until a native event may be there or timeoutMs passed (-1: no
    // limit). Headless returns at once.
    virtual void wait(int timeoutMs) = 0;
    // Wakes a wait() from another thread.
    virtual void wake() = 0;
    virtual RECT screen() = 0;
    virtual RECT workArea() = 0;
    virtual void showCursor(bool visible) = 0;
    // The cursor image: a standard cursor id (32512 arrow, 32514 wait, ...)
    // or 0 for none.
    virtual void setCursorShape(int standardId) = 0;
    virtual bool getCursorPos(POINT* p) = 0;  // false: the layer's own record holds
    virtual void setCursorPos(int x, int y) = 0;
    // -1 when no native box could be shown.
    virtual int messageBox(const NativeWindow* owner, const std::string& text, const std::string& caption,
                           UINT type) = 0;
};

Backend* makeHeadlessBackend();
Backend* makeSdlBackend();

// The window whose native window (backend handle) this is; null if none.
HWND handleOfNative(void* handle);

// Menus (menu.cpp): made under a resource name (the loader fills them),
// destroyed with their pop-ups, forgotten with a window or all at once.
HMENU menuCreate(const std::string& name);
bool menuExists(HMENU menu);
bool menuDestroy(HMENU menu);
std::string menuNameOf(HMENU menu);
void menuForgetWindow(HWND hwnd);
void menuClearAll();


}  // namespace qel::window::detail
