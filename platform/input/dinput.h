// Keyboard and mouse in the DirectInput 7 call shape: the game creates the
// input object, opens the system keyboard and mouse, acquires them and reads
// their whole state once a frame. Key states are indexed by DIK scan codes
// (PC scan-code set 1, extended keys with 0x80), the numbering that the key
// binding files store.
//
// Behind the objects sits one input backend: SDL2 in the running program, or
// a headless backend that tests script frame by frame on the injectable clock
// of platform/time.
#pragma once

#include "platform/base/installed.h"
#include "platform/base/win32types.h"

#include <cstdint>
#include <vector>

constexpr DWORD DIRECTINPUT_VERSION_700 = 0x0700;

// Result codes.
constexpr HRESULT DI_OK = S_OK;
constexpr HRESULT DI_NOEFFECT = S_FALSE;
constexpr HRESULT DIERR_INPUTLOST = static_cast<HRESULT>(0x8007001Eu);
constexpr HRESULT DIERR_NOTACQUIRED = static_cast<HRESULT>(0x8007000Cu);
constexpr HRESULT DIERR_NOTINITIALIZED = static_cast<HRESULT>(0x80070015u);
constexpr HRESULT DIERR_INVALIDPARAM = E_INVALIDARG;
constexpr HRESULT DIERR_OTHERAPPHASPRIO = static_cast<HRESULT>(0x80070005u);
constexpr HRESULT DIERR_DEVICENOTREG = static_cast<HRESULT>(0x80040154u);
constexpr HRESULT DIERR_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT DIERR_OLDDIRECTINPUTVERSION = static_cast<HRESULT>(0x8007047Eu);
constexpr HRESULT DIERR_BETADIRECTINPUTVERSION = static_cast<HRESULT>(0x80070481u);

// Cooperative levels.
constexpr DWORD DISCL_EXCLUSIVE = 0x01;
constexpr DWORD DISCL_NONEXCLUSIVE = 0x02;
constexpr DWORD DISCL_FOREGROUND = 0x04;
constexpr DWORD DISCL_BACKGROUND = 0x08;

// Device and interface identifiers (values of this layer).
extern const GUID GUID_SysKeyboard;
extern const GUID GUID_SysMouse;
extern const GUID IID_IDirectInputDeviceA;
extern const GUID IID_IDirectInputDevice2A;

// Data formats: the keyboard's 256 bytes and the mouse's DIMOUSESTATE.
struct DIDATAFORMAT {
    DWORD dwSize;
    DWORD dwDataSize;
    DWORD dwKind;  // 1 keyboard, 2 mouse
};
extern const DIDATAFORMAT c_dfDIKeyboard;
extern const DIDATAFORMAT c_dfDIMouse;

struct DIMOUSESTATE {
    LONG lX;  // relative motion since the last read
    LONG lY;
    LONG lZ;  // wheel, 120 per notch
    BYTE rgbButtons[4];  // 0x80 = down
};

class IDirectInputDeviceA {
public:
    virtual ~IDirectInputDeviceA() = default;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    virtual HRESULT QueryInterface(const GUID& iid, void** out) = 0;
    virtual HRESULT SetDataFormat(const DIDATAFORMAT* format) = 0;
    virtual HRESULT SetCooperativeLevel(HWND window, DWORD flags) = 0;
    virtual HRESULT Acquire() = 0;
    virtual HRESULT Unacquire() = 0;
    virtual HRESULT GetDeviceState(DWORD size, void* data) = 0;
};
class IDirectInputDevice2A : public IDirectInputDeviceA {
public:
    virtual HRESULT Poll() = 0;
};
typedef IDirectInputDeviceA* LPDIRECTINPUTDEVICEA;
typedef IDirectInputDevice2A* LPDIRECTINPUTDEVICE2A;

class IDirectInputA {
public:
    virtual ~IDirectInputA() = default;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    virtual HRESULT CreateDevice(const GUID& device, IDirectInputDeviceA** out, void* outer) = 0;
};
typedef IDirectInputA* LPDIRECTINPUTA;

// Version 0x0700 (and the older 0x0300 to 0x0600) is accepted; a newer
// version gives DIERR_BETADIRECTINPUTVERSION, an older one
// DIERR_OLDDIRECTINPUTVERSION.
HRESULT DirectInputCreateA(HINSTANCE instance, DWORD version, IDirectInputA** out, void* outer);

