/*
 * Turns raw DirectInput device data into the key and mouse state in g_Input, which the query
 * functions then read. DI_bCreate opens the devices and sets the repeat modes; after that
 * DI_vPoll, called once a frame, checks the focus, advances the key states, rebuilds the modifier
 * bits and ends with DI_vPollMouse. A second path, the window-message key table, is filled by
 * Keys_vOnKeyDown and Keys_vOnKeyUp and does not depend on the devices. Questions about windows,
 * cursor and system settings go through the installed DIHost.
 */
#include "game/shell/input/di.h"

#include "game/foundation/installed.h"

#include "game/foundation/qelerror.h"
#include "game/shell/input/di_host.h"
#include "platform/base/strings.h"
#include "platform/time/time.h"

#include <cstring>

InputState g_Input;

namespace {


// Keys in neither this list nor kEveryFrameKeys keep mode 0, KEYREPEAT_KEYBOARD, from the memset
// in DI_bCreate, so the arrow keys, for instance, auto-repeat.
constexpr int kOnceKeys[] = {
    DIK_ESCAPE, DIK_1, DIK_2, DIK_3, DIK_4, DIK_5, DIK_6, DIK_7, DIK_8, DIK_9, DIK_0, DIK_MINUS, DIK_EQUALS,
    DIK_TAB, DIK_W, DIK_R, DIK_T, DIK_O, DIK_P, DIK_D, DIK_F, DIK_G, DIK_H, DIK_GRAVE, DIK_BACKSLASH, DIK_M,
    DIK_F1, DIK_F2, DIK_F3, DIK_F4, DIK_F5, DIK_F6, DIK_F7, DIK_F8, DIK_F9, DIK_F10, DIK_F11, DIK_F12,
    DIK_SUBTRACT, DIK_ADD, DIK_NUMPAD0,
};
// The Shift, Ctrl and Alt keys must stay in this list: DI_vPoll rebuilds iKeyModifiers from
// DI_bKeyPressed, so in another mode a held modifier would drop out after its first frame.
constexpr int kEveryFrameKeys[] = {
    DIK_E, DIK_Y, DIK_U, DIK_A, DIK_J, DIK_K, DIK_L, DIK_Z, DIK_COMMA, DIK_LCONTROL, DIK_RCONTROL, DIK_LSHIFT,
    DIK_RSHIFT, DIK_LMENU, DIK_RMENU, DIK_NUMPAD1, DIK_NUMPAD2, DIK_NUMPAD3, DIK_NUMPAD4, DIK_NUMPAD5,
    DIK_NUMPAD6, DIK_NUMPAD7, DIK_NUMPAD8, DIK_NUMPAD9, DIK_LWIN, DIK_RWIN, DIK_APPS,
};

// Window-message latch keys (virtual-key codes).
constexpr int kLatchVKeys[] = {
    0x70 /*VK_F1*/, 0x76 /*VK_F7*/, '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 61, 0x1B /*VK_ESCAPE*/,
    0x09 /*VK_TAB*/, 0x08 /*VK_BACK*/, 'B', 'C', 'F', 'I', 'D', 'E', 'G', 'S', 'V', 'H', 'R', 'Q',
    0xDB /*VK_OEM_4*/, 0xDD /*VK_OEM_6*/, 'T', 0x79 /*VK_F10*/,
};
constexpr int VK_SHIFT_CODE = 0x10;
constexpr int VK_CONTROL_CODE = 0x11;

// The gaps in the scan-code ranges leave out Escape (1), Tab (15), Enter (28) and the Ctrl, Shift
// and Alt keys, so these still reach the game while a text entry is open.
bool isTypingKey(int sc) {
    return (sc >= 2 && sc <= 14) || (sc >= 16 && sc <= 27) || (sc >= 30 && sc <= 41) || (sc >= 43 && sc <= 53) ||
           sc == 55 || sc == 57;
}

// While the interface's chat line, name-body screen or load and save screen
// is open, the typing keys belong to it.
bool textEntryOpen() { return qel::Installed<InputFocus>::get().bTextEntryOpen(); }

// The partner of a key that counts as the same key, or -1.
int pairedKey(int sc) {
    // Each pair is listed in both directions, so asking for either key finds a press of the other.
    switch (sc) {
    case DIK_MINUS: return DIK_SUBTRACT;
    case DIK_SUBTRACT: return DIK_MINUS;
    case DIK_EQUALS: return DIK_ADD;
    case DIK_ADD: return DIK_EQUALS;
    case DIK_RETURN: return DIK_NUMPADENTER;
    case DIK_NUMPADENTER: return DIK_RETURN;
    default: return -1;
    }
}

// Tests the key, then its partner, and applies the text-entry block to each on its own. With a
// text entry open, DIK_MINUS (12) is refused at once, while DIK_SUBTRACT (74) still answers from
// its own state but no longer from the minus key.
bool keyStateIs(int sc, bool pressedOnly) {
    if (sc < 0 || sc > 255) return false;
    auto test = [pressedOnly](int k) {
        uint8_t s = g_Input.aKeyStates[k].state;
        return pressedOnly ? s == KEYSTATE_PRESSED : (s == KEYSTATE_PRESSED || s == KEYSTATE_HELD);
    };
    bool suppressed = textEntryOpen();
    if (suppressed && isTypingKey(sc)) return false;
    if (test(sc)) return true;
    int other = pairedKey(sc);
    if (other >= 0 && !(suppressed && isTypingKey(other)) && test(other)) return true;
    return false;
}

bool requirementMet(int requirement, bool held) {
    if (requirement > 0) return held;
    if (requirement < 0) return !held;
    return true;
}

// The key must be in its PRESSED frame, not just held, while the modifiers come from the bits of
// the latest DI_vPoll.
bool comboPressed(int sc, int shift, int alt, int ctrl) {
    return DI_bKeyPressed(sc) && requirementMet(shift, DI_bShiftDown()) && requirementMet(alt, DI_bAltDown()) &&
           requirementMet(ctrl, DI_bCtrlDown());
}

// Takes the pointer by reference and nulls it, so a repeated release does nothing.
void releaseDevice(IDirectInputDevice2A*& device) {
    if (!device) return;
    device->Unacquire();
    device->Release();
    device = nullptr;
}

// Fills `out` as soon as the device interface exists, before the format and cooperative level are
// set. When one of those later steps fails, the device stays in `out`, and the caller has to
// release it; DI_bCreate does so through DI_vRelease.
bool createDevice(const GUID& guid, const DIDATAFORMAT& format, DWORD level, HWND window,
                  IDirectInputDevice2A*& out, const char* what) {
    IDirectInputDeviceA* first = nullptr;
    HRESULT hr = g_Input.pDI->CreateDevice(guid, &first, nullptr);
    if (FAILED(hr)) {
        FatalError(__FILE__, __LINE__, ERR_DIRECTX, hr, "CreateDevice (%s) failed", what);
        return false;
    }
    void* second = nullptr;
    hr = first->QueryInterface(IID_IDirectInputDevice2A, &second);
    // The first interface is dropped whether or not the query worked; on success `second` holds
    // its own reference.
    first->Release();
    if (FAILED(hr)) {
        FatalError(__FILE__, __LINE__, ERR_DIRECTX, hr, "QueryInterface (%s) failed", what);
        return false;
    }
    out = static_cast<IDirectInputDevice2A*>(second);
    hr = out->SetDataFormat(&format);
    if (FAILED(hr)) {
        FatalError(__FILE__, __LINE__, ERR_DIRECTX, hr, "SetDataFormat (%s) failed", what);
        return false;
    }
    hr = out->SetCooperativeLevel(window, level);
    if (FAILED(hr)) {
        FatalError(__FILE__, __LINE__, ERR_DIRECTX, hr, "SetCooperativeLevel (%s) failed", what);
        return false;
    }
    return true;
}

// Fetches a device state, acquiring and trying once more when the device was
// lost or not acquired. Returns the final result.
HRESULT fetchState(IDirectInputDevice2A* device, DWORD size, void* data) {
    HRESULT hr = device->GetDeviceState(size, data);
    if (hr == DIERR_INPUTLOST || hr == DIERR_NOTACQUIRED) {
        hr = device->Acquire();
        // Any failure to acquire is reported as DIERR_NOTACQUIRED, which DI_vPoll takes as "keep
        // the last key states" rather than "all keys up".
        if (FAILED(hr)) return DIERR_NOTACQUIRED;
        hr = device->GetDeviceState(size, data);
    }
    return hr;
}

// Leaves the position, the wheel and the waiting first click as they were. Since the previous
// buttons are cleared too, a button still held when polling resumes counts as a new press.
void clearMouseButtonsAndMotion() {
    g_Input.MouseState.iButtons = 0;
    g_Input.MouseState.iPrevButtons = 0;
    g_Input.MouseState.dx = 0;
    g_Input.MouseState.dy = 0;
}

}  // namespace

