/*
 * Serves the DirectInput-style objects from whichever input backend is current. A caller creates
 * the input object, opens a keyboard or mouse device, sets its data format, acquires it and then
 * reads whole states; each read goes through backend() to SDL or to the scripted headless state.
 * Both backends accumulate mouse motion and wheel steps between reads and clear them when read, so
 * two readers of one backend would split the motion between them. Key states are indexed by DIK
 * code, and one table translates to and from SDL scancodes.
 */
#include "platform/input/dinput.h"

#include "platform/base/comobject.h"
#include "platform/sdl/sdl.h"
#include "platform/time/time.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

const GUID GUID_SysKeyboard = {0x51454C01, 0x0001, 0x4B42, {0x51, 0x45, 0x4C, 0x49, 0x4E, 0x50, 0x00, 0x01}};
const GUID GUID_SysMouse = {0x51454C01, 0x0002, 0x4D53, {0x51, 0x45, 0x4C, 0x49, 0x4E, 0x50, 0x00, 0x02}};
const GUID IID_IDirectInputDeviceA = {0x51454C01, 0x0010, 0x4944, {0x51, 0x45, 0x4C, 0x49, 0x4E, 0x50, 0x00, 0x10}};
const GUID IID_IDirectInputDevice2A = {0x51454C01, 0x0011, 0x4944, {0x51, 0x45, 0x4C, 0x49, 0x4E, 0x50, 0x00, 0x11}};

// SetDataFormat compares the last number with the device's kind, and GetDeviceState demands a
// buffer of exactly the middle number of bytes.
const DIDATAFORMAT c_dfDIKeyboard = {sizeof(DIDATAFORMAT), 256, 1};
const DIDATAFORMAT c_dfDIMouse = {sizeof(DIDATAFORMAT), sizeof(DIMOUSESTATE), 2};

