/*
 * Answers the input module's window questions by forwarding them to Win32-style calls of the
 * window layer; only relative mouse mode goes to the input backend. The game window passed to the
 * constructor is the basis for the point test and the screen size, while the other window queries
 * work on the handle they are given or on system state.
 */
#include "game/shell/input/di_host.h"

#include "platform/base/strings.h"
#include "platform/input/dinput.h"
#include "platform/window/window.h"

HWND DIWindowHost::foregroundWindow() { return GetForegroundWindow(); }
HWND DIWindowHost::focusWindow() { return GetFocus(); }
HWND DIWindowHost::parentWindow(HWND window) { return window ? GetParent(window) : nullptr; }
bool DIWindowHost::className(HWND window, char* out, int capacity) {
    return window && GetClassNameA(window, out, capacity) > 0;
}
// DI_vPoll only compares these values, so what matters is that "Edit" gets a different one from
// other classes. A window without a readable class name gives 0.
DWORD DIWindowHost::classStyle(HWND window) {
    char name[64] = {};
    if (!className(window, name, sizeof name)) return 0;
    return qel::stricmp(name, "Edit") == 0 ? 0x4088u : 0x0003u;
}
bool DIWindowHost::cursorPos(POINT& screen) { return GetCursorPos(&screen) != FALSE; }
void DIWindowHost::screenToClient(HWND window, POINT& p) { ScreenToClient(window, &p); }
void DIWindowHost::clientToScreen(HWND window, POINT& p) { ClientToScreen(window, &p); }
HWND DIWindowHost::windowFromPoint(POINT screen) {
    // Only the game window matters: is the point inside its client area?
    POINT p = screen;
    RECT r{};
    if (!game_ || !ScreenToClient(game_, &p) || !GetClientRect(game_, &r)) return nullptr;
    // Right and bottom are exclusive: a client area 640 wide takes x from 0 to 639.
    return (p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom) ? game_ : nullptr;
}
void DIWindowHost::setCursorPos(int x, int y) { SetCursorPos(x, y); }
void DIWindowHost::showCursor(bool show) { ShowCursor(show ? TRUE : FALSE); }
void DIWindowHost::setRelativeMouse(bool on) { qel::input::backend().setRelativeMode(on); }
UINT DIWindowHost::doubleClickTime() { return GetDoubleClickTime(); }
// On false, DI_bCreate falls back to a 500 ms delay.
bool DIWindowHost::keyboardDelay(int& value) {
    return SystemParametersInfoA(SPI_GETKEYBOARDDELAY, 0, &value, 0) != FALSE;
}
bool DIWindowHost::keyboardSpeed(int& value) {
    return SystemParametersInfoA(SPI_GETKEYBOARDSPEED, 0, &value, 0) != FALSE;
}
bool DIWindowHost::buttonsSwapped() { return GetSystemMetrics(SM_SWAPBUTTON) != 0; }
bool DIWindowHost::wheelPresent() { return GetSystemMetrics(SM_MOUSEWHEELPRESENT) != 0; }
int DIWindowHost::screenWidth() {
    RECT r{};
    // Without a readable client area the size is 0, and DI_vSetCursorPos then clamps to 0.
    return (game_ && GetClientRect(game_, &r)) ? r.right - r.left : 0;
}
int DIWindowHost::screenHeight() {
    RECT r{};
    return (game_ && GetClientRect(game_, &r)) ? r.bottom - r.top : 0;
}