// --- window-system host -------------------------------------------------------------

HWND DIDefaultHost::foregroundWindow() { return gameIsForeground ? gameWindow : otherWindow(); }
HWND DIDefaultHost::focusWindow() {
    if (!gameIsForeground) return otherWindow();
    if (editFocus) return editWindow();
    if (listBoxFocus) return listBoxWindow();
    return gameWindow;
}
HWND DIDefaultHost::parentWindow(HWND window) {
    return (window == editWindow() || window == listBoxWindow()) ? gameWindow : nullptr;
}
bool DIDefaultHost::className(HWND window, char* out, int capacity) {
    const char* name = window == editWindow() ? "Edit" : window == listBoxWindow() ? "ListBox" : "Render Window";
    qel::copyText(out, static_cast<size_t>(capacity), name);
    return true;
}
// The edit style must differ from the other two, because DI_vPoll recognizes a text field by its
// class style alone.
DWORD DIDefaultHost::classStyle(HWND window) {
    if (window == editWindow()) return 0x4088;
    if (window == listBoxWindow()) return 0x0008;
    return 0x0003;
}
bool DIDefaultHost::cursorPos(POINT& screen) { return qel::input::backend().cursorPos(screen); }
HWND DIDefaultHost::windowFromPoint(POINT screen) {
    POINT p{};
    // The backend is asked only whether the cursor is inside the game window; the position tested
    // below is the caller's point.
    if (!qel::input::backend().cursorPos(p)) return nullptr;  // outside the game window
    if (screen.x < 0 || screen.y < 0 || screen.x >= width || screen.y >= height) return nullptr;
    return gameWindow;
}
void DIDefaultHost::setCursorPos(int x, int y) { qel::input::backend().warpCursor(x, y); }
void DIDefaultHost::showCursor(bool show) { qel::input::backend().showCursor(show); }
void DIDefaultHost::setRelativeMouse(bool on) { qel::input::backend().setRelativeMode(on); }