// DIK scan codes.
enum : int {
    DIK_ESCAPE = 0x01, DIK_1 = 0x02, DIK_2 = 0x03, DIK_3 = 0x04, DIK_4 = 0x05, DIK_5 = 0x06, DIK_6 = 0x07,
    DIK_7 = 0x08, DIK_8 = 0x09, DIK_9 = 0x0A, DIK_0 = 0x0B, DIK_MINUS = 0x0C, DIK_EQUALS = 0x0D,
    DIK_BACK = 0x0E, DIK_TAB = 0x0F, DIK_Q = 0x10, DIK_W = 0x11, DIK_E = 0x12, DIK_R = 0x13, DIK_T = 0x14,
    DIK_Y = 0x15, DIK_U = 0x16, DIK_I = 0x17, DIK_O = 0x18, DIK_P = 0x19, DIK_LBRACKET = 0x1A,
    DIK_RBRACKET = 0x1B, DIK_RETURN = 0x1C, DIK_LCONTROL = 0x1D, DIK_A = 0x1E, DIK_S = 0x1F, DIK_D = 0x20,
    DIK_F = 0x21, DIK_G = 0x22, DIK_H = 0x23, DIK_J = 0x24, DIK_K = 0x25, DIK_L = 0x26, DIK_SEMICOLON = 0x27,
    DIK_APOSTROPHE = 0x28, DIK_GRAVE = 0x29, DIK_LSHIFT = 0x2A, DIK_BACKSLASH = 0x2B, DIK_Z = 0x2C,
    DIK_X = 0x2D, DIK_C = 0x2E, DIK_V = 0x2F, DIK_B = 0x30, DIK_N = 0x31, DIK_M = 0x32, DIK_COMMA = 0x33,
    DIK_PERIOD = 0x34, DIK_SLASH = 0x35, DIK_RSHIFT = 0x36, DIK_MULTIPLY = 0x37, DIK_LMENU = 0x38,
    DIK_SPACE = 0x39, DIK_CAPITAL = 0x3A, DIK_F1 = 0x3B, DIK_F2 = 0x3C, DIK_F3 = 0x3D, DIK_F4 = 0x3E,
    DIK_F5 = 0x3F, DIK_F6 = 0x40, DIK_F7 = 0x41, DIK_F8 = 0x42, DIK_F9 = 0x43, DIK_F10 = 0x44,
    DIK_NUMLOCK = 0x45, DIK_SCROLL = 0x46, DIK_NUMPAD7 = 0x47, DIK_NUMPAD8 = 0x48, DIK_NUMPAD9 = 0x49,
    DIK_SUBTRACT = 0x4A, DIK_NUMPAD4 = 0x4B, DIK_NUMPAD5 = 0x4C, DIK_NUMPAD6 = 0x4D, DIK_ADD = 0x4E,
    DIK_NUMPAD1 = 0x4F, DIK_NUMPAD2 = 0x50, DIK_NUMPAD3 = 0x51, DIK_NUMPAD0 = 0x52, DIK_DECIMAL = 0x53,
    DIK_OEM_102 = 0x56, DIK_F11 = 0x57, DIK_F12 = 0x58, DIK_NUMPADENTER = 0x9C, DIK_RCONTROL = 0x9D,
    DIK_DIVIDE = 0xB5, DIK_SYSRQ = 0xB7, DIK_RMENU = 0xB8, DIK_PAUSE = 0xC5, DIK_HOME = 0xC7, DIK_UP = 0xC8,
    DIK_PRIOR = 0xC9, DIK_LEFT = 0xCB, DIK_RIGHT = 0xCD, DIK_END = 0xCF, DIK_DOWN = 0xD0, DIK_NEXT = 0xD1,
    DIK_INSERT = 0xD2, DIK_DELETE = 0xD3, DIK_LWIN = 0xDB, DIK_RWIN = 0xDC, DIK_APPS = 0xDD,
};