namespace qel::input {
namespace {

using qel::ComObject;

// One row serves both lookup directions, and the first match wins. The dik value also indexes the
// 256-byte key array, so it must stay below 256.
struct DikPair {
    int sdl;
    int dik;
};
// SDL scancode -> DIK code, for every key the game names.
constexpr DikPair kDikTable[] = {
    {SDL_SCANCODE_ESCAPE, DIK_ESCAPE}, {SDL_SCANCODE_1, DIK_1}, {SDL_SCANCODE_2, DIK_2}, {SDL_SCANCODE_3, DIK_3},
    {SDL_SCANCODE_4, DIK_4}, {SDL_SCANCODE_5, DIK_5}, {SDL_SCANCODE_6, DIK_6}, {SDL_SCANCODE_7, DIK_7},
    {SDL_SCANCODE_8, DIK_8}, {SDL_SCANCODE_9, DIK_9}, {SDL_SCANCODE_0, DIK_0}, {SDL_SCANCODE_MINUS, DIK_MINUS},
    {SDL_SCANCODE_EQUALS, DIK_EQUALS}, {SDL_SCANCODE_BACKSPACE, DIK_BACK}, {SDL_SCANCODE_TAB, DIK_TAB},
    {SDL_SCANCODE_Q, DIK_Q}, {SDL_SCANCODE_W, DIK_W}, {SDL_SCANCODE_E, DIK_E}, {SDL_SCANCODE_R, DIK_R},
    {SDL_SCANCODE_T, DIK_T}, {SDL_SCANCODE_Y, DIK_Y}, {SDL_SCANCODE_U, DIK_U}, {SDL_SCANCODE_I, DIK_I},
    {SDL_SCANCODE_O, DIK_O}, {SDL_SCANCODE_P, DIK_P}, {SDL_SCANCODE_LEFTBRACKET, DIK_LBRACKET},
    {SDL_SCANCODE_RIGHTBRACKET, DIK_RBRACKET}, {SDL_SCANCODE_RETURN, DIK_RETURN},
    {SDL_SCANCODE_LCTRL, DIK_LCONTROL}, {SDL_SCANCODE_A, DIK_A}, {SDL_SCANCODE_S, DIK_S}, {SDL_SCANCODE_D, DIK_D},
    {SDL_SCANCODE_F, DIK_F}, {SDL_SCANCODE_G, DIK_G}, {SDL_SCANCODE_H, DIK_H}, {SDL_SCANCODE_J, DIK_J},
    {SDL_SCANCODE_K, DIK_K}, {SDL_SCANCODE_L, DIK_L}, {SDL_SCANCODE_SEMICOLON, DIK_SEMICOLON},
    {SDL_SCANCODE_APOSTROPHE, DIK_APOSTROPHE}, {SDL_SCANCODE_GRAVE, DIK_GRAVE},
    {SDL_SCANCODE_LSHIFT, DIK_LSHIFT}, {SDL_SCANCODE_BACKSLASH, DIK_BACKSLASH}, {SDL_SCANCODE_Z, DIK_Z},
    {SDL_SCANCODE_X, DIK_X}, {SDL_SCANCODE_C, DIK_C}, {SDL_SCANCODE_V, DIK_V}, {SDL_SCANCODE_B, DIK_B},
    {SDL_SCANCODE_N, DIK_N}, {SDL_SCANCODE_M, DIK_M}, {SDL_SCANCODE_COMMA, DIK_COMMA},
    {SDL_SCANCODE_PERIOD, DIK_PERIOD}, {SDL_SCANCODE_SLASH, DIK_SLASH}, {SDL_SCANCODE_RSHIFT, DIK_RSHIFT},
    {SDL_SCANCODE_KP_MULTIPLY, DIK_MULTIPLY}, {SDL_SCANCODE_LALT, DIK_LMENU}, {SDL_SCANCODE_SPACE, DIK_SPACE},
    {SDL_SCANCODE_CAPSLOCK, DIK_CAPITAL}, {SDL_SCANCODE_F1, DIK_F1}, {SDL_SCANCODE_F2, DIK_F2},
    {SDL_SCANCODE_F3, DIK_F3}, {SDL_SCANCODE_F4, DIK_F4}, {SDL_SCANCODE_F5, DIK_F5}, {SDL_SCANCODE_F6, DIK_F6},
    {SDL_SCANCODE_F7, DIK_F7}, {SDL_SCANCODE_F8, DIK_F8}, {SDL_SCANCODE_F9, DIK_F9}, {SDL_SCANCODE_F10, DIK_F10},
    {SDL_SCANCODE_NUMLOCKCLEAR, DIK_NUMLOCK}, {SDL_SCANCODE_SCROLLLOCK, DIK_SCROLL},
    {SDL_SCANCODE_KP_7, DIK_NUMPAD7}, {SDL_SCANCODE_KP_8, DIK_NUMPAD8}, {SDL_SCANCODE_KP_9, DIK_NUMPAD9},
    {SDL_SCANCODE_KP_MINUS, DIK_SUBTRACT}, {SDL_SCANCODE_KP_4, DIK_NUMPAD4}, {SDL_SCANCODE_KP_5, DIK_NUMPAD5},
    {SDL_SCANCODE_KP_6, DIK_NUMPAD6}, {SDL_SCANCODE_KP_PLUS, DIK_ADD}, {SDL_SCANCODE_KP_1, DIK_NUMPAD1},
    {SDL_SCANCODE_KP_2, DIK_NUMPAD2}, {SDL_SCANCODE_KP_3, DIK_NUMPAD3}, {SDL_SCANCODE_KP_0, DIK_NUMPAD0},
    {SDL_SCANCODE_KP_PERIOD, DIK_DECIMAL}, {SDL_SCANCODE_NONUSBACKSLASH, DIK_OEM_102},
    {SDL_SCANCODE_F11, DIK_F11}, {SDL_SCANCODE_F12, DIK_F12}, {SDL_SCANCODE_KP_ENTER, DIK_NUMPADENTER},
    {SDL_SCANCODE_RCTRL, DIK_RCONTROL}, {SDL_SCANCODE_KP_DIVIDE, DIK_DIVIDE},
    {SDL_SCANCODE_PRINTSCREEN, DIK_SYSRQ}, {SDL_SCANCODE_RALT, DIK_RMENU}, {SDL_SCANCODE_PAUSE, DIK_PAUSE},
    {SDL_SCANCODE_HOME, DIK_HOME}, {SDL_SCANCODE_UP, DIK_UP}, {SDL_SCANCODE_PAGEUP, DIK_PRIOR},
    {SDL_SCANCODE_LEFT, DIK_LEFT}, {SDL_SCANCODE_RIGHT, DIK_RIGHT}, {SDL_SCANCODE_END, DIK_END},
    {SDL_SCANCODE_DOWN, DIK_DOWN}, {SDL_SCANCODE_PAGEDOWN, DIK_NEXT}, {SDL_SCANCODE_INSERT, DIK_INSERT},
    {SDL_SCANCODE_DELETE, DIK_DELETE}, {SDL_SCANCODE_LGUI, DIK_LWIN}, {SDL_SCANCODE_RGUI, DIK_RWIN},
    {SDL_SCANCODE_APPLICATION, DIK_APPS},
};

// --- SDL backend ----------------------------------------------------------------
// Motion and wheel come from an event watch, so they are gathered whoever
// pumps SDL's events; buttons and keys are read from SDL's own state.
class SdlInput : public Backend {
public:
    // SDL keeps the raw this pointer, so the object must stay at its address until the destructor
    // removes the same callback and pointer pair.
    SdlInput() { SDL_AddEventWatch(&SdlInput::watch, this); }
    ~SdlInput() override { SDL_DelEventWatch(&SdlInput::watch, this); }