DIHost& DI_rGetHost() { return qel::Installed<DIHost>::get(); }

// --- window-message key table ------------------------------------------------------

void Keys_vOnKeyDown(WPARAM vk) {
    if (vk > 255) return;
    stcWMKey& k = g_Input.aWMKeys[vk];
    k.iDown = 1;
    // The latch outlives the key-up, so a press and release between two reads is still seen once.
    if (k.iLatch) k.iPressedLatch = 1;
}

void Keys_vOnKeyUp(WPARAM vk) {
    if (vk > 255) return;
    g_Input.aWMKeys[vk].iDown = 0;
}

// Clears the latch flags too: afterwards every key reads as plain up or down until
// Keys_vToggleLatchKeys is called again.
void Keys_vResetVirtualKeys() {
    std::memset(g_Input.aWMKeys, 0, sizeof g_Input.aWMKeys);
    g_Input.iVKShiftDown = 0;
    g_Input.iVKCtrlDown = 0;
}

// Flips each flag, so a second call undoes the first.
void Keys_vToggleLatchKeys() {
    for (int vk : kLatchVKeys) g_Input.aWMKeys[vk].iLatch = !g_Input.aWMKeys[vk].iLatch;
}

// Reading a latched key consumes its press: a second read returns 0 until the next key-down
// message. An unlatched key just reports whether it is down.
static int32_t readVirtualKey(int vk) {
    stcWMKey& k = g_Input.aWMKeys[vk];
    if (!k.iLatch) return k.iDown;
    int32_t v = k.iPressedLatch;
    k.iPressedLatch = 0;
    return v;
}

// Shift and Ctrl are not in kLatchVKeys, so toggling the latches leaves these two following the
// real key position.
void Keys_vUpdateVirtualModifiers() {
    g_Input.iVKShiftDown = readVirtualKey(VK_SHIFT_CODE);
    g_Input.iVKCtrlDown = readVirtualKey(VK_CONTROL_CODE);
}

// --- creation and release ------------------------------------------------------------

