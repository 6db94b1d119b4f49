// The message layer: classes, windows, the queue, timers, cursor, metrics,
// resources by name and message boxes over a native backend.
#include "platform/window/backend.h"
#include "platform/window/window.h"

#include "platform/base/strings.h"
#include "platform/time/time.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace qel::window::detail {
namespace {

// Fixed non-client metrics: the geometry rules of the game compute window
// sizes from them, and GetClientRect gives back what they asked for.
constexpr int kCaption = 23;
constexpr int kFrame = 4;
// Used three times over: for the client area, for the strip height given to the backend and for
// SM_CYMENU. These have to agree, or clicks and layout would be off by the difference.
constexpr int kMenu = 20;
// Stand in for CW_USEDEFAULT. A default x replaces y as well, and a default width replaces the
// height too.
constexpr int kDefaultX = 100, kDefaultY = 100, kDefaultW = 800, kDefaultH = 600;

// A registered class with its own copies of the strings. The name and menu pointers inside wc are
// nulled at registration, and GetClassInfoA fills them in again from the copies.
struct WindowClass {
    std::string name;
    WNDCLASSA wc{};
    std::string menuName;  // copied: the caller's text need not outlive the class
    bool hasMenuName = false;
    // Non-zero for a menu given by number; with 0 and hasMenuName set, menuName holds the name.
    uintptr_t menuId = 0;
};

// The record behind an HWND, owned by State::windows. The handle is a running number and not an
// address, so an old handle simply fails the lookup in find().
struct Window {
    HWND handle = nullptr;
    std::string className;
    UINT classStyle = 0;
    WNDPROC proc = nullptr;
    DWORD style = 0;
    DWORD exStyle = 0;
    HWND parent = nullptr;
    HMENU menu = nullptr;
    HICON icon = nullptr;
    RECT rect{};        // window rectangle, screen coordinates
    RECT normalRect{};  // the rectangle to restore after maximise/minimise
    RECT createRect{};  // position and size as CreateWindowExA was asked
    DWORD createStyle = 0;
    bool visible = false;
    bool maximized = false;
    bool minimized = false;
    // Set once when destruction begins. It stops a second run when a WM_DESTROY handler calls
    // DestroyWindow again.
    bool destroying = false;
    // The last command given to ShowWindow, or -1 before the first one.
    int lastShow = -1;
    int redraws = 0;
    int menuBarDraws = 0;
    // What the backend sees of the window. syncNative() must refresh it after a change of
    // rectangle, style or menu.
    NativeWindow native;
};

struct Timer {
    HWND hwnd;
    UINT_PTR id;
    UINT elapse;
    TIMERPROC proc;
    uint64_t last;  // clock reading when it last fired or was set
    // Running number of the SetTimer call; between timers due at the same moment the one set
    // earlier goes first.
    uint64_t order;
};

// Only the name is kept. The record's address serves as the icon or cursor handle, so a record
// must stay where it is while the handle is in use.
struct Resource {
    std::string name;
};

// All the state of the message layer in one place. shutdown() resets it field by field, so a new
// field needs its reset there.
struct State {
    std::unique_ptr<Backend> backend;
    bool started = false;
    // Remembers a failed start, so that the backend is not tried again with each call until
    // shutdown() clears the flag.
    bool startFailed = false;
    bool wantGL = false;

    std::vector<WindowClass> classes;
    std::map<HWND, std::unique_ptr<Window>> windows;
    // Grows by 4 per window and is not reset by shutdown(), so a handle kept from before does not
    // name a new window.
    uintptr_t nextHandle = 0x1000;

    std::mutex queueMutex;  // guards queue, quit
    std::deque<MSG> queue;
    // A flag and not a queue entry, which is how WM_QUIT stays behind messages posted after it.
    bool quitPosted = false;
    int quitCode = 0;

    std::vector<Timer> timers;
    uint64_t timerOrder = 0;
    UINT_PTR nextThreadTimerId = 0x7F00;

    // Events made by the program itself. The next pump translates them ahead of the backend's own.
    std::vector<NativeEvent> injected;
    std::deque<NativeEvent> heldForIdle;  // given one per wait that would block

    bool keyDown[256] = {};     // as the native events arrive (GetAsyncKeyState)
    bool msgKeyDown[256] = {};  // as of the last key message taken (GetKeyState)
    // Flips with each new press of a key, as Caps Lock needs it, and is kept for every key code.
    bool keyToggled[256] = {};
    unsigned mouseButtons = 0;  // MK_ flags of the buttons
    // Last known pointer position on the screen, copied into each message as it is made.
    POINT cursor{0, 0};
    // The pointer is visible while this is 0 or more.
    int cursorCount = 0;

    // The active window is remembered while another program has the focus. appActive says whether
    // it counts at the moment.
    HWND active = nullptr;
    HWND focus = nullptr;
    bool appActive = false;