    // The keys held now, and every key that went down since the last read: a
    // tap shorter than a frame still reads as down once.
    void readKeyboard(uint8_t keys[256]) override {
        std::memset(keys, 0, 256);
        // The presses are swapped out under the lock, which empties the shared list for the next
        // read and keeps the table walk below outside the lock.
        std::vector<int> tapped;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            tapped.swap(tapped_);
        }
        int count = 0;
        const Uint8* state = SDL_GetKeyboardState(&count);
        for (const DikPair& p : kDikTable) {
            // The count check keeps the index inside SDL's array. A key pressed and released
            // between two reads is up in that array by now, so the tapped list is what still
            // reports it.
            bool down = state && p.sdl < count && state[p.sdl];
            for (int sc : tapped) down = down || sc == p.sdl;
            if (down) keys[p.dik] = 0x80;
        }
    }
    void readMouse(DIMOUSESTATE& s) override {
        std::memset(&s, 0, sizeof s);
        {
            // Copying and clearing happen under one lock, so motion arriving from the event watch
            // is counted in this read or the next, not lost between the two steps.
            std::lock_guard<std::mutex> lock(mutex_);
            s.lX = dx_;
            s.lY = dy_;
            s.lZ = wheel_;
            dx_ = dy_ = wheel_ = 0;
        }
        // SDL numbers the middle button before the right one, while the state array has right at 1
        // and middle at 2, so the bits are mapped one by one instead of shifted across.
        Uint32 b = SDL_GetMouseState(nullptr, nullptr);
        if (b & SDL_BUTTON(SDL_BUTTON_LEFT)) s.rgbButtons[0] = 0x80;
        if (b & SDL_BUTTON(SDL_BUTTON_RIGHT)) s.rgbButtons[1] = 0x80;
        if (b & SDL_BUTTON(SDL_BUTTON_MIDDLE)) s.rgbButtons[2] = 0x80;
        if (b & SDL_BUTTON(SDL_BUTTON_X1)) s.rgbButtons[3] = 0x80;
    }
    // With this backend a device is never reported lost and acquiring is never refused; only the
    // headless backend plays those cases.
    bool takeLost(Device) override { return false; }
    bool canAcquire(Device) override { return true; }
    // Leaves the point untouched and returns false when no SDL window has the mouse. Window data
    // that was never set reads as null, which makes the strip height 0; with a strip of 20, a
    // window y of 50 becomes 30.
    bool cursorPos(POINT& client) override {
        SDL_Window* w = SDL_GetMouseFocus();
        if (!w) return false;
        int x = 0, y = 0;
        SDL_GetMouseState(&x, &y);
        client.x = x;
        // A window with a menu has its strip above the client area.
        client.y = y - static_cast<int>(reinterpret_cast<intptr_t>(SDL_GetWindowData(w, "qel.menustrip")));
        return true;
    }
    void warpCursor(int x, int y) override {
        // Falls back to the window with keyboard focus when the mouse is outside, and does nothing
        // when neither exists.
        if (SDL_Window* w = SDL_GetMouseFocus() ? SDL_GetMouseFocus() : SDL_GetKeyboardFocus())
            SDL_WarpMouseInWindow(w, x, y);
    }
    void showCursor(bool show) override { SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE); }
    void setRelativeMode(bool on) override { SDL_SetRelativeMouseMode(on ? SDL_TRUE : SDL_FALSE); }

private:
    static int SDLCALL watch(void* self, SDL_Event* e) {
        auto* me = static_cast<SdlInput*>(self);
        // SDL may run an event watch on whichever thread adds the event, hence the lock shared
        // with the read methods.
        std::lock_guard<std::mutex> lock(me->mutex_);
        if (e->type == SDL_MOUSEMOTION) {
            me->dx_ += e->motion.xrel;
            me->dy_ += e->motion.yrel;
        } else if (e->type == SDL_KEYDOWN && !e->key.repeat) {
            // Auto-repeats are left out, or a held key would read as down once more after its
            // release. The cap bounds the list while nobody reads the keyboard; further presses
            // are then dropped from it.
            if (me->tapped_.size() < 256) me->tapped_.push_back(e->key.keysym.scancode);
        } else if (e->type == SDL_MOUSEWHEEL) {
            int y = e->wheel.y;
            // A flipped wheel reports the opposite sign, so it is turned back first: a flipped y
            // of -1 becomes 1 and adds 120.
            if (e->wheel.direction == SDL_MOUSEWHEEL_FLIPPED) y = -y;
            me->wheel_ += y * 120;
        }
        // SDL ignores the result of an event watch; the event reaches the queue either way.
        return 1;
    }
    std::mutex mutex_;
    LONG dx_ = 0, dy_ = 0, wheel_ = 0;
    std::vector<int> tapped_;  // SDL scan codes pressed since the last keyboard read
};