bool DI_bCreate(HINSTANCE instance, HWND window) {
    // Closes what an earlier call opened, so that creating again does not leak the old devices.
    DI_vRelease();
    HRESULT hr = DirectInputCreateA(instance, DIRECTINPUT_VERSION_700, &g_Input.pDI, nullptr);
    if (FAILED(hr)) {
        FatalError(__FILE__, __LINE__, ERR_DIRECTX, hr, "DirectInputCreate failed");
        g_Input.pDI = nullptr;
        return false;
    }
    // Background access lets the keyboard be read while another window is in front, which is why
    // DI_vPoll has to check the focus itself.
    if (!createDevice(GUID_SysKeyboard, c_dfDIKeyboard, DISCL_NONEXCLUSIVE | DISCL_BACKGROUND, window, g_Input.pKeyboard,
                      "keyboard")) {
        DI_vRelease();
        return false;
    }

    DIHost& host = DI_rGetHost();
    int value = 0;
    // A system delay setting of 0 to 3 becomes 250 to 1000 ms; setting 1 gives (1 + 1) * 250 =
    // 500, the same as the fallback.
    g_Input.uKeyRepeatDelay = host.keyboardDelay(value) ? static_cast<uint32_t>((value + 1) * 250) : 500u;
    // `value` may still hold the delay setting here, so a failed query must overwrite it. Speed 15
    // gives 417 - 12 * 15 = 237 ms between repeats, and the fastest setting, 31, gives 45 ms.
    if (!host.keyboardSpeed(value)) value = 15;
    g_Input.uKeyRepeatInterval = static_cast<uint32_t>(417 - 12 * value);
    // Has to come before the two loops, since it also wipes the repeat modes.
    std::memset(g_Input.aKeyStates, 0, sizeof g_Input.aKeyStates);
    for (int k : kOnceKeys) g_Input.aKeyStates[k].repeatMode = KEYREPEAT_ONCE;
    for (int k : kEveryFrameKeys) g_Input.aKeyStates[k].repeatMode = KEYREPEAT_EVERY_FRAME;

    // A mouse failure closes the keyboard as well, so the caller gets both devices or none.
    if (!createDevice(GUID_SysMouse, c_dfDIMouse, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND, window, g_Input.pMouse,
                      "mouse")) {
        DI_vRelease();
        return false;
    }

    g_Input.bButtonsSwapped = host.buttonsSwapped();
    g_Input.bWheelPresent = host.wheelPresent();
    std::memset(&g_Input.MouseState, 0, sizeof g_Input.MouseState);
    g_Input.iKeyModifiers = 0;
    g_Input.bCaptured = false;
    g_Input.hGameWindow = window;
    return true;
}

// Devices go before the DirectInput object that made them. The key tables, mouse state and game
// window handle are left alone.
void DI_vRelease() {
    releaseDevice(g_Input.pMouse);
    releaseDevice(g_Input.pKeyboard);
    if (g_Input.pDI) {
        g_Input.pDI->Release();
        g_Input.pDI = nullptr;
    }
}

// --- per-frame poll ----------------------------------------------------------------------

void DI_vPoll() {
    g_Input.iKeyModifiers = 0;
    DIHost& host = DI_rGetHost();
    HWND foreground = host.foregroundWindow();
    HWND parent = foreground ? host.parentWindow(foreground) : nullptr;
    HWND focus = host.focusWindow();

    // The edit class style is learned the first time a window of class "Edit" has the focus and is
    // then kept.
    if (g_Input.dwEditClassStyle == 0 && focus) {
        char name[64] = {};
        if (host.className(focus, name, sizeof name) && qel::stricmp(name, "Edit") == 0)
            g_Input.dwEditClassStyle = host.classStyle(focus);
    }

    // Keys count when the foreground window itself has the focus, or when the focused child is not
    // a text field. With DIDefaultHost a focused list box (0x0008) passes and an edit field
    // (0x4088) does not.
    bool focusOk = (focus == foreground) || (host.classStyle(focus) != g_Input.dwEditClassStyle);
    bool windowOk = foreground != nullptr && (foreground == g_Input.hGameWindow || parent == g_Input.hGameWindow);
    if (!focusOk || !windowOk || !g_Input.pKeyboard) {
        // A key still held when the focus returns therefore starts again as PRESSED.
        for (stcKeyState& k : g_Input.aKeyStates) k.state = KEYSTATE_UP;
    } else {
        uint8_t keys[256];
        HRESULT hr = fetchState(g_Input.pKeyboard, sizeof keys, keys);
        // When the keyboard could not be acquired the last states stand; any other failure below
        // reads as all keys released.
        bool keep = (hr == DIERR_NOTACQUIRED || hr == DIERR_INPUTLOST);
        if (!keep) {
            if (FAILED(hr)) std::memset(keys, 0, sizeof keys);
            uint32_t now = GetTickCount();
            for (int i = 0; i < 256; ++i) {
                stcKeyState& k = g_Input.aKeyStates[i];
                if (!(keys[i] & 0x80)) {
                    k.state = KEYSTATE_UP;
                } else if (k.state == KEYSTATE_UP) {
                    k.state = KEYSTATE_PRESSED;
                    // With a delay of 500 and an interval of 237, a key pressed at tick 1000 fires
                    // again in the first poll from tick 1500 on, and next 237 ms after that poll.
                    k.uNextRepeat = now + g_Input.uKeyRepeatDelay;
                } else if (k.repeatMode == KEYREPEAT_ONCE) {
                    k.state = KEYSTATE_HELD;
                } else if (k.repeatMode == KEYREPEAT_EVERY_FRAME) {
                    k.state = KEYSTATE_PRESSED;
                } else {
                    k.state = KEYSTATE_HELD;
                    // Unsigned difference: the tick counter wraps.
                    if (static_cast<int32_t>(now - k.uNextRepeat) >= 0) {
                        k.state = KEYSTATE_PRESSED;
                        k.uNextRepeat = now + g_Input.uKeyRepeatInterval;
                    }
                }
            }
        }
        // Runs even when the old states were kept, because the bits were zeroed at the start of
        // the poll. Modifiers are not typing keys, so an open text entry does not hide them.
        if (DI_bKeyPressed(DIK_LSHIFT) || DI_bKeyPressed(DIK_RSHIFT)) g_Input.iKeyModifiers |= KEYMOD_SHIFT;
        if (DI_bKeyPressed(DIK_LCONTROL) || DI_bKeyPressed(DIK_RCONTROL)) g_Input.iKeyModifiers |= KEYMOD_CTRL;
        if (DI_bKeyPressed(DIK_LMENU) || DI_bKeyPressed(DIK_RMENU)) g_Input.iKeyModifiers |= KEYMOD_ALT;
    }
    DI_vPollMouse();
}