    std::map<HICON, std::unique_ptr<Resource>> icons;
    std::map<HCURSOR, std::unique_ptr<Resource>> cursors;
    HCURSOR currentCursor = nullptr;
    // Tells a null cursor that was set on purpose, which hides the pointer, from one that was
    // never set.
    bool cursorShapeSet = false;
    std::vector<MessageBoxRecord> boxes;
    int boxAnswer = 0;
};

State& st() {
    static State s;  // built on first use
    return s;
}

// The thread that made the backend. Posts from other threads have to wake it.
std::thread::id g_mainThread;

bool envIs(const char* name, const char* value) {
    const char* v = std::getenv(name);
    return v && std::strcmp(v, value) == 0;
}
// A variable that is set but empty counts as not set.
bool envSet(const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
}

// Makes the backend on first use without starting it. QEL_HEADLESS=1 or the absence of both
// display variables selects the headless one, and the choice holds until shutdown().
Backend& backend() {
    State& s = st();
    if (!s.backend) {
        bool headless = envIs("QEL_HEADLESS", "1") || (!envSet("DISPLAY") && !envSet("WAYLAND_DISPLAY"));
        s.backend.reset(headless ? makeHeadlessBackend() : makeSdlBackend());
        g_mainThread = std::this_thread::get_id();
    }
    return *s.backend;
}

// Starts the backend once. Cursor calls made before the start only changed the state, so their
// result is handed over here.
bool ensureStarted() {
    State& s = st();
    Backend& b = backend();
    if (s.started) return true;
    if (s.startFailed) return false;
    if (!b.start()) {
        s.startFailed = true;
        return false;
    }
    s.started = true;
    if (s.cursorCount < 0) b.showCursor(false);  // hidden before the backend ran
    if (s.cursorShapeSet) {
        int id = 0;
        if (s.currentCursor) {
            const std::string& n = s.cursors[s.currentCursor]->name;
            // A numeric cursor is stored as "#" and its number: "#32514" gives 32514. A cursor
            // with a text name gets 32512, and no cursor leaves 0, which hides the pointer.
            id = n.size() > 1 && n[0] == '#' ? std::atoi(n.c_str() + 1) : 32512;
        }
        b.setCursorShape(id);
    }
    return true;
}

// The backend for questions about the display: started first, so the SDL
// backend answers with the real desktop (a failed start answers with the
// fall-back values).
Backend& displayBackend() {
    ensureStarted();
    return backend();
}

// Null and stale handles give null. Window procedures may destroy any window, so code looks its
// window up again here after sending and does not trust an older pointer.
Window* find(HWND h) {
    if (!h) return nullptr;
    auto& w = st().windows;
    auto it = w.find(h);
    return it == w.end() ? nullptr : it->second.get();
}

bool isTopLevel(const Window& w) { return (w.style & WS_CHILD) == 0; }

// Non-client insets of a window.
struct Insets {
    int left, top, right, bottom;
};
// Space between window edge and client area. A framed window with caption and menu gets left 4,
// top 4 + 23 + 20 = 47, right 4 and bottom 4. Child windows get no menu strip.
Insets insetsOf(DWORD style, bool hasMenu) {
    Insets in{0, 0, 0, 0};
    bool framed = (style & (WS_THICKFRAME | WS_BORDER | WS_DLGFRAME)) != 0;
    if (framed) in = Insets{kFrame, kFrame, kFrame, kFrame};
    // WS_CAPTION is made of the two bits WS_BORDER and WS_DLGFRAME, so both must be present; a
    // plain border adds no caption.
    if ((style & WS_CAPTION) == WS_CAPTION) in.top += kCaption;
    if (hasMenu && !(style & WS_CHILD)) in.top += kMenu;
    return in;
}
Insets insetsOf(const Window& w) { return insetsOf(w.style, w.menu != nullptr); }

// The client area in screen coordinates. A window rectangle {0, 0, 400, 300} with caption and menu
// gives {4, 47, 396, 296}.
RECT clientScreenRect(const Window& w) {
    Insets in = insetsOf(w);
    RECT r{w.rect.left + in.left, w.rect.top + in.top, w.rect.right - in.right, w.rect.bottom - in.bottom};
    // A window smaller than its frame gets an empty client area instead of a negative size.
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
    return r;
}

// The rectangle of a maximised window: the client and the caption fill the
// work area, the frame lies just outside it.
RECT maximizedRect(const Window& w) {
    RECT work = displayBackend().workArea();
    Insets in = insetsOf(w);
    int frame = in.left;
    // With a frame of 4, a work area of 1920 x 1080 gives {-4, -4, 1924, 1084}; without a menu the
    // client area then starts at x 0, y 23.
    return RECT{work.left - frame, work.top - frame, work.right + frame, work.bottom + frame};
}

// To be called after each change of style, rectangle or menu and before native goes to the
// backend, which works from these copies.
void syncNative(Window& w) {
    w.native.style = w.style;
    w.native.client = clientScreenRect(w);
    w.native.menuStrip = (w.menu && !(w.style & WS_CHILD)) ? kMenu : 0;
}

uint64_t nowMs() { return qel::time::clock().nowMs(); }

// The caller must hold queueMutex. Time and pointer position are stamped now, so they tell when
// the message was posted and not when it is read.
void postLocked(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, bool front = false) {
    State& s = st();
    MSG m{hwnd, msg, wp, lp, static_cast<DWORD>(nowMs()), s.cursor};
    if (front)
        s.queue.push_front(m);
    else
        s.queue.push_back(m);
}

// Takes the lock itself. The mutex is not recursive, so this must not be called while the queue is
// held.
void post(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, bool front = false) {
    std::lock_guard<std::mutex> lock(st().queueMutex);
    postLocked(hwnd, msg, wp, lp, front);
}

// Calls the window procedure directly, past the queue. An unknown window gives 0. When it returns,
// any Window pointer the caller holds may be dangling.
LRESULT send(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    Window* w = find(hwnd);
    if (!w || !w->proc) return 0;
    WNDPROC proc = w->proc;  // the window may go away inside the call
    return proc(hwnd, msg, wp, lp);
}

// ---- Activation ------------------------------------------------------------

// Makes hwnd the active window. viaSend: the messages are sent at once (an
// API call such as ShowWindow); else posted (a native event).
void activate(HWND hwnd, bool viaSend) {
    State& s = st();
    // Nothing to do if the window is active already. This also ends the recursion when a handler
    // activates the same window again.
    if (s.active == hwnd && s.appActive) return;
    auto deliver = [&](HWND h, UINT m, WPARAM wp, LPARAM lp) {
        if (viaSend)
            send(h, m, wp, lp);
        else
            post(h, m, wp, lp);
    };
    HWND old = s.active;
    bool wasAppActive = s.appActive;
    // The new state is in place before the first message goes out, so a handler that asks for the
    // focus or the active window gets the new answer.
    s.active = hwnd;
    s.focus = hwnd;
    s.appActive = true;
    // The window that loses the activation hears of it first, provided it still exists.
    if (old && old != hwnd && find(old)) {
        deliver(old, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(hwnd));
        deliver(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
    }
    // Sent only when the program as a whole comes to the front, not when the activation moves
    // between its own windows.
    if (!wasAppActive) deliver(hwnd, WM_ACTIVATEAPP, TRUE, 0);
    deliver(hwnd, WM_ACTIVATE, WA_ACTIVE, 0);
    deliver(hwnd, WM_SETFOCUS, 0, 0);
}

void deactivateApp(HWND hwnd, bool viaSend) {
    State& s = st();
    // Keys held when the focus leaves never report their release to us.
    std::fill(std::begin(s.keyDown), std::end(s.keyDown), false);
    std::fill(std::begin(s.msgKeyDown), std::end(s.msgKeyDown), false);
    s.mouseButtons = 0;
    // The keys and buttons above are released even if the program was already inactive; only the
    // messages are skipped.
    if (!s.appActive) return;
    // The active window is told, and the given one stands in if there is none. s.active itself is
    // kept, so coming back to the same window sends it no loss messages first.
    HWND target = s.active ? s.active : hwnd;
    s.appActive = false;
    s.focus = nullptr;
    if (!target || !find(target)) return;
    auto deliver = [&](UINT m, WPARAM wp, LPARAM lp) {
        if (viaSend)
            send(target, m, wp, lp);
        else
            post(target, m, wp, lp);
    };
    deliver(WM_ACTIVATE, WA_INACTIVE, 0);
    deliver(WM_ACTIVATEAPP, FALSE, 0);
    deliver(WM_KILLFOCUS, 0, 0);
}

// ---- Native events into messages ---------------------------------------------

LPARAM keyLParam(int vk, bool down, bool previous, bool extended, bool alt) {
    bool ext = false;
    uint32_t scan = static_cast<uint32_t>(scanCodeOfVk(vk, &ext)) & 0xFF;
    // The low word is a repeat count of 1 and the scan code sits in bits 16 to 23. For scan code
    // 0x1E a first press gives 0x001E0001, and its release, with bits 30 and 31 set, 0xC01E0001.
    uint32_t lp = 1u | (scan << 16);
    if (ext || extended) lp |= 1u << 24;
    if (alt) lp |= 1u << 29;
    if (previous) lp |= 1u << 30;
    if (!down) lp |= 1u << 31;
    return static_cast<LPARAM>(lp);
}

// The MK_ flags for a mouse message, taken from the state as events arrive and not from the
// messages the program has read so far.
WPARAM mouseKeys() {
    State& s = st();
    WPARAM mk = s.mouseButtons;
    if (s.keyDown[VK_SHIFT]) mk |= MK_SHIFT;
    if (s.keyDown[VK_CONTROL]) mk |= MK_CONTROL;
    return mk;
}

// The state behind GetAsyncKeyState. Codes outside 1 to 255 are ignored, which keeps the table
// index in range.
void setKey(int vk, bool down) {
    State& s = st();
    if (vk <= 0 || vk > 255) return;
    s.keyDown[vk] = down;
}

void setMsgKey(int vk, bool down) {
    State& s = st();
    if (vk <= 0 || vk > 255) return;
    // Only the change from up to down flips the toggle, so auto-repeat of a held Caps Lock does
    // not switch it back and forth.
    if (down && !s.msgKeyDown[vk]) s.keyToggled[vk] = !s.keyToggled[vk];
    s.msgKeyDown[vk] = down;
}

// A key or button message taken from the queue: GetKeyState follows it.
void noteTaken(const MSG& m) {
    switch (m.message) {
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
        case WM_KEYUP:
        case WM_SYSKEYUP: {
            bool down = m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN;
            int vk = static_cast<int>(m.wParam & 0xFF);
            uint32_t lp = static_cast<uint32_t>(m.lParam);
            bool right = (lp & (1u << 24)) != 0;
            setMsgKey(vk, down);
            // The right Shift is known by scan code 0x36, which translateNative() writes into the
            // message. Ctrl and Alt are told apart by the extended bit.
            if (vk == VK_SHIFT) setMsgKey(((lp >> 16) & 0xFF) == 0x36 ? VK_RSHIFT : VK_LSHIFT, down);
            if (vk == VK_CONTROL) setMsgKey(right ? VK_RCONTROL : VK_LCONTROL, down);
            if (vk == VK_MENU) setMsgKey(right ? VK_RMENU : VK_LMENU, down);
            break;
        }
        // A double click replaces the second press, so it has to mark the button as down as well.
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK: setMsgKey(VK_LBUTTON, true); break;
        case WM_LBUTTONUP: setMsgKey(VK_LBUTTON, false); break;
        case WM_RBUTTONDOWN:
        case WM_RBUTTONDBLCLK: setMsgKey(VK_RBUTTON, true); break;
        case WM_RBUTTONUP: setMsgKey(VK_RBUTTON, false); break;
        case WM_MBUTTONDOWN:
        case WM_MBUTTONDBLCLK: setMsgKey(VK_MBUTTON, true); break;
        case WM_MBUTTONUP: setMsgKey(VK_MBUTTON, false); break;
        default: break;
    }
}

// Turns one native event into posted messages and brings the layer's own record up to date.
// Nothing is sent from here, so no window procedure runs during a pump.
void translateNative(const NativeEvent& e) {
    State& s = st();
    // An event without a window goes to the focus window, or to the active one if nothing has the
    // focus.
    HWND hwnd = e.hwnd ? e.hwnd : (s.focus ? s.focus : s.active);
    Window* w = find(hwnd);
    switch (e.kind) {
        case NativeEvent::Key: {
            if (!w || e.vk <= 0 || e.vk > 255) return;
            // Bit 30 of the message: the key was down before. That holds for a release and for a
            // press that repeats.
            bool previous = e.down ? (e.repeat || s.keyDown[e.vk]) : true;
            // Recorded before the tests below, so that a press of Alt or Ctrl already counts for
            // its own message.
            setKey(e.vk, e.down);
            // The generic modifier follows its left/right keys.
            if (e.vk == VK_SHIFT) setKey(e.extended ? VK_RSHIFT : VK_LSHIFT, e.down);
            // The right Shift is told apart by its scan code, not the extended flag.
            bool ext = e.extended && e.vk != VK_SHIFT;
            if (e.vk == VK_CONTROL) setKey(e.extended ? VK_RCONTROL : VK_LCONTROL, e.down);
            if (e.vk == VK_MENU) setKey(e.extended ? VK_RMENU : VK_LMENU, e.down);
            // When Alt itself is released, its entry is already false, so it is added here and the
            // release still arrives as WM_SYSKEYUP.
            bool alt = s.keyDown[VK_MENU] || (e.vk == VK_MENU && !e.down);
            // Alt or F10 makes a system key, except while Ctrl is held: Alt+F4 gives
            // WM_SYSKEYDOWN, Ctrl+Alt+Q an ordinary WM_KEYDOWN.
            bool sys = (alt || e.vk == VK_F10) && !s.keyDown[VK_CONTROL];
            UINT msg = e.down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
            LPARAM lp = keyLParam(e.vk, e.down, previous, ext, alt && sys);
            // Puts 0x36 in place of the scan code in bits 16 to 23, where noteTaken() looks for
            // it.
            if (e.vk == VK_SHIFT && e.extended) lp = (lp & ~static_cast<LPARAM>(0xFF0000)) | (0x36 << 16);
            post(hwnd, msg, static_cast<WPARAM>(e.vk), lp);
            return;
        }
        case NativeEvent::Text: {
            if (!w) return;
            std::string bytes = e.vk == -1 ? e.text : qel::utf8ToCp1252(e.text);  // -1: raw CP1252
            // One WM_CHAR per CP1252 byte: an e with acute accent is two bytes in UTF-8 and
            // arrives as the single character 0xE9. The unsigned type keeps bytes from 0x80 up
            // positive.
            for (unsigned char c : bytes) post(hwnd, WM_CHAR, c, 1);
            return;
        }
        case NativeEvent::MouseMove: {
            if (!w) return;
            RECT c = clientScreenRect(*w);
            // Events carry client coordinates: (10, 5) in a client area that starts at (4, 47) is
            // (14, 52) on the screen.
            s.cursor = POINT{c.left + e.x, c.top + e.y};
            // The casts keep the low 16 bits, so a coordinate of -1 travels as 0xFFFF and the
            // receiver has to read it back as a signed short.
            post(hwnd, WM_MOUSEMOVE, mouseKeys(), MAKELPARAM(static_cast<WORD>(e.x), static_cast<WORD>(e.y)));
            return;
        }
        case NativeEvent::MouseButton: {
            if (!w || e.button < 0 || e.button > 2) return;
            // The three tables share one index and must stay in the order left, right, middle.
            static const UINT downMsg[3] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
            static const unsigned flag[3] = {MK_LBUTTON, MK_RBUTTON, MK_MBUTTON};
            static const int vk[3] = {VK_LBUTTON, VK_RBUTTON, VK_MBUTTON};
            RECT c = clientScreenRect(*w);
            s.cursor = POINT{c.left + e.x, c.top + e.y};
            // Updated before mouseKeys() is asked, so a press includes its own button in the flags
            // and a release does not.
            if (e.down)
                s.mouseButtons |= flag[e.button];
            else
                s.mouseButtons &= ~flag[e.button];
            setKey(vk[e.button], e.down);
            // Each button has three consecutive messages. For the left one DOWN is 0x201, UP 0x202
            // and the double click 0x203, hence the additions below.
            UINT msg = downMsg[e.button];
            if (!e.down)
                msg += 1;  // the UP message follows its DOWN
            else if (e.clicks >= 2 && (w->classStyle & CS_DBLCLKS))
                msg += 2;  // only classes that ask for double clicks get them
            post(hwnd, msg, mouseKeys(), MAKELPARAM(static_cast<WORD>(e.x), static_cast<WORD>(e.y)));
            return;
        }
        case NativeEvent::MouseWheel: {
            if (!w || e.wheel == 0) return;
            // The delta has to fit a signed 16-bit word: 273 x 120 = 32760 does, 274 x 120 = 32880
            // would not.
            int delta = std::clamp(e.wheel, -273, 273) * WHEEL_DELTA;
            // Unlike the other mouse messages this one carries screen coordinates, taken from the
            // last known pointer position.
            post(hwnd, WM_MOUSEWHEEL, MAKEWPARAM(static_cast<WORD>(mouseKeys()), static_cast<WORD>(delta)),
                 MAKELPARAM(static_cast<WORD>(s.cursor.x), static_cast<WORD>(s.cursor.y)));
            return;
        }
        // A native focus change has already happened, so its messages are posted and arrive in
        // order with the input around them.
        case NativeEvent::Activate:
            if (!w) return;
            if (e.down)
                activate(hwnd, false);
            else
                deactivateApp(hwnd, false);
            return;
        case NativeEvent::Move: {
            if (!w) return;
            RECT c = clientScreenRect(*w);
            if (c.left == e.x && c.top == e.y) return;  // our own SetWindowPos coming back
            int dx = e.x - c.left, dy = e.y - c.top;
            // The event gives the client origin. The whole window moves by the same distance and
            // keeps its size.
            w->rect = RECT{w->rect.left + dx, w->rect.top + dy, w->rect.right + dx, w->rect.bottom + dy};
            syncNative(*w);
            post(hwnd, WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(e.x), static_cast<WORD>(e.y)));
            return;
        }
        case NativeEvent::Size: {
            if (!w) return;
            RECT c = clientScreenRect(*w);
            // Size and state are both compared, because a window can be maximised or restored
            // without a change of its client size, and the program needs to hear of that too.
            bool same = (c.right - c.left) == e.x && (c.bottom - c.top) == e.y;
            bool wasMax = w->maximized, wasMin = w->minimized;
            w->maximized = e.sizeState == static_cast<int>(SIZE_MAXIMIZED);
            w->minimized = e.sizeState == static_cast<int>(SIZE_MINIMIZED);
            if (same && wasMax == w->maximized && wasMin == w->minimized) return;
            // A minimised window keeps its old rectangle. Otherwise the size comes from the client
            // area outwards: 500 x 300 with caption, frame and menu makes a window of 508 x 351.
            if (!w->minimized) {
                Insets in = insetsOf(*w);
                w->rect.right = w->rect.left + in.left + e.x + in.right;
                w->rect.bottom = w->rect.top + in.top + e.y + in.bottom;
                syncNative(*w);
            }
            if (w->maximized)
                w->style |= WS_MAXIMIZE;
            else
                w->style &= ~WS_MAXIMIZE;
            int cw = w->minimized ? 0 : e.x, ch = w->minimized ? 0 : e.y;
            post(hwnd, WM_SIZE, static_cast<WPARAM>(e.sizeState),
                 MAKELPARAM(static_cast<WORD>(cw), static_cast<WORD>(ch)));
            return;
        }
        case NativeEvent::Close:
            if (!e.hwnd) {
                // No target (a signal or the session ending): close the program's own
                // window, the root of whatever has the focus; never just a dialog it owns.
                HWND root = nullptr;
                // Follows the parents upwards from the focus window; the last one that still
                // exists is the root.
                for (Window* x = w; x; x = find(x->parent)) root = x->handle;
                if (!root)
                    for (auto& [h, win] : s.windows)
                        if (isTopLevel(*win) && !find(win->parent)) {
                            root = h;
                            break;
                        }
                if (root) post(root, WM_CLOSE, 0, 0);
                return;
            }
            // The event named a window that has been destroyed since; closing another one in its
            // place would be wrong.
            if (!w) return;  // the window is gone
            post(hwnd, WM_CLOSE, 0, 0);
            return;
    }
}

// SIGINT and SIGTERM once closeOnSignals() is in force: the next pump
// closes the program's own window the normal way.
volatile std::sig_atomic_t g_closeSignals = 0;

// Gathers what has arrived and turns it into messages: first events injected by the program, then
// a close asked for by a signal, then those of the backend.
void pumpNative() {
    State& s = st();
    if (g_closeSignals) {
        g_closeSignals = 0;
        NativeEvent close;
        close.kind = NativeEvent::Close;
        s.injected.push_back(close);
    }
    std::vector<NativeEvent> events;
    // Taking the list over leaves s.injected empty, so each event is translated once.
    events.swap(s.injected);
    // A backend that has not started has nothing to report.
    if (s.started) backend().pump(events);
    for (const NativeEvent& e : events) translateNative(e);
}

// Makes sure that a backend exists: without one shutdown() returns at once and would leave the
// event behind. Translation waits for the next pump.
void inject(NativeEvent e) {
    backend();
    st().injected.push_back(std::move(e));
}

// ---- Queue retrieval ---------------------------------------------------------

bool matches(const MSG& m, HWND hwnd, UINT lo, UINT hi) {
    // The handle -1 asks for messages that belong to no window, while null accepts the messages of
    // all windows.
    if (hwnd == reinterpret_cast<HWND>(static_cast<intptr_t>(-1))) {
        if (m.hwnd) return false;
    } else if (hwnd && m.hwnd != hwnd) {
        return false;
    }
    // Two zeros mean no filter. Otherwise both ends belong to the range.
    if (lo == 0 && hi == 0) return true;
    return m.message >= lo && m.message <= hi;
}

bool timerMatches(const Timer& t, HWND hwnd, UINT lo, UINT hi) {
    MSG m{t.hwnd, WM_TIMER, 0, 0, 0, {0, 0}};
    return matches(m, hwnd, lo, hi);
}

// The due timer to report: the one that has waited longest past its time.
Timer* dueTimer(HWND hwnd, UINT lo, UINT hi) {
    State& s = st();
    if (s.timers.empty()) return nullptr;
    uint64_t now = nowMs();
    Timer* best = nullptr;
    uint64_t bestDue = 0;
    for (Timer& t : s.timers) {
        uint64_t due = t.last + t.elapse;
        if (due > now || !timerMatches(t, hwnd, lo, hi)) continue;
        // With timers due at 90 and 100 and a clock of 120, the one from 90 is reported first.
        // Equal times go by the order in which they were set.
        if (!best || due < bestDue || (due == bestDue && t.order < best->order)) {
            best = &t;
            bestDue = due;
        }
    }
    return best;
}

// Milliseconds until the next timer is due (-1: no timer).
int msToNextTimer() {
    State& s = st();
    if (s.timers.empty()) return -1;
    uint64_t now = nowMs();
    uint64_t best = UINT64_MAX;
    for (const Timer& t : s.timers) {
        uint64_t due = t.last + t.elapse;
        // A timer that is already overdue counts as 0, which makes the wait return at once.
        best = std::min(best, due > now ? due - now : 0);
    }
    return static_cast<int>(std::min<uint64_t>(best, 0x7FFFFFFF));
}

// Looks for the next message in a fixed order: posted messages, then the quit request, then due
// timers. Without remove nothing changes and the same message is found again.
bool retrieve(MSG* out, HWND hwnd, UINT lo, UINT hi, bool remove) {
    State& s = st();
    {
        std::lock_guard<std::mutex> lock(s.queueMutex);
        for (auto it = s.queue.begin(); it != s.queue.end(); ++it) {
            if (!matches(*it, hwnd, lo, hi)) continue;
            if (out) *out = *it;
            if (remove) {
                // Only a message really taken out moves the state behind GetKeyState; a mere look
                // must not.
                noteTaken(*it);
                // Erasing invalidates the iterator, so the function returns right after it.
                s.queue.erase(it);
            }
            return true;
        }
        // The quit message comes after every posted message, whatever the filter.
        if (s.quitPosted) {
            if (out) *out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(s.quitCode), 0, static_cast<DWORD>(nowMs()), s.cursor};
            // The quit message is delivered once; a later call then waits for ordinary messages
            // again.
            if (remove) s.quitPosted = false;
            return true;
        }
    }
    // Timers only when nothing else waits; one message per due timer, however
    // many periods it missed.
    if (Timer* t = dueTimer(hwnd, lo, hi)) {
        if (out)
            *out = MSG{t->hwnd, WM_TIMER, t->id, reinterpret_cast<LPARAM>(t->proc), static_cast<DWORD>(nowMs()),
                       s.cursor};
        // The next period runs from now, not from the missed moment: a 50 ms timer last fired at 0
        // and taken at 180 is due again at 230.
        if (remove) t->last = nowMs();
        return true;
    }
    return false;
}