// Null until automaticChoice first runs, then kept, so accumulated motion and scripted state
// survive between calls.
Backend* g_automatic = nullptr;

// --- device objects --------------------------------------------------------------
class InputDevice final : public ComObject<IDirectInputDevice2A> {
public:
    explicit InputDevice(Device kind) : kind_(kind) {}
    // Both identifiers yield the same object with one more reference, which the caller must
    // release. An unknown identifier sets the output to null.
    HRESULT QueryInterface(const GUID& iid, void** out) override {
        if (!out) return E_POINTER;
        if (iid == IID_IDirectInputDeviceA || iid == IID_IDirectInputDevice2A) {
            AddRef();
            *out = static_cast<IDirectInputDevice2A*>(this);
            return DI_OK;
        }
        *out = nullptr;
        return DIERR_NOINTERFACE;
    }
    // Keeps the pointer, not a copy, so the format must outlive the device, as the two global
    // formats do. A rejected format leaves the earlier one in place.
    HRESULT SetDataFormat(const DIDATAFORMAT* format) override {
        if (!format) return DIERR_INVALIDPARAM;
        if (acquired_) return DIERR_OTHERAPPHASPRIO;  // not while acquired
        DWORD want = kind_ == Device::Keyboard ? 1u : 2u;
        if (format->dwKind != want) return DIERR_INVALIDPARAM;
        format_ = format;
        return DI_OK;
    }
    HRESULT SetCooperativeLevel(HWND, DWORD flags) override {
        bool excl = (flags & DISCL_EXCLUSIVE) != 0, nonexcl = (flags & DISCL_NONEXCLUSIVE) != 0;
        bool fg = (flags & DISCL_FOREGROUND) != 0, bg = (flags & DISCL_BACKGROUND) != 0;
        // Exactly one flag of each pair must be given: exclusive with foreground (0x05) passes,
        // while exclusive alone (0x01) fails because both fg and bg are false. The flags are
        // checked here but not passed to the backend.
        if (excl == nonexcl || fg == bg) return DIERR_INVALIDPARAM;
        return DI_OK;
    }
    HRESULT Acquire() override {
        if (!format_) return DIERR_INVALIDPARAM;
        // Returning before the backend is asked means that a repeated call doesn't use up one of
        // the headless backend's scripted failures.
        if (acquired_) return DI_NOEFFECT;
        if (!backend().canAcquire(kind_)) return DIERR_OTHERAPPHASPRIO;
        acquired_ = true;
        return DI_OK;
    }
    HRESULT Unacquire() override {
        if (!acquired_) return DI_NOEFFECT;
        acquired_ = false;
        return DI_OK;
    }
    // There is nothing to fetch ahead, since GetDeviceState reads the backend directly.
    // DI_NOEFFECT is a success code.
    HRESULT Poll() override { return acquired_ ? DI_NOEFFECT : DIERR_NOTACQUIRED; }
    HRESULT GetDeviceState(DWORD size, void* data) override {
        // The size check must come before the casts below, because the backend fills the whole 256
        // bytes or the whole DIMOUSESTATE.
        if (!data || !format_ || size != format_->dwDataSize) return DIERR_INVALIDPARAM;
        // Loss is asked about before the acquired flag, so it is reported once even on a device
        // that isn't acquired. Later reads give DIERR_NOTACQUIRED until Acquire succeeds.
        if (backend().takeLost(kind_)) {
            acquired_ = false;
            return DIERR_INPUTLOST;
        }
        if (!acquired_) return DIERR_NOTACQUIRED;
        if (kind_ == Device::Keyboard)
            backend().readKeyboard(static_cast<uint8_t*>(data));
        else
            backend().readMouse(*static_cast<DIMOUSESTATE*>(data));
        return DI_OK;
    }

private:
    Device kind_;
    // Not owned; null until SetDataFormat succeeds, and until then both Acquire and GetDeviceState
    // refuse.
    const DIDATAFORMAT* format_ = nullptr;
    bool acquired_ = false;
};