void DI_vPollMouse() {
    DIHost& host = DI_rGetHost();
    // Stricter than the keyboard test: the game window itself must be in front and have the focus,
    // so a focused child control stops the mouse.
    if (host.foregroundWindow() != g_Input.hGameWindow || host.focusWindow() != g_Input.hGameWindow || !g_Input.hGameWindow) {
        clearMouseButtonsAndMotion();
        return;
    }
    stcMouseState& m = g_Input.MouseState;
    if (g_Input.bCaptured) {
        // While captured, the reported position stays at the saved point; motion comes from the
        // device further down and stays 0 if that read fails.
        m.x = m.iPrevX = g_Input.CapturedPoint.x;
        m.y = m.iPrevY = g_Input.CapturedPoint.y;
        m.dx = m.dy = 0;
    } else {
        POINT p{};
        if (!host.cursorPos(p) || host.windowFromPoint(p) != g_Input.hGameWindow) {
            clearMouseButtonsAndMotion();
            return;
        }
        host.screenToClient(g_Input.hGameWindow, p);
        m.iPrevX = m.x;
        m.iPrevY = m.y;
        m.x = p.x;
        m.y = p.y;
        m.dx = m.x - m.iPrevX;
        m.dy = m.y - m.iPrevY;
    }

    m.iPrevButtons = m.iButtons;
    m.iButtons = 0;
    m.iWheel = 0;
    if (g_Input.pMouse) {
        DIMOUSESTATE s{};
        if (SUCCEEDED(fetchState(g_Input.pMouse, sizeof s, &s))) {
            // The wheel reports 120 per notch, so 240 gives 2 and anything short of 120 gives 0.
            m.iWheel = s.lZ / 120;
            // Bit 1 means the primary button, whichever side it is on: with swapped buttons the
            // first physical button sets bit 2 instead.
            if (s.rgbButtons[0] & 0x80) m.iButtons |= g_Input.bButtonsSwapped ? 2 : 1;
            if (s.rgbButtons[1] & 0x80) m.iButtons |= g_Input.bButtonsSwapped ? 1 : 2;
            if (s.rgbButtons[2] & 0x80) m.iButtons |= 4;
            if (s.rgbButtons[3] & 0x80) m.iButtons |= 8;
            if (g_Input.bCaptured) {
                m.dx = s.lX;
                m.dy = s.lY;
            }
        }
    }

    m.bDoubleClick = 0;
    uint32_t now = GetTickCount();
    // Only a change from no button at all to some button counts as a click.
    if (m.iButtons != 0 && m.iPrevButtons == 0) {
        if (m.uFirstClickTime != 0) {
            int ddx = m.x - m.iFirstClickX, ddy = m.y - m.iFirstClickY;
            // The second click must use the same buttons and lie within 2 pixels on each axis:
            // from (100, 100), a click at (102, 98) matches and one at (103, 100) does not.
            if (m.iButtons == m.iFirstClickButtons && ddx >= -2 && ddx <= 2 && ddy >= -2 && ddy <= 2) {
                m.bDoubleClick = 1;
                // Forgets the first click, so a third quick click starts a new pair instead of
                // making another double click.
                m.uFirstClickTime = 0;
                return;
            }
        } else {
            // A click at tick 0 would read as "no click waits": count it as 1.
            m.uFirstClickTime = now ? now : 1;
            m.iFirstClickButtons = m.iButtons;
            m.iFirstClickX = m.x;
            m.iFirstClickY = m.y;
        }
    }
    // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFF00 to 0x100 it
    // is 512 ms.
    if (m.uFirstClickTime != 0 && now - m.uFirstClickTime > host.doubleClickTime()) m.uFirstClickTime = 0;
}

