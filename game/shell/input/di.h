// Keyboard and mouse input: the per-frame key table by DirectInput scan code
// with its repeat modes, the Shift/Ctrl/Alt bits, the mouse state, and the
// window-message key table that the game window procedure fills.
#pragma once

#include "platform/base/win32types.h"
#include "platform/input/dinput.h"

#include <cstdint>

class DIHost;

enum KeyState : uint8_t {
    KEYSTATE_UP = 0,
    KEYSTATE_PRESSED = 1,  // the frame of the press and of each repeat
    KEYSTATE_HELD = 2,
};

enum KeyRepeatMode : uint8_t {
    KEYREPEAT_KEYBOARD = 0,     // keyboard auto-repeat
    KEYREPEAT_ONCE = 1,         // once per press
    KEYREPEAT_EVERY_FRAME = 2,  // every frame while held
};

struct stcKeyState {
    uint8_t state;        // KeyState
    uint8_t repeatMode;   // KeyRepeatMode
    uint32_t uNextRepeat; // GetTickCount milliseconds
};

// Modifier bits (InputState::iKeyModifiers), read directly by the interface.
constexpr int KEYMOD_SHIFT = 1;
constexpr int KEYMOD_CTRL = 2;
constexpr int KEYMOD_ALT = 4;

struct stcMouseState {
    int32_t x, y;            // client coordinates of the game window
    int32_t iPrevX, iPrevY;
    int32_t dx, dy;          // motion this frame
    int32_t iWheel;          // notches this frame
    int32_t iButtons;        // 1 primary, 2 secondary, 4 middle, 8 fourth
    int32_t iPrevButtons;
    uint8_t bDoubleClick;    // set in the frame that completes a double click
    uint32_t uFirstClickTime;  // 0 when no click waits
    int32_t iFirstClickX, iFirstClickY;
    int32_t iFirstClickButtons;
};

// Window-message key table by Windows virtual-key code. The game window
// procedure writes it: on WM_KEYDOWN / WM_SYSKEYDOWN call Keys_vOnKeyDown
// (down = 1, and the pressed latch when the latch flag is on), on WM_KEYUP /
// WM_SYSKEYUP Keys_vOnKeyUp (down = 0).
struct stcWMKey {
    int32_t iDown;
    int32_t iLatch;
    int32_t iPressedLatch;
};

// All of the input module's state, one object owned by di.cpp: the key
// table, modifier bits and repeat timings in milliseconds (set at creation
// from the system settings), the mouse, the window-message key table and the
// derived states that Keys_vUpdateVirtualModifiers refreshes once a frame;
// then the devices, the game window and the capture, which only di.cpp uses.
struct InputState {
    stcKeyState aKeyStates[256] = {};
    int iKeyModifiers = 0;  // KEYMOD_ bits, read directly by the interface
    uint32_t uKeyRepeatDelay = 500;
    uint32_t uKeyRepeatInterval = 237;
    stcMouseState MouseState = {};
    stcWMKey aWMKeys[256] = {};
    int32_t iVKShiftDown = 0;
    int32_t iVKCtrlDown = 0;

    IDirectInputA* pDI = nullptr;
    IDirectInputDevice2A* pKeyboard = nullptr;
    IDirectInputDevice2A* pMouse = nullptr;
    HWND hGameWindow = nullptr;
    bool bButtonsSwapped = false;
    bool bWheelPresent = false;
    bool bCaptured = false;
    POINT CapturedPoint = {0, 0};
    DWORD dwEditClassStyle = 0;
};
extern InputState g_Input;

void Keys_vOnKeyDown(WPARAM vk);
void Keys_vOnKeyUp(WPARAM vk);
void Keys_vResetVirtualKeys();
void Keys_vToggleLatchKeys();
void Keys_vUpdateVirtualModifiers();

// Window-system services: the installed host (qel::Installed<DIHost>, see
// di_host.h), a DIDefaultHost until one is installed.
DIHost& DI_rGetHost();

// Creates the DirectInput object and both devices. A failing DirectInput
// step is reported as a fatal DirectX error and the call returns false with
// nothing left open (the program then runs without keyboard and mouse).
bool DI_bCreate(HINSTANCE instance, HWND window);
void DI_vRelease();
void DI_vPoll();
void DI_vPollMouse();

bool DI_bKeyPressed(int scanCode);
bool DI_bKeyDown(int scanCode);
// Each requirement: positive, the modifier must be held; negative, it must
// not; 0, either.
bool DI_bKeyComboPressed(int scanCode, int shift, int alt, int ctrl);
bool DI_bKeyComboTriggered(int scanCode, int shift, int alt, int ctrl);
bool DI_bShiftDown();
bool DI_bCtrlDown();
bool DI_bAltDown();
int DI_iGetAnyKey();
void DI_vCaptureMouse(bool capture);
bool DI_bIsMouseCaptured();
void DI_vSetCursorPos(int x, int y);

// Whether a text entry of the interface (its chat line, name-body screen or
// load and save screen) is open: the typing keys then belong to it. The
// interface installs it; nothing installed: none is open.
class InputFocus {
public:
    virtual ~InputFocus() = default;
    virtual bool bTextEntryOpen() { return false; }
};