class DirectInput final : public ComObject<IDirectInputA> {
public:
    // The output is nulled before the other checks, so each later failure leaves it null.
    // Aggregation isn't supported, so outer must be null. A new device has no format and isn't
    // acquired.
    HRESULT CreateDevice(const GUID& device, IDirectInputDeviceA** out, void* outer) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (outer) return DIERR_NOINTERFACE;
        if (device == GUID_SysKeyboard)
            *out = new InputDevice(Device::Keyboard);
        else if (device == GUID_SysMouse)
            *out = new InputDevice(Device::Mouse);
        else
            return DIERR_DEVICENOTREG;
        return DI_OK;
    }

private:
};

}  // namespace

namespace {
// The choice is made once and sticks: a first question asked before SDL's video is up selects the
// headless backend for good.
Backend& automaticChoice() {
    if (!g_automatic) {
        const char* headless = std::getenv("QEL_HEADLESS");
        // An unset or empty QEL_HEADLESS, or one starting with '0', permits SDL; "1" forces
        // headless even with video running.
        bool useSdl = (SDL_WasInit(SDL_INIT_VIDEO) & SDL_INIT_VIDEO) && !(headless && *headless && *headless != '0');
        if (useSdl)
            g_automatic = new SdlInput();
        else
            g_automatic = new HeadlessInput();
    }
    return *g_automatic;
}
}  // namespace

// Each forwarder can be the call that triggers the choice, even one as slight as showCursor.
void AutomaticBackend::readKeyboard(uint8_t keys[256]) { automaticChoice().readKeyboard(keys); }
void AutomaticBackend::readMouse(DIMOUSESTATE& state) { automaticChoice().readMouse(state); }
bool AutomaticBackend::takeLost(Device device) { return automaticChoice().takeLost(device); }
bool AutomaticBackend::canAcquire(Device device) { return automaticChoice().canAcquire(device); }
bool AutomaticBackend::cursorPos(POINT& client) { return automaticChoice().cursorPos(client); }
void AutomaticBackend::warpCursor(int x, int y) { automaticChoice().warpCursor(x, y); }
void AutomaticBackend::showCursor(bool show) { automaticChoice().showCursor(show); }
void AutomaticBackend::setRelativeMode(bool on) { automaticChoice().setRelativeMode(on); }

// The device objects ask here on each operation instead of holding a reference, so changing the
// installed backend also affects devices already open.
Backend& backend() { return qel::Installed<Backend>::get(); }

// The caller owns the result. It is separate from the automatic one and gathers its own motion and
// key presses.
Backend* newSdlBackend() { return new SdlInput(); }

int dikFromSdlScancode(int sdlScancode) {
    for (const DikPair& p : kDikTable)
        if (p.sdl == sdlScancode) return p.dik;
    // No row uses 0 as a DIK code, so 0 can't be mistaken for a key.
    return 0;
}

int sdlScancodeFromDik(int dik) {
    for (const DikPair& p : kDikTable)
        if (p.dik == dik) return p.sdl;
    return SDL_SCANCODE_UNKNOWN;
}

// --- headless backend --------------------------------------------------------------
void HeadlessInput::script(const Frame& frame) { pending_.push_back(frame); }

