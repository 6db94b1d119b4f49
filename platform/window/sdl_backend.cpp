// The SDL2 backend: real top-level windows; SDL events become native events
// for the message layer.
#include "platform/window/backend.h"

#include "platform/sdl/sdl.h"

#include <cstdio>
#include <cstdlib>

namespace qel::window::detail {
namespace {

// SDL key into a virtual key; extended is set for the right-hand modifiers
// and the keys of the navigation block.
int vkOfSdl(SDL_Keycode key, SDL_Scancode scan, bool* extended) {
    *extended = false;
    // SDL numbers letter keys by their lower-case character, virtual keys by the upper-case one:
    // SDLK_c (99) becomes 'A' + 2 = 67.
    if (key >= SDLK_a && key <= SDLK_z) return 'A' + (key - SDLK_a);
    if (key >= SDLK_0 && key <= SDLK_9) return '0' + (key - SDLK_0);
    // The function keys form two separate runs in SDL's numbering, so each run is offset from its
    // own first key.
    if (key >= SDLK_F1 && key <= SDLK_F12) return VK_F1 + (key - SDLK_F1);
    if (key >= SDLK_F13 && key <= SDLK_F24) return VK_F13 + (key - SDLK_F13);
    switch (key) {
        case SDLK_BACKSPACE: return VK_BACK;
        case SDLK_TAB: return VK_TAB;
        case SDLK_RETURN: return VK_RETURN;
        // Shares its virtual key with the main Enter key; the extended flag alone tells the two
        // apart.
        case SDLK_KP_ENTER: *extended = true; return VK_RETURN;
        case SDLK_ESCAPE: return VK_ESCAPE;
        case SDLK_SPACE: return VK_SPACE;
        case SDLK_PAUSE: return VK_PAUSE;
        case SDLK_CAPSLOCK: return VK_CAPITAL;
        // The navigation keys share scan codes with keys of the numeric keypad, and the extended
        // flag marks them as the separate block.
        case SDLK_PAGEUP: *extended = true; return VK_PRIOR;
        case SDLK_PAGEDOWN: *extended = true; return VK_NEXT;
        case SDLK_END: *extended = true; return VK_END;
        case SDLK_HOME: *extended = true; return VK_HOME;
        case SDLK_LEFT: *extended = true; return VK_LEFT;
        case SDLK_UP: *extended = true; return VK_UP;
        case SDLK_RIGHT: *extended = true; return VK_RIGHT;
        case SDLK_DOWN: *extended = true; return VK_DOWN;
        case SDLK_INSERT: *extended = true; return VK_INSERT;
        case SDLK_DELETE: *extended = true; return VK_DELETE;
        case SDLK_PRINTSCREEN: *extended = true; return VK_SNAPSHOT;
        case SDLK_SCROLLLOCK: return VK_SCROLL;
        case SDLK_NUMLOCKCLEAR: return VK_NUMLOCK;
        // Both Shift keys give the generic code. The message layer derives VK_LSHIFT or VK_RSHIFT
        // from the extended flag, and does the same for Ctrl and Alt below.
        case SDLK_LSHIFT: return VK_SHIFT;
        case SDLK_RSHIFT: *extended = true; return VK_SHIFT;
        case SDLK_LCTRL: return VK_CONTROL;
        case SDLK_RCTRL: *extended = true; return VK_CONTROL;
        case SDLK_LALT: return VK_MENU;
        case SDLK_RALT: *extended = true; return VK_MENU;
        case SDLK_LGUI: *extended = true; return VK_LWIN;
        case SDLK_RGUI: *extended = true; return VK_RWIN;
        case SDLK_APPLICATION: *extended = true; return VK_APPS;
        // Keypad digits map to the VK_NUMPAD codes without a look at Num Lock.
        case SDLK_KP_0: return VK_NUMPAD0;
        case SDLK_KP_1: return VK_NUMPAD1;
        case SDLK_KP_2: return VK_NUMPAD2;
        case SDLK_KP_3: return VK_NUMPAD3;
        case SDLK_KP_4: return VK_NUMPAD4;
        case SDLK_KP_5: return VK_NUMPAD5;
        case SDLK_KP_6: return VK_NUMPAD6;
        case SDLK_KP_7: return VK_NUMPAD7;
        case SDLK_KP_8: return VK_NUMPAD8;
        case SDLK_KP_9: return VK_NUMPAD9;
        case SDLK_KP_MULTIPLY: return VK_MULTIPLY;
        case SDLK_KP_PLUS: return VK_ADD;
        case SDLK_KP_MINUS: return VK_SUBTRACT;
        case SDLK_KP_PERIOD: return VK_DECIMAL;
        case SDLK_KP_DIVIDE: *extended = true; return VK_DIVIDE;
        // The OEM codes stand for punctuation keys by their US character.
        case SDLK_SEMICOLON: return VK_OEM_1;
        case SDLK_EQUALS: return VK_OEM_PLUS;
        case SDLK_COMMA: return VK_OEM_COMMA;
        case SDLK_MINUS: return VK_OEM_MINUS;
        case SDLK_PERIOD: return VK_OEM_PERIOD;
        case SDLK_SLASH: return VK_OEM_2;
        case SDLK_BACKQUOTE: return VK_OEM_3;
        case SDLK_LEFTBRACKET: return VK_OEM_4;
        case SDLK_BACKSLASH: return VK_OEM_5;
        case SDLK_RIGHTBRACKET: return VK_OEM_6;
        case SDLK_QUOTE: return VK_OEM_7;
        default: break;
    }
    // Keys of other layouts: by their position on a US keyboard.
    if (scan >= SDL_SCANCODE_A && scan <= SDL_SCANCODE_Z) return 'A' + (scan - SDL_SCANCODE_A);
    // SDL's digit scan codes run from 1 to 9 with 0 after them, so 0 cannot share this subtraction
    // and is tested on its own.
    if (scan >= SDL_SCANCODE_1 && scan <= SDL_SCANCODE_9) return '1' + (scan - SDL_SCANCODE_1);
    if (scan == SDL_SCANCODE_0) return '0';
    if (scan == SDL_SCANCODE_NONUSBACKSLASH) return VK_OEM_102;
    // Zero means that no virtual key fits, and translate() drops the event.
    return 0;
}

// Carries out the message layer's window requests with SDL and hands input back through pump(). A
// NativeWindow's handle is the SDL_Window made for it. Rectangles arrive as client areas in screen
// coordinates, while the SDL window also holds the menu strip, so the strip height is added on the
// way out and taken off again when events come in.
class SdlBackend final : public Backend {
public:
    // The message layer branches on this: with false, GetMessageA and WaitMessage block in wait()
    // once the backend has started.
    bool headless() const override { return false; }