// --- queries ------------------------------------------------------------------------------

bool DI_bKeyPressed(int scanCode) { return keyStateIs(scanCode, true); }
bool DI_bKeyDown(int scanCode) { return keyStateIs(scanCode, false); }
bool DI_bKeyComboPressed(int sc, int shift, int alt, int ctrl) { return comboPressed(sc, shift, alt, ctrl); }
bool DI_bKeyComboTriggered(int sc, int shift, int alt, int ctrl) { return comboPressed(sc, shift, alt, ctrl); }
bool DI_bShiftDown() { return (g_Input.iKeyModifiers & KEYMOD_SHIFT) != 0; }
bool DI_bCtrlDown() { return (g_Input.iKeyModifiers & KEYMOD_CTRL) != 0; }
bool DI_bAltDown() { return (g_Input.iKeyModifiers & KEYMOD_ALT) != 0; }

// Returns the lowest pressed code. Paired keys count for each other, so numpad Enter is reported
// as DIK_RETURN, whose code is lower. Typing keys are passed over while a text entry is open.
int DI_iGetAnyKey() {
    for (int sc = 0; sc < 256; ++sc) {
        if (sc == DIK_LSHIFT || sc == DIK_RSHIFT || sc == DIK_LCONTROL || sc == DIK_RCONTROL || sc == DIK_LMENU ||
            sc == DIK_RMENU)
            continue;
        if (DI_bKeyPressed(sc)) return sc;
    }
    return -1;
}

void DI_vCaptureMouse(bool capture) {
    // Repeated calls must not reach the host: Windows counts ShowCursor calls, and an unmatched
    // one would leave the cursor hidden or shown.
    if (capture == g_Input.bCaptured) return;
    DIHost& host = DI_rGetHost();
    if (capture) {
        host.showCursor(false);
        POINT p{};
        if (host.cursorPos(p)) host.screenToClient(g_Input.hGameWindow, p);
        g_Input.CapturedPoint = p;
        host.setRelativeMouse(true);
    } else {
        host.setRelativeMouse(false);
        // Puts the cursor back where the capture began, or where DI_vSetCursorPos moved the saved
        // point since.
        POINT p = g_Input.CapturedPoint;
        host.clientToScreen(g_Input.hGameWindow, p);
        host.setCursorPos(p.x, p.y);
        host.showCursor(true);
    }
    g_Input.bCaptured = capture;
}

bool DI_bIsMouseCaptured() { return g_Input.bCaptured; }

void DI_vSetCursorPos(int x, int y) {
    DIHost& host = DI_rGetHost();
    int w = host.screenWidth(), h = host.screenHeight();
    // The upper limit is applied first, so a screen size of 0 ends at 0 and not at -1. With a
    // width of 640, x = 700 becomes 639.
    if (x > w - 1) x = w - 1;
    if (x < 0) x = 0;
    if (y > h - 1) y = h - 1;
    if (y < 0) y = 0;
    if (g_Input.bCaptured) {
        // The real cursor stays put during capture; the new point shows in the next poll and is
        // used on release.
        g_Input.CapturedPoint = POINT{x, y};
    } else {
        POINT p{x, y};
        host.clientToScreen(g_Input.hGameWindow, p);
        host.setCursorPos(p.x, p.y);
    }
    // Storing the new position here keeps the next poll from reading the jump as mouse motion.
    g_Input.MouseState.x = x;
    g_Input.MouseState.y = y;
    g_Input.MouseState.dx = 0;
    g_Input.MouseState.dy = 0;
}