namespace qel::input {

enum class Device { Keyboard = 0, Mouse = 1 };

// What the device objects read. One backend is current at a time.
class Backend {
public:
    virtual ~Backend() = default;
    // 256 bytes by DIK code, 0x80 for a key that is down.
    virtual void readKeyboard(uint8_t keys[256]) = 0;
    // Motion and wheel gathered since the last read (and then cleared),
    // buttons as they are now.
    virtual void readMouse(DIMOUSESTATE& state) = 0;
    // True once after the device was lost; the device object then reads as
    // not acquired.
    virtual bool takeLost(Device device) = 0;
    // False while acquiring must fail (a lost device that is not back yet).
    virtual bool canAcquire(Device device) = 0;
    // Cursor position in client pixels of the game window; false when the
    // cursor is outside it.
    virtual bool cursorPos(POINT& client) = 0;
    virtual void warpCursor(int x, int y) = 0;
    virtual void showCursor(bool show) = 0;
    // Relative mode for a captured mouse: the cursor is hidden and pinned.
    virtual void setRelativeMode(bool on) = 0;
};

// The backend that answers when none is installed: at its first question it
// picks the SDL backend when SDL's video is initialised and QEL_HEADLESS is
// not set, else the headless one, and passes every question on to it.
class AutomaticBackend final : public Backend {
public:
    void readKeyboard(uint8_t keys[256]) override;
    void readMouse(DIMOUSESTATE& state) override;
    bool takeLost(Device device) override;
    bool canAcquire(Device device) override;
    bool cursorPos(POINT& client) override;
    void warpCursor(int x, int y) override;
    void showCursor(bool show) override;
    void setRelativeMode(bool on) override;
};

// The current backend: the installed one (qel::Installed<Backend>, not
// owned; null goes back to the automatic choice).
Backend& backend();
// A new SDL backend (SDL's video must be initialised); it watches SDL's
// events from its creation on.
Backend* newSdlBackend();

// Scripted keyboard and mouse for tests. Frames take effect at their time on
// the clock of platform/time; direct setters change the state at once.
class HeadlessInput : public Backend {
public:
    struct Frame {
        uint64_t atMs = 0;
        std::vector<int> keysDown;  // DIK codes held from this frame on
        int dx = 0, dy = 0;         // motion delivered once
        int wheelNotches = 0;       // delivered once, 120 per notch
        uint8_t buttons = 0;        // bit 0..3 = DirectInput buttons 0..3
        int cursorX = -1, cursorY = -1;  // -1: unchanged
    };

    void script(const Frame& frame);  // frames must come in time order
    void setKey(int dik, bool down);
    void releaseAllKeys();
    void moveMouse(int dx, int dy);
    void turnWheel(int notches);
    void setButtons(uint8_t buttons);
    void setCursor(int x, int y);
    void setCursorInside(bool inside) { cursorInside_ = inside; }
    // The device reads DIERR_INPUTLOST once; then `failedAcquires` attempts
    // to acquire it fail before it comes back.
    void loseDevice(Device device, int failedAcquires = 0);

    bool cursorVisible() const { return cursorVisible_; }
    bool relativeMode() const { return relative_; }

    void readKeyboard(uint8_t keys[256]) override;
    void readMouse(DIMOUSESTATE& state) override;
    bool takeLost(Device device) override;
    bool canAcquire(Device device) override;
    bool cursorPos(POINT& client) override;
    void warpCursor(int x, int y) override;
    void showCursor(bool show) override;
    void setRelativeMode(bool on) override;

private:
    void applyDueFrames();
    std::vector<Frame> pending_;
    uint8_t keys_[256] = {};
    int dx_ = 0, dy_ = 0, wheel_ = 0;
    uint8_t buttons_ = 0;
    POINT cursor_{0, 0};
    bool cursorInside_ = true;
    bool cursorVisible_ = true;
    bool relative_ = false;
    bool lost_[2] = {false, false};
    int failAcquires_[2] = {0, 0};
};

// The DIK code of an SDL scancode (SDL_Scancode numbering), 0 when the key
// has none.
int dikFromSdlScancode(int sdlScancode);
// The SDL scancode of a DIK code, 0 (SDL_SCANCODE_UNKNOWN) when none.
int sdlScancodeFromDik(int dik);

}  // namespace qel::input

template <>
struct qel::InstalledDefault<qel::input::Backend> {
    using type = qel::input::AutomaticBackend;
};