    // Either everything is up and the result is true, or the SDL subsystems are left off and the
    // reason is on stderr.
    bool start() override {
#ifdef SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE
        // Closing a window is WM_CLOSE to the game; it decides to quit.
        SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
#endif
        if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
            std::fprintf(stderr, "window: SDL video cannot start: %s\n", SDL_GetError());
            return false;
        }
        // When the display named in DISPLAY cannot be reached (a busy or
        // dying X server), SDL falls back to its windowless drivers: the
        // program would run on for good with no window anyone sees. Only a
        // driver asked for by name may draw nowhere.
        if (!windowsShow()) {
            const char* display = std::getenv("DISPLAY");
            std::fprintf(stderr, "window: the display %s cannot be opened (SDL offers only its '%s' driver, which shows no window)\n",
                         display && *display ? display : "(none)", SDL_GetCurrentVideoDriver());
            // The message layer calls stop() only after a successful start, so a refused start has
            // to undo the initialisation itself.
            SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
            return false;
        }
        SDL_DisableScreenSaver();
        // Makes SDL deliver typed characters as SDL_TEXTINPUT events, which hasTextInput()
        // promises to the message layer.
        SDL_StartTextInput();
        // Reserves an event type for wake(). SDL returns the highest Uint32 value when it has none
        // left, and wake() checks for that.
        wakeEvent_ = SDL_RegisterEvents(1);
        return true;
    }

    // Whether the video driver SDL started puts windows on a screen, or was
    // asked for by name in SDL_VIDEODRIVER.
    static bool windowsShow() {
        const char* driver = SDL_GetCurrentVideoDriver();
        if (!driver) return false;
        const char* asked = std::getenv("SDL_VIDEODRIVER");
        // A substring search, because the variable may list several drivers: "x11,dummy" counts as
        // asking for dummy when that is the one SDL started.
        if (asked && SDL_strcasestr(asked, driver)) return true;
        return SDL_strcasecmp(driver, "offscreen") != 0 && SDL_strcasecmp(driver, "dummy") != 0 &&
               SDL_strcasecmp(driver, "evdev") != 0;
    }