// A pending quit counts as something to read, so WaitMessage does not sleep on it.
bool queueEmpty() {
    std::lock_guard<std::mutex> lock(st().queueMutex);
    return st().queue.empty() && !st().quitPosted;
}

void destroyTree(HWND hwnd);

// previousClient: the client rectangle before a change that setRect cannot
// see (a menu given or taken away).
void setRect(Window& w, const RECT& r, bool notify, const RECT* previousClient = nullptr) {
    // Taken before w.rect changes. The messages below depend on how the client area differs, not
    // the window rectangle.
    RECT oldClient = previousClient ? *previousClient : clientScreenRect(w);
    w.rect = r;
    syncNative(w);
    RECT c = clientScreenRect(w);
    // A child window has no native handle and is left out; the headless backend is told in any
    // case.
    if (w.native.handle || backend().headless()) backend().setClientRect(w.native);
    if (!notify) return;
    // Taking a menu away moves the client top from 47 to 27 and makes the area 20 taller, so it
    // causes both WM_MOVE and WM_SIZE although the window stays put.
    if (c.left != oldClient.left || c.top != oldClient.top) {
        POINT p{c.left, c.top};
        if (Window* parent = find(w.parent)) {
            RECT pc = clientScreenRect(*parent);
            p = POINT{c.left - pc.left, c.top - pc.top};
        }
        send(w.handle, WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y)));
    }
    if (c.right - c.left != oldClient.right - oldClient.left || c.bottom - c.top != oldClient.bottom - oldClient.top)
        send(w.handle, WM_SIZE, w.maximized ? SIZE_MAXIMIZED : SIZE_RESTORED,
             MAKELPARAM(static_cast<WORD>(c.right - c.left), static_cast<WORD>(c.bottom - c.top)));
}