// Applies the frames whose time has come, in order, and stops at the first that isn't due. With
// frames at 10, 20 and 30 and the clock at 25, the first two are applied: their motion adds up,
// but keys and buttons end as the second frame has them. Keyboard, mouse and cursor reads all come
// through here, so any of them advances the whole script.
void HeadlessInput::applyDueFrames() {
    if (pending_.empty()) return;
    uint64_t now = qel::time::clock().nowMs();
    size_t used = 0;
    while (used < pending_.size() && pending_[used].atMs <= now) {
        const Frame& f = pending_[used++];
        // A frame lists its complete set of held keys, so it also overrides whatever setKey did
        // earlier.
        std::memset(keys_, 0, sizeof keys_);
        for (int k : f.keysDown)
            if (k >= 0 && k < 256) keys_[k] = 0x80;
        dx_ += f.dx;
        dy_ += f.dy;
        wheel_ += f.wheelNotches * 120;
        buttons_ = f.buttons;
        if (f.cursorX >= 0) cursor_.x = f.cursorX;
        if (f.cursorY >= 0) cursor_.y = f.cursorY;
    }
    // Erased only after the loop, since f refers to elements inside the vector.
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(used));
}

void HeadlessInput::setKey(int dik, bool down) {
    if (dik >= 0 && dik < 256) keys_[dik] = down ? 0x80 : 0;
}
void HeadlessInput::releaseAllKeys() { std::memset(keys_, 0, sizeof keys_); }
void HeadlessInput::moveMouse(int dx, int dy) {
    dx_ += dx;
    dy_ += dy;
    // In relative mode the cursor stays pinned while the motion still counts.
    if (!relative_) {
        cursor_.x += dx;
        cursor_.y += dy;
    }
}
void HeadlessInput::turnWheel(int notches) { wheel_ += notches * 120; }
void HeadlessInput::setButtons(uint8_t buttons) { buttons_ = buttons; }
void HeadlessInput::setCursor(int x, int y) { cursor_ = POINT{x, y}; }
// For example, loseDevice(Device::Mouse, 2) makes the next read return DIERR_INPUTLOST, the next
// two Acquire calls fail and the third succeed. The enum values 0 and 1 index the two-element
// arrays.
void HeadlessInput::loseDevice(Device device, int failedAcquires) {
    lost_[static_cast<int>(device)] = true;
    failAcquires_[static_cast<int>(device)] = failedAcquires;
}

void HeadlessInput::readKeyboard(uint8_t keys[256]) {
    applyDueFrames();
    std::memcpy(keys, keys_, 256);
}
void HeadlessInput::readMouse(DIMOUSESTATE& s) {
    applyDueFrames();
    std::memset(&s, 0, sizeof s);
    s.lX = dx_;
    s.lY = dy_;
    s.lZ = wheel_;
    // Motion is delivered once, whereas buttons_ stays until a frame or setButtons changes it.
    dx_ = dy_ = wheel_ = 0;
    // Bit i becomes button i, so buttons_ of 0x05 marks buttons 0 and 2 as down.
    for (int i = 0; i < 4; ++i)
        if (buttons_ & (1u << i)) s.rgbButtons[i] = 0x80;
}
bool HeadlessInput::takeLost(Device device) {
    bool& l = lost_[static_cast<int>(device)];
    bool was = l;
    l = false;
    return was;
}
bool HeadlessInput::canAcquire(Device device) {
    int& n = failAcquires_[static_cast<int>(device)];
    if (n > 0) {
        // Each refused attempt uses up one scripted failure, so merely asking changes the state.
        --n;
        return false;
    }
    return true;
}
bool HeadlessInput::cursorPos(POINT& client) {
    applyDueFrames();
    // The position is written even when the result is false, so callers must check the result.
    client = cursor_;
    return cursorInside_;
}
// Moves the cursor without adding motion, unlike moveMouse.
void HeadlessInput::warpCursor(int x, int y) { cursor_ = POINT{x, y}; }
void HeadlessInput::showCursor(bool show) { cursorVisible_ = show; }
void HeadlessInput::setRelativeMode(bool on) { relative_ = on; }

}  // namespace qel::input

// As in CreateDevice, the output is nulled before the later checks. A version of 0x0800 is refused
// as too new and 0x0200 as too old.
HRESULT DirectInputCreateA(HINSTANCE, DWORD version, IDirectInputA** out, void* outer) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer) return DIERR_NOINTERFACE;
    if (version > DIRECTINPUT_VERSION_700) return DIERR_BETADIRECTINPUTVERSION;
    if (version < 0x0300) return DIERR_OLDDIRECTINPUTVERSION;
    *out = new qel::input::DirectInput();
    return DI_OK;
}