    // The cursors are freed while the video subsystem they belong to is still running. Their slots
    // are cleared so that a later setCursorShape() would create them anew.
    void stop() override {
        for (SDL_Cursor*& c : cursors_) {
            if (c) SDL_FreeCursor(c);
            c = nullptr;
        }
        SDL_StopTextInput();
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    }

    // Tells TranslateMessage to leave printable keys alone. If it made characters from them too,
    // each typed letter would arrive twice.
    bool hasTextInput() const override { return true; }

    // The window is created hidden and appears only when show() is called. On failure the handle
    // is left as it was and CreateWindowExA gives the window up.
    bool createWindow(NativeWindow& w) override {
        Uint32 flags = SDL_WINDOW_HIDDEN;
        // SDL picks the window's pixel format at creation, so the wish for OpenGL must be known by
        // now.
        if (w.openGL) flags |= SDL_WINDOW_OPENGL;
        if (w.style & WS_POPUP) flags |= SDL_WINDOW_BORDERLESS;
        if (w.style & WS_THICKFRAME) flags |= SDL_WINDOW_RESIZABLE;
        // The native window holds the menu strip above the client area.
        int width = w.client.right - w.client.left, height = w.client.bottom - w.client.top + w.menuStrip;
        // A client area of 400 x 300 at (100, 100) with a strip of 20 becomes an SDL window of 400
        // x 320 at (100, 80). An empty or negative size is raised to 1.
        SDL_Window* win = SDL_CreateWindow(w.title.c_str(), w.client.left, w.client.top - w.menuStrip,
                                           width > 0 ? width : 1, height > 0 ? height : 1, flags);
        if (!win) {
            std::fprintf(stderr, "window: SDL_CreateWindow failed: %s\n", SDL_GetError());
            return false;
        }
        setStrip(win, w.menuStrip);
        w.handle = win;
        return true;
    }

    // Clearing the handle makes a second call do nothing and keeps later calls from using the dead
    // window.
    void destroyWindow(NativeWindow& w) override {
        if (w.handle) SDL_DestroyWindow(static_cast<SDL_Window*>(w.handle));
        w.handle = nullptr;
    }

    void setTitle(NativeWindow& w) override {
        if (w.handle) SDL_SetWindowTitle(static_cast<SDL_Window*>(w.handle), w.title.c_str());
    }

    // Uses the same conversion as createWindow(): the strip lies above the client area, so the top
    // moves up by its height and the total height grows by it.
    void setClientRect(NativeWindow& w) override {
        auto* win = static_cast<SDL_Window*>(w.handle);
        if (!win) return;
        // The desktop decides the place and size of a maximised or minimised window, so a request
        // made in that state is dropped.
        if (SDL_GetWindowFlags(win) & (SDL_WINDOW_MAXIMIZED | SDL_WINDOW_MINIMIZED)) return;
        // Stored before the move and the resize, because the events they cause are decoded with
        // this height.
        setStrip(win, w.menuStrip);
        SDL_SetWindowPosition(win, w.client.left, w.client.top - w.menuStrip);
        int width = w.client.right - w.client.left, height = w.client.bottom - w.client.top + w.menuStrip;
        SDL_SetWindowSize(win, width > 0 ? width : 1, height > 0 ? height : 1);
    }

    // Turns the show command into SDL calls. Activation messages are not made here: they come from
    // ShowWindow or from SDL's focus events.
    void show(NativeWindow& w, int cmd) override {
        auto* win = static_cast<SDL_Window*>(w.handle);
        if (!win) return;
        switch (cmd) {
            case SW_HIDE: SDL_HideWindow(win); break;
            case SW_SHOWMAXIMIZED:
                SDL_ShowWindow(win);
                SDL_MaximizeWindow(win);
                break;
            case SW_SHOWMINIMIZED:
            case SW_MINIMIZE:
            case SW_SHOWMINNOACTIVE: SDL_MinimizeWindow(win); break;
            // Restoring undoes a maximised or minimised state, and raising puts the window in
            // front and asks for the focus.
            case SW_SHOWNORMAL:
            case SW_RESTORE:
            case SW_SHOWDEFAULT:
                SDL_ShowWindow(win);
                SDL_RestoreWindow(win);
                SDL_RaiseWindow(win);
                break;
            case SW_SHOW:
                SDL_ShowWindow(win);
                SDL_RaiseWindow(win);
                break;
            // Reached by the commands that show without activating, hence no raise.
            default: SDL_ShowWindow(win); break;
        }
    }

