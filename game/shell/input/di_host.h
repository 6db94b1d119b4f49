// STAND-IN until platform/window lands: the few window-system facts that the
// keyboard and mouse code asks for (foreground and focus windows, the "Edit"
// class, the cursor, system metrics and the keyboard repeat settings).
// `DIDefaultHost` answers them for one game window from the input backend of
// platform/input; the program entry installs another host
// (qel::Installed<DIHost>) that forwards to platform/window.
#pragma once

#include "platform/base/installed.h"
#include "platform/base/win32types.h"

class DIHost {
public:
    virtual ~DIHost() = default;
    virtual HWND foregroundWindow() = 0;
    virtual HWND focusWindow() = 0;
    virtual HWND parentWindow(HWND window) = 0;
    // Class name of a window; false when it has none that can be read.
    virtual bool className(HWND window, char* out, int capacity) = 0;
    virtual DWORD classStyle(HWND window) = 0;
    // Cursor in screen pixels and the conversion to client pixels.
    virtual bool cursorPos(POINT& screen) = 0;
    virtual void screenToClient(HWND window, POINT& p) = 0;
    virtual void clientToScreen(HWND window, POINT& p) = 0;
    virtual HWND windowFromPoint(POINT screen) = 0;
    virtual void setCursorPos(int x, int y) = 0;  // screen pixels
    virtual void showCursor(bool show) = 0;
    virtual void setRelativeMouse(bool on) = 0;
    virtual UINT doubleClickTime() = 0;
    // The SPI_GETKEYBOARDDELAY / SPI_GETKEYBOARDSPEED values; false when the
    // system does not tell.
    virtual bool keyboardDelay(int& value) = 0;
    virtual bool keyboardSpeed(int& value) = 0;
    virtual bool buttonsSwapped() = 0;
    virtual bool wheelPresent() = 0;
    // The framework's screen size (client size of the game window).
    virtual int screenWidth() = 0;
    virtual int screenHeight() = 0;
};

// One game window whose client area starts at the screen origin. The cursor
// comes from the input backend; "edit focus" makes a text field (a window of
// class "Edit") the focus window, so that typing reaches no command.
class DIDefaultHost : public DIHost {
public:
    HWND gameWindow = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x1000));
    bool gameIsForeground = true;
    bool editFocus = false;      // a text field of our UI has the keyboard
    bool listBoxFocus = false;   // another child control has the focus
    bool swapped = false;
    bool wheel = true;
    UINT dblClickMs = 500;
    int width = 640;
    int height = 480;

    static HWND editWindow() { return reinterpret_cast<HWND>(static_cast<uintptr_t>(0x1001)); }
    static HWND listBoxWindow() { return reinterpret_cast<HWND>(static_cast<uintptr_t>(0x1002)); }
    static HWND otherWindow() { return reinterpret_cast<HWND>(static_cast<uintptr_t>(0x2000)); }

    HWND foregroundWindow() override;
    HWND focusWindow() override;
    HWND parentWindow(HWND window) override;
    bool className(HWND window, char* out, int capacity) override;
    DWORD classStyle(HWND window) override;
    bool cursorPos(POINT& screen) override;
    void screenToClient(HWND, POINT&) override {}
    void clientToScreen(HWND, POINT&) override {}
    HWND windowFromPoint(POINT screen) override;
    void setCursorPos(int x, int y) override;
    void showCursor(bool show) override;
    void setRelativeMouse(bool on) override;
    UINT doubleClickTime() override { return dblClickMs; }
    bool keyboardDelay(int&) override { return false; }
    bool keyboardSpeed(int&) override { return false; }
    bool buttonsSwapped() override { return swapped; }
    bool wheelPresent() override { return wheel; }
    int screenWidth() override { return width; }
    int screenHeight() override { return height; }
};

// Nothing installed: the default host answers for one game window.
template <>
struct qel::InstalledDefault<DIHost> {
    using type = DIDefaultHost;
};

// The host over the window layer (platform/window): the program installs it
// (qel::Installed<DIHost>) once the game window exists. The layer has no class-style
// query; a window of class "Edit" stands for the "Edit" class style.
class DIWindowHost : public DIHost {
public:
    explicit DIWindowHost(HWND gameWindow) : game_(gameWindow) {}
    HWND foregroundWindow() override;
    HWND focusWindow() override;
    HWND parentWindow(HWND window) override;
    bool className(HWND window, char* out, int capacity) override;
    DWORD classStyle(HWND window) override;
    bool cursorPos(POINT& screen) override;
    void screenToClient(HWND window, POINT& p) override;
    void clientToScreen(HWND window, POINT& p) override;
    HWND windowFromPoint(POINT screen) override;
    void setCursorPos(int x, int y) override;
    void showCursor(bool show) override;
    void setRelativeMouse(bool on) override;
    UINT doubleClickTime() override;
    bool keyboardDelay(int& value) override;
    bool keyboardSpeed(int& value) override;
    bool buttonsSwapped() override;
    bool wheelPresent() override;
    int screenWidth() override;
    int screenHeight() override;

private:
    HWND game_;
};