// The name must not be null, which the macro would take for number 0. Id 102 becomes "#102", the
// form under which the menu is created.
HMENU newMenu(LPCSTR name) {
    std::string n = IS_INTRESOURCE(name) ? "#" + std::to_string(reinterpret_cast<uintptr_t>(name))
                                         : std::string(name);
    return menuCreate(n);
}

// Gives numbers and texts one common form, so the id 102 and the text "#102" name the same thing.
// Null becomes an empty name.
std::string resourceName(LPCSTR name) {
    if (!name) return std::string();
    if (IS_INTRESOURCE(name)) return "#" + std::to_string(reinterpret_cast<uintptr_t>(name));
    return std::string(name);
}

// The button that Return would press. Yes/No with the second button as default is row 4, column 1:
// IDNO. Shorter rows repeat their last button, so any column holds a valid answer.
int defaultAnswer(UINT type) {
    static const int first[6][3] = {
        {IDOK, IDOK, IDOK},          {IDOK, IDCANCEL, IDCANCEL},   {IDABORT, IDRETRY, IDIGNORE},
        {IDYES, IDNO, IDCANCEL},     {IDYES, IDNO, IDNO},          {IDRETRY, IDCANCEL, IDCANCEL},
    };
    UINT kind = type & MB_TYPEMASK;
    if (kind > 5) kind = 0;
    UINT def = (type & MB_DEFMASK) >> 8;
    // A fourth default button does not exist in these boxes, so the first one is used.
    if (def > 2) def = 0;
    return first[kind][def];
}

}  // namespace

// Exposed to the SDL backend: the window behind a native window id.
HWND handleOfNative(void* handle) {
    // The pointer must not be null: windows without a native window hold null and would match it.
    for (auto& [h, w] : st().windows)
        if (w->native.handle == handle) return h;
    return nullptr;
}

}  // namespace qel::window::detail

using namespace qel::window::detail;

// ============================================================================
// Classes and windows