    // Empties SDL's queue without waiting. One SDL event adds at most one native event, in the
    // order of arrival.
    void pump(std::vector<NativeEvent>& out) override {
        SDL_Event ev;
        while (SDL_PollEvent(&ev)) translate(ev, out);
    }

    // A negative timeout means that no timer is running, so the wait has no end. With a null event
    // pointer SDL leaves the event in its queue, where the next pump() finds it.
    void wait(int timeoutMs) override {
        if (timeoutMs < 0)
            SDL_WaitEvent(nullptr);
        else
            SDL_WaitEventTimeout(nullptr, timeoutMs);
    }

    // Meant for other threads: the pushed event ends a wait() on the main thread. translate() does
    // not know its type and drops it, so it never becomes a message.
    void wake() override {
        if (wakeEvent_ == static_cast<Uint32>(-1) || wakeEvent_ == 0) return;
        SDL_Event ev{};
        ev.type = wakeEvent_;
        SDL_PushEvent(&ev);
    }

    // Size of the first display. Before SDL video runs, or when the query fails, a fixed 1920 x
    // 1080 keeps the geometry code working.
    RECT screen() override {
        SDL_DisplayMode mode;
        if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetDesktopDisplayMode(0, &mode) == 0)
            return RECT{0, 0, mode.w, mode.h};
        return RECT{0, 0, 1920, 1080};
    }

    // The part of the first display left free by panels and docks. SDL gives a size and RECT wants
    // edges: y 40 with height 1040 gives bottom 1080.
    RECT workArea() override {
        SDL_Rect r;
        if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetDisplayUsableBounds(0, &r) == 0)
            return RECT{r.x, r.y, r.x + r.w, r.y + r.h};
        return screen();
    }

    // The pointer shows only while the ShowCursor count allows it and a shape is set. Each
    // condition is remembered apart, so changing one does not lose the other.
    void showCursor(bool visible) override {
        counterVisible_ = visible;
        SDL_ShowCursor(visible && shapeVisible_ ? SDL_ENABLE : SDL_DISABLE);
    }

    // Id 0 hides the pointer. An id not listed keeps the arrow, which is also what the message
    // layer's 32512 for cursors with a text name comes to.
    void setCursorShape(int id) override {
        shapeVisible_ = id != 0;
        SDL_SystemCursor which = SDL_SYSTEM_CURSOR_ARROW;
        switch (id) {
            case 32513: which = SDL_SYSTEM_CURSOR_IBEAM; break;
            case 32514: which = SDL_SYSTEM_CURSOR_WAIT; break;
            case 32515: which = SDL_SYSTEM_CURSOR_CROSSHAIR; break;
            case 32646: which = SDL_SYSTEM_CURSOR_SIZEALL; break;
            case 32648: which = SDL_SYSTEM_CURSOR_NO; break;
            case 32649: which = SDL_SYSTEM_CURSOR_HAND; break;
            case 32650: which = SDL_SYSTEM_CURSOR_WAITARROW; break;
            default: break;
        }
        if (shapeVisible_) {
            // System cursors are made on first use and kept until stop(). If SDL cannot make one,
            // the previous shape stays and the next request tries again.
            if (!cursors_[which]) cursors_[which] = SDL_CreateSystemCursor(which);
            if (cursors_[which]) SDL_SetCursor(cursors_[which]);
        }
        SDL_ShowCursor(counterVisible_ && shapeVisible_ ? SDL_ENABLE : SDL_DISABLE);
    }

    bool getCursorPos(POINT* p) override {
        int x = 0, y = 0;
        SDL_GetGlobalMouseState(&x, &y);
        *p = POINT{x, y};
        return true;
    }

    void setCursorPos(int x, int y) override { SDL_WarpMouseGlobal(x, y); }

    // Shows the box and returns the id of the chosen button, or -1 if SDL cannot show it, in which
    // case MessageBoxA falls back to a default answer.
    int messageBox(const NativeWindow* owner, const std::string& text, const std::string& caption,
                   UINT type) override {
        struct Button {
            int id;
            const char* label;
        };
        // Indexed by the low bits of the type, MB_OK (0) to MB_RETRYCANCEL (5), so the rows must
        // keep this order. A null label ends a row early.
        static const Button sets[6][3] = {
            {{IDOK, "OK"}, {0, nullptr}, {0, nullptr}},
            {{IDOK, "OK"}, {IDCANCEL, "Cancel"}, {0, nullptr}},
            {{IDABORT, "Abort"}, {IDRETRY, "Retry"}, {IDIGNORE, "Ignore"}},
            {{IDYES, "Yes"}, {IDNO, "No"}, {IDCANCEL, "Cancel"}},
            {{IDYES, "Yes"}, {IDNO, "No"}, {0, nullptr}},
            {{IDRETRY, "Retry"}, {IDCANCEL, "Cancel"}, {0, nullptr}},
        };
        UINT kind = type & MB_TYPEMASK;
        if (kind > 5) kind = 0;
        // MB_DEFBUTTON2 is 0x100, which gives index 1. An index past the last button leaves the
        // box without a button for Return.
        UINT def = (type & MB_DEFMASK) >> 8;
        SDL_MessageBoxButtonData buttons[3];
        int count = 0;
        for (int i = 0; i < 3 && sets[kind][i].label; ++i) {
            Uint32 flags = 0;
            if (static_cast<UINT>(i) == def) flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
            // Escape answers Cancel where there is one, and OK in the box that has nothing else.
            if (sets[kind][i].id == IDCANCEL || (count == 0 && kind == 0))
                flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
            buttons[count++] = SDL_MessageBoxButtonData{flags, sets[kind][i].id, sets[kind][i].label};
        }
        Uint32 flags = SDL_MESSAGEBOX_INFORMATION;
        UINT icon = type & MB_ICONMASK;
        if (icon == MB_ICONHAND) flags = SDL_MESSAGEBOX_ERROR;
        if (icon == MB_ICONEXCLAMATION) flags = SDL_MESSAGEBOX_WARNING;
        SDL_MessageBoxData data{flags,   owner ? static_cast<SDL_Window*>(owner->handle) : nullptr,
                                caption.c_str(), text.c_str(), count, buttons, nullptr};
        int chosen = -1;
        if (SDL_ShowMessageBox(&data, &chosen) != 0) {
            // The text goes to stderr so that the message is not lost together with the box.
            std::fprintf(stderr, "[message box] %s: %s\n", caption.c_str(), text.c_str());
            return -1;
        }
        if (chosen <= 0) {  // closed without a button: the escape answer
            for (int i = 0; i < count; ++i)
                if (buttons[i].flags & SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT) return buttons[i].buttonid;
            // Boxes without an Escape button, Abort/Retry/Ignore and Yes/No, answer with their
            // last one: Ignore or No.
            return buttons[count - 1].buttonid;
        }
        return chosen;
    }

private:
    // The menu strip's height rides on the SDL window, so that events can
    // be turned into client coordinates (the input module reads it too).
    static void setStrip(SDL_Window* win, int strip) {
        SDL_SetWindowData(win, "qel.menustrip", reinterpret_cast<void*>(static_cast<intptr_t>(strip)));
    }
    // A window that SDL no longer knows, or one without the entry, counts as having no strip.
    static int strip(Uint32 windowId) {
        SDL_Window* win = SDL_GetWindowFromID(windowId);
        return win ? static_cast<int>(reinterpret_cast<intptr_t>(SDL_GetWindowData(win, "qel.menustrip"))) : 0;
    }

    // Events can still be queued for a window that has been destroyed. They find no handle here
    // and translate() drops them.
    static HWND target(Uint32 windowId) {
        SDL_Window* win = SDL_GetWindowFromID(windowId);
        return win ? handleOfNative(win) : nullptr;
    }

    // Builds one native event. A return inside the switch drops the SDL event, a break leads to
    // the push at the end.
    void translate(const SDL_Event& ev, std::vector<NativeEvent>& out) {
        NativeEvent e;
        switch (ev.type) {
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                e.kind = NativeEvent::Key;
                e.hwnd = target(ev.key.windowID);
                e.vk = vkOfSdl(ev.key.keysym.sym, ev.key.keysym.scancode, &e.extended);
                e.down = ev.type == SDL_KEYDOWN;
                e.repeat = ev.key.repeat != 0;
                if (e.vk == 0 || !e.hwnd) return;
                break;
            }
            case SDL_TEXTINPUT:
                e.kind = NativeEvent::Text;
                e.hwnd = target(ev.text.windowID);
                e.text = ev.text.text;
                if (!e.hwnd) return;
                break;
            case SDL_MOUSEMOTION:
                e.kind = NativeEvent::MouseMove;
                e.hwnd = target(ev.motion.windowID);
                e.x = ev.motion.x;
                // With a strip of 20, SDL's y of 50 is client y 30. A negative result lies on the
                // strip.
                e.y = ev.motion.y - strip(ev.motion.windowID);
                if (!e.hwnd || e.y < 0) return;  // over the menu strip: the view's
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
                e.kind = NativeEvent::MouseButton;
                e.hwnd = target(ev.button.windowID);
                e.down = ev.type == SDL_MOUSEBUTTONDOWN;
                e.x = ev.button.x;
                e.y = ev.button.y - strip(ev.button.windowID);
                // Only presses are stopped here. A release over the strip still passes, or a drag
                // that ends there would leave the button marked as held.
                if (e.y < 0 && e.down) return;  // a click on the menu strip
                e.clicks = ev.button.clicks;
                // The numbers index the message tables of translateNative(): left 0, right 1,
                // middle 2. Other buttons are dropped.
                if (ev.button.button == SDL_BUTTON_LEFT)
                    e.button = 0;
                else if (ev.button.button == SDL_BUTTON_RIGHT)
                    e.button = 1;
                else if (ev.button.button == SDL_BUTTON_MIDDLE)
                    e.button = 2;
                else
                    return;
                if (!e.hwnd) return;
                break;
            case SDL_MOUSEWHEEL:
                e.kind = NativeEvent::MouseWheel;
                e.hwnd = target(ev.wheel.windowID);
                // With flipped ("natural") scrolling SDL reports the opposite sign, so negating it
                // gives the same direction on both settings.
                e.wheel = ev.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -ev.wheel.y : ev.wheel.y;
                if (!e.hwnd) return;
                break;
            case SDL_WINDOWEVENT: {
                e.hwnd = target(ev.window.windowID);
                if (!e.hwnd) return;
                SDL_Window* win = SDL_GetWindowFromID(ev.window.windowID);
                switch (ev.window.event) {
                    case SDL_WINDOWEVENT_FOCUS_GAINED:
                        e.kind = NativeEvent::Activate;
                        e.down = true;
                        break;
                    case SDL_WINDOWEVENT_FOCUS_LOST:
                        e.kind = NativeEvent::Activate;
                        e.down = false;
                        break;
                    case SDL_WINDOWEVENT_MOVED:
                        e.kind = NativeEvent::Move;
                        e.x = ev.window.data1;
                        // Undoes the shift made at creation: an SDL window at y 80 with a strip of
                        // 20 has its client area at y 100.
                        e.y = ev.window.data2 + strip(ev.window.windowID);
                        break;
                    // All four events are answered from the window's present size and flags, not
                    // from their own data. SDL may report one change with several of them, and
                    // translateNative() ignores a repeat that changes nothing.
                    case SDL_WINDOWEVENT_SIZE_CHANGED:
                    case SDL_WINDOWEVENT_MAXIMIZED:
                    case SDL_WINDOWEVENT_MINIMIZED:
                    case SDL_WINDOWEVENT_RESTORED: {
                        e.kind = NativeEvent::Size;
                        SDL_GetWindowSize(win, &e.x, &e.y);
                        e.y -= strip(ev.window.windowID);
                        if (e.y < 0) e.y = 0;
                        // Minimised is tested first, because a window minimised from the maximised
                        // state can carry both flags.
                        Uint32 f = SDL_GetWindowFlags(win);
                        e.sizeState = (f & SDL_WINDOW_MINIMIZED)   ? static_cast<int>(SIZE_MINIMIZED)
                                      : (f & SDL_WINDOW_MAXIMIZED) ? static_cast<int>(SIZE_MAXIMIZED)
                                                                   : static_cast<int>(SIZE_RESTORED);
                        break;
                    }
                    // Only a request: the window stays until WM_CLOSE has been handled.
                    case SDL_WINDOWEVENT_CLOSE: e.kind = NativeEvent::Close; break;
                    default: return;
                }
                break;
            }
            case SDL_QUIT:
                // A signal or the session ending: close the game window the normal way.
                e.kind = NativeEvent::Close;
                e.hwnd = nullptr;
                break;
            default: return;
        }
        out.push_back(std::move(e));
    }

    Uint32 wakeEvent_ = 0;
    // The two conditions for a visible pointer: the sign of the ShowCursor count and whether a
    // shape is set.
    bool counterVisible_ = true;
    bool shapeVisible_ = true;
    // Indexed by SDL_SystemCursor; a null slot has not been needed yet.
    SDL_Cursor* cursors_[SDL_NUM_SYSTEM_CURSORS] = {};
};

}  // namespace

// The caller owns the result; the message layer keeps it in a unique_ptr.
Backend* makeSdlBackend() { return new SdlBackend(); }

}  // namespace qel::window::detail