ATOM RegisterClassA(const WNDCLASSA* wc) {
    if (!wc || !wc->lpszClassName || !wc->lpfnWndProc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    State& s = st();
    std::string name = resourceName(wc->lpszClassName);
    // Class names are compared without regard to case, here and in the lookups below, so names
    // that differ only in case clash.
    for (const WindowClass& c : s.classes)
        if (qel::iequals(c.name, name)) {
            SetLastError(ERROR_CLASS_ALREADY_EXISTS);
            return 0;
        }
    WindowClass c;
    c.name = name;
    c.wc = *wc;
    if (wc->lpszMenuName) {
        c.hasMenuName = true;
        if (IS_INTRESOURCE(wc->lpszMenuName))
            c.menuId = reinterpret_cast<uintptr_t>(wc->lpszMenuName);
        else
            c.menuName = wc->lpszMenuName;
    }
    // The caller's strings may be gone after this call. Nulling the pointers keeps anyone from
    // reading them through the copy.
    c.wc.lpszMenuName = nullptr;
    c.wc.lpszClassName = nullptr;
    s.classes.push_back(std::move(c));
    return static_cast<ATOM>(0xC000 + s.classes.size());
}

// The name and menu pointers written to out lead into the stored class. They hold only as long as
// the list of classes does not change.
BOOL GetClassInfoA(HINSTANCE, LPCSTR className, WNDCLASSA* out) {
    if (!className || !out) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string name = resourceName(className);
    for (const WindowClass& c : st().classes) {
        if (!qel::iequals(c.name, name)) continue;
        *out = c.wc;
        out->lpszClassName = c.name.c_str();
        if (c.hasMenuName) out->lpszMenuName = c.menuId ? MAKEINTRESOURCEA(c.menuId) : c.menuName.c_str();
        return TRUE;
    }
    SetLastError(1411);  // ERROR_CLASS_DOES_NOT_EXIST
    return FALSE;
}


// A class stays while one of its windows exists; the call then returns FALSE without setting an
// error.
BOOL UnregisterClassA(LPCSTR className, HINSTANCE) {
    State& s = st();
    std::string name = resourceName(className);
    for (auto it = s.classes.begin(); it != s.classes.end(); ++it)
        if (qel::iequals(it->name, name)) {
            for (auto& [h, w] : s.windows)
                if (qel::iequals(w->className, name)) return FALSE;  // still in use
            s.classes.erase(it);
            return TRUE;
        }
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return FALSE;
}

// Builds the record first, then the native window, and only then lets the window procedure see
// WM_CREATE, WM_SIZE and WM_MOVE, with ShowWindow last. A handler may destroy the window at any of
// these, so the handle is looked up again in between.
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
    const DWORD requestedStyle = style;
    State& s = st();
    std::string cname = resourceName(className);
    // Points into the class list. Its last use comes before WM_CREATE, whose handler may register
    // classes and so move the list.
    const WindowClass* cls = nullptr;
    for (const WindowClass& c : s.classes)
        if (qel::iequals(c.name, cname)) cls = &c;
    if (!cls) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    // A child is placed relative to its parent and cannot do without one. For other windows a
    // missing parent is accepted.
    if ((style & WS_CHILD) && !find(parent)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    // No window without a running backend. The failure shows up here, as a null handle, for a
    // program that never called init().
    if (!ensureStarted()) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // An overlapped window always has a caption and a border.
    if (!(style & (WS_POPUP | WS_CHILD))) style |= WS_CAPTION | WS_CLIPSIBLINGS;

    auto win = std::make_unique<Window>();
    // Stays valid when the pointer moves into the map, since the object itself does not move.
    Window& w = *win;
    w.handle = reinterpret_cast<HWND>(s.nextHandle);
    s.nextHandle += 4;
    w.className = cls->name;
    w.classStyle = cls->wc.style;
    w.proc = cls->wc.lpfnWndProc;
    // The bits for visible, maximised and minimised are left out, because they describe a state
    // the window does not have yet.
    w.style = style & ~(WS_VISIBLE | WS_MAXIMIZE | WS_MINIMIZE);
    w.createStyle = requestedStyle;
    // CW_USEDEFAULT and friends are large: add in 64 bits and clamp.
    auto edge = [](int a, int b) {
        int64_t v = int64_t(a) + int64_t(b);
        return static_cast<LONG>(v > INT32_MAX ? INT32_MAX : (v < INT32_MIN ? INT32_MIN : v));
    };
    // Keeps the request as it was made. With CW_USEDEFAULT for x and width, the most negative int,
    // the sum does not fit an int and is held at INT32_MIN.
    w.createRect = RECT{x, y, edge(x, width), edge(y, height)};
    w.exStyle = exStyle;
    w.parent = parent;
    w.icon = cls->wc.hIcon;
    w.native.title = windowName ? windowName : "";
    if (!(style & WS_CHILD)) {
        // A menu passed by the caller takes the place of the class's menu, which is then not
        // loaded at all.
        if (menu)
            w.menu = menu;
        else if (cls->hasMenuName)
            w.menu = newMenu(cls->menuId ? MAKEINTRESOURCEA(cls->menuId) : cls->menuName.c_str());
    }
    if (x == CW_USEDEFAULT) x = kDefaultX, y = kDefaultY;
    if (width == CW_USEDEFAULT) width = kDefaultW, height = kDefaultH;
    if (width < 0) width = 0;
    if (height < 0) height = 0;
    // Only a child's position counts from the client area of its parent. A pop-up with an owner is
    // placed in screen coordinates.
    if (Window* p = find(parent); p && (style & WS_CHILD)) {
        RECT pc = clientScreenRect(*p);
        x += pc.left;
        y += pc.top;
    }
    w.rect = RECT{x, y, x + width, y + height};
    // Saved before the window is maximised, so that restoring it leads back to the size asked for.
    w.normalRect = w.rect;
    if (style & WS_MAXIMIZE) {
        w.maximized = true;
        w.style |= WS_MAXIMIZE;
        w.rect = maximizedRect(w);
    }
    w.native.hwnd = w.handle;
    // Read at this moment only: setWantOpenGL() affects windows created after it.
    w.native.openGL = s.wantGL;
    syncNative(w);
    HWND h = w.handle;
    // The record must be in the map before the native window exists and before WM_CREATE, because
    // both events and handlers find the window through its handle.
    s.windows[h] = std::move(win);
    if (!(style & WS_CHILD)) {
        // Children live inside their parent and get no native window. If the backend refuses, the
        // record goes again without the window procedure having heard anything.
        if (!backend().createWindow(s.windows[h]->native)) {
            s.windows.erase(h);
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
    }

    // A child window's "menu" is its id.
    CREATESTRUCTA cs{param, instance, (style & WS_CHILD) ? menu : find(h)->menu, parent, height, width, y, x,
                     static_cast<LONG>(style),
                     windowName, className, exStyle};
    // A result of -1 is the window's veto. DestroyWindow then clears up, with WM_DESTROY as usual.
    if (send(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow(h);
        return nullptr;
    }
    if (Window* cw = find(h)) {
        RECT c = clientScreenRect(*cw);
        send(h, WM_SIZE, cw->maximized ? SIZE_MAXIMIZED : SIZE_RESTORED,
             MAKELPARAM(static_cast<WORD>(c.right - c.left), static_cast<WORD>(c.bottom - c.top)));
        POINT p{c.left, c.top};
        // A child is told its position within the parent's client area, other windows theirs on
        // the screen.
        if (cw->style & WS_CHILD) ScreenToClient(parent, &p);
        send(h, WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y)));
    }
    if (!find(h)) return nullptr;
    // A window created maximised has its rectangle already, so ShowWindow only shows and activates
    // it.
    if (style & WS_VISIBLE) ShowWindow(h, (style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED : SW_SHOW);
    return h;
}

HWND CreateWindowA(LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width, int height,
                   HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
    return CreateWindowExA(0, className, windowName, style, x, y, width, height, parent, menu, instance, param);
}

namespace qel::window::detail {
namespace {
// Order matters: the window hears WM_DESTROY while its children still exist, then they go, and
// WM_NCDESTROY is the last message it gets. Only then are its timers, queued messages, native
// window and record removed.
void destroyTree(HWND h) {
    State& s = st();
    Window* w = find(h);
    if (!w || w->destroying) return;
    w->destroying = true;
    // The activation is dropped silently: a window on its way out gets no WM_ACTIVATE or
    // WM_KILLFOCUS from here.
    if (s.active == h) {
        s.active = nullptr;
        s.appActive = false;
    }
    if (s.focus == h) s.focus = nullptr;
    send(h, WM_DESTROY, 0, 0);
    // Children and owned windows go after their parent has heard WM_DESTROY.
    std::vector<HWND> children;
    for (auto& [ch, cw] : s.windows)
        if (cw->parent == h) children.push_back(ch);
    for (HWND ch : children) destroyTree(ch);
    send(h, WM_NCDESTROY, 0, 0);
    // Done after the last message, so that timers set and messages posted by the handlers above go
    // as well.
    s.timers.erase(std::remove_if(s.timers.begin(), s.timers.end(), [h](const Timer& t) { return t.hwnd == h; }),
                   s.timers.end());
    {
        std::lock_guard<std::mutex> lock(s.queueMutex);
        s.queue.erase(std::remove_if(s.queue.begin(), s.queue.end(), [h](const MSG& m) { return m.hwnd == h; }),
                      s.queue.end());
    }
    for (NativeEvent& e : s.injected)
        if (e.hwnd == h) e.hwnd = reinterpret_cast<HWND>(static_cast<intptr_t>(-3));  // never a window: dropped
    // The handlers and the recursion have run in between, so the earlier pointer is not used any
    // more.
    w = find(h);
    if (!w) return;
    if (w->native.handle) backend().destroyWindow(w->native);
    menuForgetWindow(h);
    s.windows.erase(h);
}
}  // namespace
}  // namespace qel::window::detail

BOOL DestroyWindow(HWND hwnd) {
    Window* w = find(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Destruction is already under way further up the call stack; the handler that asks again gets
    // TRUE and the first run finishes the work.
    if (w->destroying) return TRUE;
    destroyTree(hwnd);
    return TRUE;
}

BOOL IsWindow(HWND hwnd) { return find(hwnd) ? TRUE : FALSE; }  // still true inside WM_DESTROY

LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_CLOSE:
            DestroyWindow(hwnd);
            return 0;
        case WM_SYSCOMMAND:
            // The system uses the low four bits of the command itself, so they are masked off:
            // 0xF063 still means SC_CLOSE (0xF060).
            if ((wParam & 0xFFF0) == SC_CLOSE) SendMessageA(hwnd, WM_CLOSE, 0, 0);
            return 0;
        case WM_NCCREATE:
            return TRUE;
        default:
            return 0;
    }
}

// Changes the record and sends size messages first, then tells the backend, then handles
// activation. The result is whether the window was visible before, not whether the call worked.
BOOL ShowWindow(HWND hwnd, int cmd) {
    Window* w = find(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    BOOL wasVisible = w->visible ? TRUE : FALSE;
    w->lastShow = cmd;
    bool activates = false;
    switch (cmd) {
        case SW_HIDE:
            w->visible = false;
            break;
        case SW_SHOWMAXIMIZED:
            w->visible = true;
            activates = true;
            if (!w->maximized) {
                // Only the normal rectangle is worth keeping. A minimised window saved its own
                // when it was minimised.
                if (!w->minimized) w->normalRect = w->rect;
                // The flags change before setRect(), which reads them to choose between
                // SIZE_MAXIMIZED and SIZE_RESTORED for WM_SIZE.
                w->maximized = true;
                w->minimized = false;
                w->style = (w->style | WS_MAXIMIZE) & ~WS_MINIMIZE;
                setRect(*w, maximizedRect(*w), true);
            }
            break;
        case SW_SHOWMINIMIZED:
        case SW_MINIMIZE:
        case SW_SHOWMINNOACTIVE:
            w->visible = true;
            if (!w->minimized) {
                if (!w->maximized) w->normalRect = w->rect;
                w->minimized = true;
                w->style = (w->style | WS_MINIMIZE) & ~WS_MAXIMIZE;
                w->maximized = false;
                // Sent directly, because the rectangle stays as it is and setRect() would see no
                // change. The client size reported is 0 x 0.
                send(hwnd, WM_SIZE, SIZE_MINIMIZED, 0);
            }
            break;
        case SW_SHOWNORMAL:
        case SW_RESTORE:
        case SW_SHOWDEFAULT:
            w->visible = true;
            activates = true;
            if (w->maximized || w->minimized) {
                // Cleared first, so that the WM_SIZE from setRect() says SIZE_RESTORED.
                w->maximized = w->minimized = false;
                w->style &= ~(WS_MAXIMIZE | WS_MINIMIZE);
                setRect(*w, w->normalRect, true);
            }
            break;
        case SW_SHOW:
            w->visible = true;
            activates = true;
            break;
        default:  // SW_SHOWNOACTIVATE, SW_SHOWNA
            w->visible = true;
            break;
    }
    w = find(hwnd);  // a handler of WM_SIZE or WM_MOVE may have destroyed it
    if (!w) return wasVisible;
    if (w->visible)
        w->style |= WS_VISIBLE;
    else
        w->style &= ~WS_VISIBLE;
    syncNative(*w);
    if (w->native.handle || backend().headless()) backend().show(w->native, cmd);
    // Copied now, because activate() sends messages whose handlers may destroy the window.
    bool visible = w->visible, topLevel = isTopLevel(*w);
    if (visible && activates && topLevel) activate(hwnd, true);
    // Hiding the active window takes the activation from the whole program; no other window is
    // chosen to follow it.
    if (!visible && st().active == hwnd && find(hwnd)) deactivateApp(hwnd, true);
    return wasVisible;
}

// Painting is left to the installed repaint hook, which is asked to do it at once.
BOOL UpdateWindow(HWND hwnd) {
    if (!find(hwnd)) return FALSE;
    qel::Installed<qel::window::RepaintHook>::get().vRepaint(hwnd, RDW_UPDATENOW);
    return TRUE;
}
BOOL IsWindowVisible(HWND hwnd) {
    Window* w = find(hwnd);
    return w && w->visible ? TRUE : FALSE;
}
BOOL IsZoomed(HWND hwnd) {
    Window* w = find(hwnd);
    return w && w->maximized ? TRUE : FALSE;
}
BOOL IsIconic(HWND hwnd) {
    Window* w = find(hwnd);
    return w && w->minimized ? TRUE : FALSE;
}

// Null counts as an empty title. A child has no native window, so only its record changes.
BOOL SetWindowTextA(HWND hwnd, LPCSTR text) {
    Window* w = find(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    w->native.title = text ? text : "";
    if (w->native.handle) backend().setTitle(w->native);
    return TRUE;
}

int GetWindowTextA(HWND hwnd, LPSTR buffer, int maxCount) {
    Window* w = find(hwnd);
    if (!buffer || maxCount <= 0) return 0;
    // Emptied before the handle is checked, so a failed call leaves a valid empty string behind.
    buffer[0] = 0;
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    qel::copyText(buffer, static_cast<size_t>(maxCount), w->native.title.c_str());
    return static_cast<int>(std::strlen(buffer));
}

// The full length of the title, which can be more than GetWindowTextA returns for a small buffer.
int GetWindowTextLengthA(HWND hwnd) {
    Window* w = find(hwnd);
    return w ? static_cast<int>(w->native.title.size()) : 0;
}

int GetClassNameA(HWND hwnd, LPSTR buffer, int maxCount) {
    Window* w = find(hwnd);
    if (!buffer || maxCount <= 0) return 0;
    buffer[0] = 0;
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    qel::copyText(buffer, static_cast<size_t>(maxCount), w->className.c_str());
    return static_cast<int>(std::strlen(buffer));
}

// Gives the parent of a child and the owner of a pop-up alike, since both are kept in one field.
HWND GetParent(HWND hwnd) {
    Window* w = find(hwnd);
    return w ? w->parent : nullptr;
}

BOOL GetClientRect(HWND hwnd, RECT* rect) {
    Window* w = find(hwnd);
    if (!w || !rect) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // The result always starts at (0, 0); only the size is taken from the screen rectangle. A
    // minimised window reports an empty area although its rectangle is kept.
    RECT c = clientScreenRect(*w);
    *rect = w->minimized ? RECT{0, 0, 0, 0} : RECT{0, 0, c.right - c.left, c.bottom - c.top};
    return TRUE;
}

BOOL GetWindowRect(HWND hwnd, RECT* rect) {
    Window* w = find(hwnd);
    if (!w || !rect) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    *rect = w->rect;
    return TRUE;
}

// Works out the new rectangle from the flags and applies it only if it differs, so a call without
// effect sends no messages. Showing and hiding come last, through ShowWindow.
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    Window* w = find(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (!(flags & SWP_NOZORDER)) {
        // The order of windows is not tracked; only the topmost bit is noted in the extended
        // style.
        if (insertAfter == HWND_TOPMOST) w->exStyle |= WS_EX_TOPMOST;
        if (insertAfter == HWND_NOTOPMOST) w->exStyle &= ~WS_EX_TOPMOST;
    }
    RECT r = w->rect;
    if (!(flags & SWP_NOMOVE)) {
        if (Window* p = find(w->parent); p && (w->style & WS_CHILD)) {
            RECT pc = clientScreenRect(*p);
            x += pc.left;
            y += pc.top;
        }
        // A move keeps the size, so the right and bottom edges go along. The size step below then
        // starts from the moved corner.
        int wdt = r.right - r.left, hgt = r.bottom - r.top;
        r = RECT{x, y, x + wdt, y + hgt};
    }
    if (!(flags & SWP_NOSIZE)) {
        r.right = r.left + std::max(cx, 0);
        r.bottom = r.top + std::max(cy, 0);
    }
    if (r.left != w->rect.left || r.top != w->rect.top || r.right != w->rect.right || r.bottom != w->rect.bottom) {
        // A window placed by hand is in its normal state again, and the new rectangle becomes the
        // one to restore.
        if (w->maximized || w->minimized) {
            w->maximized = w->minimized = false;
            w->style &= ~(WS_MAXIMIZE | WS_MINIMIZE);
        }
        w->normalRect = r;
        setRect(*w, r, true);
    }
    // A handler of WM_MOVE or WM_SIZE may have destroyed the window; the move itself still counts
    // as done.
    if (!find(hwnd)) return TRUE;
    if (flags & SWP_SHOWWINDOW) ShowWindow(hwnd, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
    if (flags & SWP_HIDEWINDOW) ShowWindow(hwnd, SW_HIDE);
    return TRUE;
}

// Always sets both position and size. The repaint argument has no effect here.
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL) {
    return SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

// With a client area that starts at (4, 47), the client point (10, 5) becomes (14, 52).
// ScreenToClient is the exact reverse.
BOOL ClientToScreen(HWND hwnd, POINT* point) {
    Window* w = find(hwnd);
    if (!w || !point) return FALSE;
    RECT c = clientScreenRect(*w);
    point->x += c.left;
    point->y += c.top;
    return TRUE;
}

BOOL ScreenToClient(HWND hwnd, POINT* point) {
    Window* w = find(hwnd);
    if (!w || !point) return FALSE;
    RECT c = clientScreenRect(*w);
    point->x -= c.left;
    point->y -= c.top;
    return TRUE;
}

// Null while another program is in front, although the active window is still remembered inside.
HWND GetForegroundWindow() { return st().appActive ? st().active : nullptr; }
HWND GetActiveWindow() { return st().appActive ? st().active : nullptr; }
HWND GetFocus() { return st().focus; }

HWND SetFocus(HWND hwnd) {
    State& s = st();
    HWND old = s.focus;
    if (hwnd && !find(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    if (old == hwnd) return old;
    // Changed before the messages go out, so both handlers already see the new focus window.
    s.focus = hwnd;
    if (old && find(old)) send(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
    // If the WM_KILLFOCUS handler destroyed this window, send() finds nothing and does no harm.
    if (hwnd) send(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    return old;
}

BOOL RedrawWindow(HWND hwnd, const RECT*, HRGN, UINT flags) {
    Window* w = find(hwnd);
    if (!w) return FALSE;
    // Counted for windowInfo(), whatever the hook makes of the request.
    ++w->redraws;
    qel::Installed<qel::window::RepaintHook>::get().vRepaint(hwnd, flags);
    return TRUE;
}

// ============================================================================
// Messages

BOOL PeekMessageA(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags) {
    // Makes the backend if there is none yet, which also settles which thread counts as the main
    // one.
    backend();
    pumpNative();
    return retrieve(msg, hwnd, filterMin, filterMax, (removeFlags & PM_REMOVE) != 0) ? TRUE : FALSE;
}

// Waits until a message fits the filter. The result is FALSE for WM_QUIT and -1 when nothing can
// ever arrive, so -1 has to be told apart from TRUE by the caller.
BOOL GetMessageA(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax) {
    State& s = st();
    Backend& b = backend();
    bool hookCalled = false;
    for (;;) {
        pumpNative();
        MSG m{};
        if (retrieve(&m, hwnd, filterMin, filterMax, true)) {
            if (msg) *msg = m;
            return m.message == WM_QUIT ? FALSE : TRUE;
        }
        int timeout = msToNextTimer();
        // Without a running native backend there is no event source to sleep on, so the wait is
        // played through here with held input and timers.
        if (b.headless() || !s.started) {
            if (!s.heldForIdle.empty() && !hookCalled) {
                hookCalled = true;  // once per wait with nothing else to do
                inject(std::move(s.heldForIdle.front()));
                s.heldForIdle.pop_front();
                continue;
            }
            if (timeout >= 0) {
                // Nothing can arrive headless but the timer: let its time pass.
                qel::time::clock().sleepMs(static_cast<uint32_t>(std::max(timeout, 1)));
                // Once timer time has passed, the next idle moment may give out another held
                // event.
                hookCalled = false;
                continue;
            }
            // Nothing will ever arrive: an error instead of a hang.
            if (msg) *msg = MSG{};
            SetLastError(ERROR_INVALID_PARAMETER);
            return -1;
        }
        // Ends with an event, a wake() from another thread or the next timer; the loop then looks
        // at everything again.
        b.wait(timeout);
    }
}

BOOL TranslateMessage(const MSG* msg) {
    // Key releases and other messages make no character.
    if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
    State& s = st();
    int vk = static_cast<int>(msg->wParam);
    // The modifiers as they were when this key message was taken.
    bool shift = s.msgKeyDown[VK_SHIFT], ctrl = s.msgKeyDown[VK_CONTROL], alt = s.msgKeyDown[VK_MENU];
    int ch = -1;
    // These four keys give their control character with either backend and whatever modifiers are
    // held.
    switch (vk) {
        case VK_ESCAPE: ch = 27; break;
        case VK_RETURN: ch = 13; break;
        case VK_BACK: ch = 8; break;
        case VK_TAB: ch = 9; break;
        default: break;
    }
    if (ch < 0 && ctrl && !alt && vk >= 'A' && vk <= 'Z') ch = vk - 'A' + 1;  // Ctrl+letter control codes
    // With a backend that delivers text itself, printable characters arrive as Text events, so
    // only the headless one needs this table of keys.
    if (ch < 0 && !ctrl && !backend().hasTextInput()) {
        // Headless: a US keyboard layout.
        static const char shiftedDigits[] = ")!@#$%^&*(";
        if (vk >= 'A' && vk <= 'Z') {
            // Shift and Caps Lock cancel each other out: with both on, the letter is lower case.
            bool upper = shift != s.keyToggled[VK_CAPITAL];
            ch = upper ? vk : vk - 'A' + 'a';
        } else if (vk >= '0' && vk <= '9') {
            // The string is indexed by the digit on the key: Shift+4 picks entry 4, the dollar
            // sign.
            ch = shift ? shiftedDigits[vk - '0'] : vk;
        } else if (vk == VK_SPACE) {
            ch = ' ';
        } else if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) {
            ch = '0' + (vk - VK_NUMPAD0);
        } else {
            struct Oem {
                int vk;
                char plain, shifted;
            };
            static const Oem oem[] = {
                {VK_OEM_1, ';', ':'},     {VK_OEM_PLUS, '=', '+'}, {VK_OEM_COMMA, ',', '<'},
                {VK_OEM_MINUS, '-', '_'}, {VK_OEM_PERIOD, '.', '>'}, {VK_OEM_2, '/', '?'},
                {VK_OEM_3, '`', '~'},     {VK_OEM_4, '[', '{'},    {VK_OEM_5, '\\', '|'},
                {VK_OEM_6, ']', '}'},     {VK_OEM_7, '\'', '"'},   {VK_MULTIPLY, '*', '*'},
                {VK_ADD, '+', '+'},       {VK_SUBTRACT, '-', '-'}, {VK_DECIMAL, '.', '.'},
                {VK_DIVIDE, '/', '/'},
            };
            // A key in neither branch nor table leaves ch at -1, and no character is posted.
            for (const Oem& o : oem)
                if (o.vk == vk) ch = shift ? o.shifted : o.plain;
        }
    }
    if (ch < 0) return FALSE;
    // The character is the next message taken, ahead of anything queued.
    post(msg->hwnd, msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR, static_cast<WPARAM>(ch), msg->lParam,
         true);
    return TRUE;
}

LRESULT DispatchMessageA(const MSG* msg) {
    if (!msg) return 0;
    if (msg->message == WM_TIMER && msg->lParam) {
        // Only a callback given to SetTimer is called: a posted WM_TIMER with
        // some other address in lParam calls nothing.
        TIMERPROC proc = reinterpret_cast<TIMERPROC>(msg->lParam);
        const auto& timers = st().timers;
        bool known = std::any_of(timers.begin(), timers.end(), [&](const Timer& t) {
            return t.hwnd == msg->hwnd && t.id == msg->wParam && t.proc == proc;
        });
        // A timer killed after its message was taken is no longer in the list, so its callback
        // does not run any more.
        if (!known) return 0;
        proc(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
        return 0;
    }
    return send(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

// May be called from any thread. The handle is checked on the main thread only, because the queue
// is guarded by the mutex and the map of windows is not.
BOOL PostMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    State& s = st();
    if (hwnd && std::this_thread::get_id() == g_mainThread && !find(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    post(hwnd, msg, wParam, lParam);
    // The main thread may be asleep in the backend and would not notice the new entry by itself.
    if (s.backend && std::this_thread::get_id() != g_mainThread) s.backend->wake();
    return TRUE;
}

// The handler runs on the calling thread, before this returns.
LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) { return send(hwnd, msg, wParam, lParam); }

// Only raises a flag. A second call before the flag is read replaces the exit code and does not
// queue another quit.
void PostQuitMessage(int exitCode) {
    State& s = st();
    {
        std::lock_guard<std::mutex> lock(s.queueMutex);
        s.quitPosted = true;
        s.quitCode = exitCode;
    }
    if (s.backend && std::this_thread::get_id() != g_mainThread) s.backend->wake();
}

// Returns once something can be read, without taking it. Headless it does not block at all, so a
// loop around it keeps running.
BOOL WaitMessage() {
    State& s = st();
    Backend& b = backend();
    for (;;) {
        pumpNative();
        if (!queueEmpty() || dueTimer(nullptr, 0, 0)) return TRUE;
        if (b.headless() || !s.started) {
            // Headless nothing arrives by itself but held input: give one, then return.
            if (!s.heldForIdle.empty()) {
                inject(std::move(s.heldForIdle.front()));
                s.heldForIdle.pop_front();
                // Translates the event at once, so its message is in the queue when the caller
                // looks.
                pumpNative();
            }
            return TRUE;
        }
        b.wait(msToNextTimer());
    }
}

// ============================================================================
// Timers

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc) {
    State& s = st();
    if (hwnd && !find(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // Keeps the period within the limits: 0 becomes the shortest one allowed, not a timer that is
    // due without pause.
    elapseMs = std::clamp(elapseMs, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
    if (!hwnd) {
        // Thread timers: a fresh id unless an existing one is given again.
        bool known = false;
        for (const Timer& t : s.timers)
            if (!t.hwnd && t.id == id) known = true;
        // The id passed for an unknown thread timer is ignored. The caller must keep the returned
        // one to stop the timer.
        if (!known) id = s.nextThreadTimerId++;
    }
    // Setting an existing timer again restarts it.
    s.timers.erase(std::remove_if(s.timers.begin(), s.timers.end(),
                                  [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; }),
                   s.timers.end());
    // The clock reading of now makes the first tick come one full period later.
    s.timers.push_back(Timer{hwnd, id, elapseMs, proc, nowMs(), s.timerOrder++});
    return hwnd ? (id ? id : 1) : id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
    State& s = st();
    auto it = std::find_if(s.timers.begin(), s.timers.end(), [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
    if (it == s.timers.end()) return FALSE;
    s.timers.erase(it);
    // A WM_TIMER already in the queue goes too.
    std::lock_guard<std::mutex> lock(s.queueMutex);
    s.queue.erase(std::remove_if(s.queue.begin(), s.queue.end(),
                                 [&](const MSG& m) { return m.message == WM_TIMER && m.hwnd == hwnd && m.wParam == id; }),
                  s.queue.end());
    return TRUE;
}

// ============================================================================
// Keyboard state, cursor

SHORT GetKeyState(int vk) {
    State& s = st();
    if (vk <= 0 || vk > 255) return 0;
    uint16_t v = 0;
    // The top bit makes the result negative as a SHORT, which is how callers test for a held key;
    // the lowest bit is the toggle.
    if (s.msgKeyDown[vk]) v |= 0x8000;
    if (s.keyToggled[vk]) v |= 0x0001;
    return static_cast<SHORT>(v);
}

// Follows the events as they are pumped, so it can be ahead of GetKeyState, which waits until the
// key message is taken. No toggle bit is given.
SHORT GetAsyncKeyState(int vk) {
    State& s = st();
    if (vk <= 0 || vk > 255) return 0;
    return s.keyDown[vk] ? static_cast<SHORT>(0x8000) : 0;
}

int ShowCursor(BOOL show) {
    State& s = st();
    bool wasVisible = s.cursorCount >= 0;
    s.cursorCount += show ? 1 : -1;
    bool visible = s.cursorCount >= 0;
    // The backend hears only of a change across zero: from 0 to -1 the pointer is hidden, from -1
    // to -2 nothing happens. Before the start the count is only kept, and ensureStarted() passes
    // it on.
    if (visible != wasVisible && s.started) backend().showCursor(visible);
    return s.cursorCount;
}

// The same name gives the same handle, which stays valid until shutdown(). The name is not checked
// here against anything that exists.
HCURSOR LoadCursorA(HINSTANCE, LPCSTR name) {
    if (!name) return nullptr;
    State& s = st();
    std::string n = resourceName(name);
    for (auto& [h, r] : s.cursors)
        if (qel::iequals(r->name, n)) return h;
    auto res = std::make_unique<Resource>(Resource{n});
    HCURSOR h = reinterpret_cast<HCURSOR>(res.get());
    s.cursors[h] = std::move(res);
    return h;
}

// Returns the previous cursor so that it can be put back. Null is a valid choice and hides the
// pointer.
HCURSOR SetCursor(HCURSOR cursor) {
    State& s = st();
    if (cursor && !s.cursors.count(cursor)) return s.currentCursor;  // not one of ours: ignored
    HCURSOR previous = s.currentCursor;
    s.currentCursor = cursor;
    s.cursorShapeSet = true;
    if (s.started) {
        int id = 0;
        if (cursor) {
            const std::string& n = s.cursors[cursor]->name;
            id = n.size() > 1 && n[0] == '#' ? std::atoi(n.c_str() + 1) : 32512;
        }
        backend().setCursorShape(id);
    }
    return previous;
}

HCURSOR GetCursor() { return st().currentCursor; }

BOOL GetCursorPos(POINT* point) {
    if (!point) return FALSE;
    State& s = st();
    POINT p = s.cursor;
    // The real pointer can be outside the program's windows, where no events tell of it, so a
    // running backend is asked. If it has no answer, the last known position stands.
    if (s.started && backend().getCursorPos(&p)) s.cursor = p;
    *point = s.cursor;
    return TRUE;
}

// No mouse message is posted from here. The position is also recorded, so it can be read back
// before the backend has started.
BOOL SetCursorPos(int x, int y) {
    State& s = st();
    s.cursor = POINT{x, y};
    if (s.started) backend().setCursorPos(x, y);
    return TRUE;
}

// ============================================================================
// System

int GetSystemMetrics(int index) {
    // Questions about the display start the backend if need be, so even an early call gets the
    // real desktop size.
    RECT screen = displayBackend().screen();
    RECT work = displayBackend().workArea();
    switch (index) {
        case SM_CXSCREEN: return screen.right - screen.left;
        case SM_CYSCREEN: return screen.bottom - screen.top;
        case SM_CXFULLSCREEN: return work.right - work.left;
        // The caption of a maximised window lies inside the work area, so it is taken off the
        // height.
        case SM_CYFULLSCREEN: return work.bottom - work.top - kCaption;
        case SM_CXVSCROLL:
        case SM_CYHSCROLL: return 17;
        case SM_CYCAPTION: return kCaption;
        case SM_CXBORDER:
        case SM_CYBORDER: return 1;
        case SM_CXDLGFRAME:
        case SM_CYDLGFRAME: return 3;
        case SM_CXICON:
        case SM_CYICON:
        case SM_CXCURSOR:
        case SM_CYCURSOR: return 32;
        case SM_CYMENU: return kMenu;
        case SM_CXFRAME:
        case SM_CYFRAME: return kFrame;
        case SM_MOUSEPRESENT: return 1;
        case SM_SWAPBUTTON: return 0;
        case SM_CXDOUBLECLK:
        case SM_CYDOUBLECLK: return 4;
        case SM_CMOUSEBUTTONS: return 3;
        case SM_MOUSEWHEELPRESENT: return 1;
        default: return 0;
    }
}

// Only the work area can be asked for.
BOOL SystemParametersInfoA(UINT action, UINT, LPVOID pvParam, UINT) {
    switch (action) {
        case SPI_GETWORKAREA:
            if (!pvParam) return FALSE;
            *static_cast<RECT*>(pvParam) = displayBackend().workArea();
            return TRUE;
        default:
            // The host has no keyboard delay or speed setting to report: the
            // query fails and the caller's fall-backs apply.
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
    }
}

// A fixed value. Double-click messages do not depend on it: they follow the click count that comes
// with the native event.
UINT GetDoubleClickTime() { return 500; }

// ============================================================================
// Resources by name

HICON LoadIconA(HINSTANCE, LPCSTR name) {
    if (!name) return nullptr;
    State& s = st();
    std::string n = resourceName(name);
    // Loading an icon again gives the same handle, so handles can be compared to see whether two
    // icons are the same.
    for (auto& [h, r] : s.icons)
        if (qel::iequals(r->name, n)) return h;
    auto res = std::make_unique<Resource>(Resource{n});
    HICON h = reinterpret_cast<HICON>(res.get());
    s.icons[h] = std::move(res);
    return h;
}

HMENU LoadMenuA(HINSTANCE, LPCSTR name) {
    if (!name) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    // No search for an earlier menu of that name, unlike icons and cursors: each call makes a new
    // one, which the caller can change freely.
    return newMenu(name);
}

BOOL DestroyMenu(HMENU menu) {
    State& s = st();
    if (!menuExists(menu)) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return FALSE;
    }
    for (auto& [h, w] : s.windows)
        if (w->menu == menu) {
            // Measured while the menu still counts. Once it is gone from the record, setRect()
            // could not tell that the client area has grown.
            RECT before = clientScreenRect(*w);
            w->menu = nullptr;
            setRect(*w, w->rect, true, &before);
        }
    // Comes last, when no window refers to the menu any more.
    menuDestroy(menu);
    return TRUE;
}

// The menu that was attached before is not destroyed; it stays valid and can be attached again.
// Null takes the strip away.
BOOL SetMenu(HWND hwnd, HMENU menu) {
    Window* w = find(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (menu && !menuExists(menu)) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return FALSE;
    }
    if (w->style & WS_CHILD) return FALSE;
    RECT before = clientScreenRect(*w);
    w->menu = menu;
    setRect(*w, w->rect, true, &before);  // the client area gives room to the strip or takes it back
    return TRUE;
}

HMENU GetMenu(HWND hwnd) {
    Window* w = find(hwnd);
    return w ? w->menu : nullptr;
}

BOOL DrawMenuBar(HWND hwnd) {
    Window* w = find(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Only counted, for windowInfo(); nothing is drawn here.
    ++w->menuBarDraws;
    return TRUE;
}

HGDIOBJ GetStockObject(int object) {
    // Opaque, fixed handles: the brushes carry no drawing of their own here.
    static int stock[6];
    // NULL_BRUSH is 5, so the six entries cover every index let through.
    if (object < 0 || object > NULL_BRUSH) return nullptr;
    return &stock[object];
}

// ============================================================================
// Message box

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    State& s = st();
    std::string t = text ? text : "";
    std::string c = caption ? caption : "Error";
    // Recorded before anything is shown, so the list is complete even when no box could be opened.
    s.boxes.push_back(qel::window::MessageBoxRecord{t, c, type});
    Backend& b = backend();
    // A message may be the first thing a program shows, so the backend is started for it if
    // necessary.
    if (!b.headless()) ensureStarted();
    Window* w = find(owner);
    int answer = (s.started || b.headless()) ? b.messageBox(w ? &w->native : nullptr, t, c, type) : -1;
    if (answer > 0) return answer;
    // Without a display the text goes to stderr. A started backend that fails to show the box
    // reports it itself.
    if (!b.headless() && !s.started) std::fprintf(stderr, "[message box] %s: %s\n", c.c_str(), t.c_str());
    // Reached when no button was pressed: a preset answer wins, otherwise the box's default button
    // counts.
    return s.boxAnswer > 0 ? s.boxAnswer : defaultAnswer(type);
}

// ============================================================================
// Our own functions

namespace qel::window {


// Asking makes the backend, so the environment must be set up before the first call.
bool isHeadless() { return backend().headless(); }

namespace {
// Kept apart from g_closeSignals, which the next pump clears. This one stays set, so the second
// signal is recognised however late it comes.
volatile std::sig_atomic_t g_signalsSeen = 0;

extern "C" void onCloseSignal(int sig) {
    // The first signal asks the program to close; a second one ends it at
    // once (a program that no longer pumps its messages can still be stopped).
    if (g_signalsSeen) {
        // With the default action back in place the raised signal ends the process. It is blocked
        // while this handler runs and takes effect when it returns.
        std::signal(sig, SIG_DFL);
        std::raise(sig);
        return;
    }
    g_signalsSeen = 1;
    // The handler only sets flags, since little else is allowed in one. The closing itself happens
    // in pumpNative().
    detail::g_closeSignals = 1;
}
}  // namespace

void closeOnSignals() {
    struct sigaction sa {};
    sa.sa_handler = onCloseSignal;
    sigemptyset(&sa.sa_mask);
    // Both signals share one handler and one flag, so an interrupt followed by a termination
    // request counts as the second signal.
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

// True from the signal until the next pump, so a long task that does not read messages can look
// here and stop early.
bool closeSignalPending() { return detail::g_closeSignals != 0; }

// Optional, as the first window or display question starts the backend too; calling it early shows
// a failure before anything else is done.
bool init() { return ensureStarted(); }

// Destroys the windows while the backend still runs, stops it and sets the state back, so that a
// later call starts from the beginning. Handlers still run during this and may post messages,
// which is why the queue is cleared after them.
void shutdown() {
    State& s = st();
    if (!s.backend) return;
    // Collected first, because destroyTree() erases from the map. Windows with a parent go along
    // with it.
    std::vector<HWND> tops;
    for (auto& [h, w] : s.windows)
        if (!w->parent) tops.push_back(h);
    for (HWND h : tops) destroyTree(h);
    s.windows.clear();
    if (s.started) s.backend->stop();
    // The next call that needs a backend chooses again from the environment.
    s.backend.reset();
    s.started = s.startFailed = false;
    s.classes.clear();
    {
        std::lock_guard<std::mutex> lock(s.queueMutex);
        s.queue.clear();
        s.quitPosted = false;
        s.quitCode = 0;
    }
    s.timers.clear();
    s.injected.clear();
    s.heldForIdle.clear();
    std::fill(std::begin(s.keyDown), std::end(s.keyDown), false);
    std::fill(std::begin(s.msgKeyDown), std::end(s.msgKeyDown), false);
    std::fill(std::begin(s.keyToggled), std::end(s.keyToggled), false);
    s.mouseButtons = 0;
    s.cursor = POINT{0, 0};
    s.cursorCount = 0;
    s.active = s.focus = nullptr;
    s.appActive = false;
    menuClearAll();
    s.icons.clear();
    s.cursors.clear();
    s.currentCursor = nullptr;
    s.cursorShapeSet = false;
    s.boxes.clear();
    s.boxAnswer = 0;
    s.wantGL = false;
}

// Null for a window without a native one, such as a child.
SDL_Window* sdlWindow(HWND hwnd) {
    Window* w = find(hwnd);
    return w ? static_cast<SDL_Window*>(w->native.handle) : nullptr;
}

// Null has to be caught here, because windows without a native window hold null and would match.
HWND windowFromSdl(SDL_Window* window) { return window ? handleOfNative(window) : nullptr; }

void setWantOpenGL(bool want) { st().wantGL = want; }

// A copy of the record at this moment. The client rectangle is in screen coordinates, unlike the
// one from GetClientRect.
bool windowInfo(HWND hwnd, WindowInfo* info) {
    Window* w = find(hwnd);
    if (!w || !info) return false;
    info->title = w->native.title;
    info->className = w->className;
    info->style = w->style;
    info->exStyle = w->exStyle;
    info->windowRect = w->rect;
    info->clientRect = clientScreenRect(*w);
    info->visible = w->visible;
    info->maximized = w->maximized;
    info->minimized = w->minimized;
    info->lastShowCommand = w->lastShow;
    info->menu = w->menu;
    info->icon = w->icon;
    info->redraws = w->redraws;
    info->menuBarDraws = w->menuBarDraws;
    info->createRect = w->createRect;
    info->createStyle = w->createStyle;
    return true;
}

std::string menuName(HMENU menu) { return menuNameOf(menu); }

// 0 without a menu and for child windows, otherwise the height that SM_CYMENU reports.
int menuStripHeight(HWND hwnd) {
    Window* w = find(hwnd);
    return w ? w->native.menuStrip : 0;
}

// An unknown handle gives an empty name, and so does null.
std::string cursorName(HCURSOR cursor) {
    auto& m = st().cursors;
    auto it = m.find(cursor);
    return it == m.end() ? std::string() : it->second->name;
}

std::string iconName(HICON icon) {
    auto& m = st().icons;
    auto it = m.find(icon);
    return it == m.end() ? std::string() : it->second->name;
}

// Goes the same way as a real key: the message is made at the next pump. A null window means the
// one with the focus.
void injectKey(HWND hwnd, int vk, bool down, bool repeat, bool extended) {
    NativeEvent e;
    e.kind = NativeEvent::Key;
    e.hwnd = hwnd;
    e.vk = vk;
    e.down = down;
    e.repeat = repeat;
    e.extended = extended;
    inject(std::move(e));
}

// The event stays back until the program waits with nothing else to do, and then one is given per
// wait. A backend is made first, as in inject(), so that shutdown() clears the list.
void injectKeyWhenIdle(HWND hwnd, int vk, bool down) {
    backend();
    NativeEvent e;
    e.kind = NativeEvent::Key;
    e.hwnd = hwnd;
    e.vk = vk;
    e.down = down;
    st().heldForIdle.push_back(std::move(e));
}

size_t heldIdleInput() { return st().heldForIdle.size(); }

void injectText(HWND hwnd, const char* utf8) {
    NativeEvent e;
    e.kind = NativeEvent::Text;
    e.hwnd = hwnd;
    // Null becomes an empty text, which makes no messages.
    e.text = utf8 ? utf8 : "";
    inject(std::move(e));
}

void injectChar(HWND hwnd, unsigned char ch) {
    // A CP1252 byte: carried as text in its UTF-8 form would lose 0x80..0x9F,
    // so it becomes the message directly at translation time.
    backend();
    HWND target = hwnd;
    NativeEvent e;
    e.kind = NativeEvent::Text;
    e.hwnd = target;
    e.text.assign(1, static_cast<char>(ch));
    // The Key case is not affected: the mark is read only for text events.
    e.vk = -1;  // marks raw CP1252 text
    inject(std::move(e));
}

// The position is in client coordinates, and the screen position is derived from it at the next
// pump.
void injectMouseMove(HWND hwnd, int x, int y) {
    NativeEvent e;
    e.kind = NativeEvent::MouseMove;
    e.hwnd = hwnd;
    e.x = x;
    e.y = y;
    inject(std::move(e));
}

// Buttons are 0 left, 1 right, 2 middle; others are ignored. A count of 2 gives a double-click
// message only if the window's class has CS_DBLCLKS.
void injectMouseButton(HWND hwnd, int button, bool down, int x, int y, int clicks) {
    NativeEvent e;
    e.kind = NativeEvent::MouseButton;
    e.hwnd = hwnd;
    e.button = button;
    e.down = down;
    e.x = x;
    e.y = y;
    e.clicks = clicks;
    inject(std::move(e));
}

// One notch becomes a delta of 120 and 0 makes no message. The position is that of the last known
// pointer.
void injectMouseWheel(HWND hwnd, int notches) {
    NativeEvent e;
    e.kind = NativeEvent::MouseWheel;
    e.hwnd = hwnd;
    e.wheel = notches;
    inject(std::move(e));
}

void injectActivate(HWND hwnd, bool active) {
    NativeEvent e;
    e.kind = NativeEvent::Activate;
    e.hwnd = hwnd;
    e.down = active;
    inject(std::move(e));
}

// The position is that of the client area on the screen, without frame, caption and menu.
void injectMove(HWND hwnd, int clientX, int clientY) {
    NativeEvent e;
    e.kind = NativeEvent::Move;
    e.hwnd = hwnd;
    e.x = clientX;
    e.y = clientY;
    inject(std::move(e));
}

void injectSize(HWND hwnd, int clientWidth, int clientHeight) {
    NativeEvent e;
    e.kind = NativeEvent::Size;
    e.hwnd = hwnd;
    e.x = clientWidth;
    e.y = clientHeight;
    // The state is part of the event, so sizing a maximised window this way also marks it as
    // restored.
    e.sizeState = static_cast<int>(SIZE_RESTORED);
    inject(std::move(e));
}

// With a null window the close goes to the root of the focus window, as it does for a signal.
void injectClose(HWND hwnd) {
    NativeEvent e;
    e.kind = NativeEvent::Close;
    e.hwnd = hwnd;
    inject(std::move(e));
}


// The live list and not a copy: it grows with each box and is emptied by clearMessageBoxes() and
// shutdown().
const std::vector<MessageBoxRecord>& messageBoxes() { return st().boxes; }
void clearMessageBoxes() { st().boxes.clear(); }
// Used only when the backend itself gives no answer. 0 goes back to the default button.
void setMessageBoxAnswer(int answer) { st().boxAnswer = answer; }

int cursorDisplayCount() { return st().cursorCount; }

}  // namespace qel::window
