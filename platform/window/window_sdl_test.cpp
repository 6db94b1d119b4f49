// Opens a real window through SDL when a display works (e.g. under xvfb-run);
// skipped everywhere else.
#include "platform/window/window.h"

#include "platform/sdl/sdl.h"
#include "platform/time/time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

// The desktop's message-bus library that SDL loads keeps a buffer to the end
// of the process; not ours to free.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace {

// Counts WM_CREATE messages. The procedure runs inside CreateWindowExA, so the count has to be 1
// as soon as that call returns, with no pump in between.
int g_created = 0;
LRESULT smokeProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_CREATE) ++g_created;
    return DefWindowProcA(h, m, w, l);
}

// Runs each test with QEL_HEADLESS forced to "0" and puts the caller's environment back
// afterwards, so that other tests in the same process see the setting they started with.
class SdlSmokeTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* h = std::getenv("QEL_HEADLESS");
        // The value is copied before setenv runs, because the pointer from getenv may not outlive
        // a change of the variable. hadValue_ keeps "was unset" apart from "was set to an empty
        // string".
        saved_ = h ? h : "";
        hadValue_ = h != nullptr;
        setenv("QEL_HEADLESS", "0", 1);
        qel::window::shutdown();
    }
    void TearDown() override {
        qel::window::shutdown();
        if (hadValue_)
            setenv("QEL_HEADLESS", saved_.c_str(), 1);
        else
            unsetenv("QEL_HEADLESS");
    }
    std::string saved_;
    bool hadValue_ = false;
};

TEST_F(SdlSmokeTest, OpensARealWindowAndPumpsItsQueue) {
    if (qel::window::isHeadless()) GTEST_SKIP() << "no display";
    if (!qel::window::init()) GTEST_SKIP() << "the SDL video driver does not start here";

    WNDCLASSA wc{};
    wc.style = 0x3003;
    wc.lpfnWndProc = smokeProc;
    wc.lpszClassName = "Render Window";
    ASSERT_NE(RegisterClassA(&wc), 0);
    // Asked for before the window exists, since SDL takes the OpenGL flag when it creates a
    // window. The flag check below depends on this order.
    qel::window::setWantOpenGL(true);
    // The size passed is the outer one: 320 + 8 = 328 wide for a 4-pixel frame on both sides, and
    // 240 + 8 + 23 = 271 high with the caption. SDL must report only the client part, 320 by 240.
    HWND hwnd = CreateWindowExA(0, "Render Window", "Qel", WS_OVERLAPPED, 40, 40, 320 + 8, 240 + 8 + 23, nullptr,
                                nullptr, nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr);
    EXPECT_EQ(g_created, 1);
    SDL_Window* win = qel::window::sdlWindow(hwnd);
    ASSERT_NE(win, nullptr);
    EXPECT_NE(SDL_GetWindowFlags(win) & SDL_WINDOW_OPENGL, 0u);
    int w = 0, h = 0;
    SDL_GetWindowSize(win, &w, &h);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
    ShowWindow(hwnd, SW_SHOWNORMAL);
    UpdateWindow(hwnd);
    ASSERT_TRUE(SetWindowTextA(hwnd, "Qel Scenario Editor"));
    EXPECT_STREQ(SDL_GetWindowTitle(win), "Qel Scenario Editor");

    // Let the window system's own events through, then our posted message.
    MSG msg{};
    DWORD start = timeGetTime();
    // Pumps for 200 ms so that start-up events of a real display are used up before the exact
    // checks begin. The unsigned difference stays right even if the tick count wraps in between.
    while (timeGetTime() - start < 200) {
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        Sleep(5);
    }
    PostMessageA(hwnd, WM_USER + 9, 0, 0);
    EXPECT_TRUE(WaitMessage());  // the queue is not empty: returns
    bool seen = false;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) seen = seen || msg.message == WM_USER + 9;
    EXPECT_TRUE(seen);

    // A timer wakes a blocking GetMessage.
    SetTimer(hwnd, 3, 20, nullptr);
    // A real display can still deliver other messages first, so those are read and dropped until
    // the timer's own arrives.
    do {
        ASSERT_EQ(GetMessageA(&msg, nullptr, 0, 0), TRUE);
    } while (msg.message != WM_TIMER);
    EXPECT_EQ(msg.wParam, 3u);
    KillTimer(hwnd, 3);

    // SDL's own events turn into the messages the game reads.
    Uint32 id = SDL_GetWindowID(win);
    // Each event is built by hand with this window's id. SDL_PushEvent copies it, so one variable
    // serves for all four; it is cleared in between because the event is a union and old bytes
    // would show through.
    SDL_Event ev{};
    ev.type = SDL_KEYDOWN;
    ev.key.windowID = id;
    ev.key.state = SDL_PRESSED;
    ev.key.keysym.sym = SDLK_ESCAPE;
    ev.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
    SDL_PushEvent(&ev);
    ev = SDL_Event{};
    ev.type = SDL_TEXTINPUT;
    ev.text.windowID = id;
    // The two UTF-8 bytes C3 A9 are one character, U+00E9, so one WM_CHAR with 0xE9 must come out,
    // not two.
    SDL_strlcpy(ev.text.text, "\xC3\xA9", sizeof ev.text.text);
    SDL_PushEvent(&ev);
    ev = SDL_Event{};
    ev.type = SDL_MOUSEBUTTONDOWN;
    ev.button.windowID = id;
    ev.button.button = SDL_BUTTON_RIGHT;
    ev.button.state = SDL_PRESSED;
    ev.button.clicks = 1;
    ev.button.x = 12;
    ev.button.y = 34;
    SDL_PushEvent(&ev);
    ev = SDL_Event{};
    ev.type = SDL_WINDOWEVENT;
    ev.window.windowID = id;
    ev.window.event = SDL_WINDOWEVENT_CLOSE;
    SDL_PushEvent(&ev);
    // Only the four expected kinds are kept, as a live display may mix in messages of its own.
    // Their order is still the order in which the events were pushed.
    std::vector<MSG> got;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        if (msg.message == WM_KEYDOWN || msg.message == WM_CHAR || msg.message == WM_RBUTTONDOWN ||
            msg.message == WM_CLOSE)
            got.push_back(msg);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].message, WM_KEYDOWN);
    EXPECT_EQ(got[0].wParam, static_cast<WPARAM>(VK_ESCAPE));
    EXPECT_EQ(got[1].message, WM_CHAR);
    EXPECT_EQ(got[1].wParam, 0xE9u);
    EXPECT_EQ(got[2].message, WM_RBUTTONDOWN);
    EXPECT_EQ(got[2].lParam, MAKELPARAM(12, 34));
    EXPECT_EQ(got[3].message, WM_CLOSE);
    EXPECT_EQ(got[3].hwnd, hwnd);

    EXPECT_GE(GetSystemMetrics(SM_CXSCREEN), 1);
    EXPECT_EQ(ShowCursor(FALSE), -1);
    EXPECT_EQ(ShowCursor(TRUE), 0);
    SetCursor(LoadCursorA(nullptr, IDC_WAIT));
    EXPECT_NE(SDL_GetCursor(), nullptr);
    SetCursor(LoadCursorA(nullptr, IDC_ARROW));
    ASSERT_TRUE(DestroyWindow(hwnd));
    EXPECT_FALSE(IsWindow(hwnd));
}

// A display that cannot be reached (an X server gone or refusing clients) is
// a failed start, not a quiet fall-back to a driver that draws nowhere: the
// program would otherwise run on with no window anyone can see or close.
TEST_F(SdlSmokeTest, AnUnreachableDisplayIsAFailedStart) {
    // Looks for an X display number from 907 to 999 that has no socket file. The first free one is
    // appended, say ":907", which also ends the loop; if all are taken the string stays ":" and
    // the test stops.
    std::string display = ":";
    for (int n = 907; n < 1000 && display == ":"; ++n)
        if (access(("/tmp/.X11-unix/X" + std::to_string(n)).c_str(), F_OK) != 0) display += std::to_string(n);
    ASSERT_NE(display, ":");
    struct Saved {
        const char* name;
        std::string value;
        bool had;
    };
    std::vector<Saved> saved;
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) {
        const char* v = std::getenv(name);
        saved.push_back({name, v ? v : "", v != nullptr});
    }
    setenv("DISPLAY", display.c_str(), 1);
    // With this variable left in place SDL could reach a Wayland session, and with SDL_VIDEODRIVER
    // set it would take the named driver. Either would get round the dead X display.
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
    ASSERT_FALSE(qel::window::isHeadless());
    EXPECT_FALSE(qel::window::init()) << "SDL started its '" << (SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "")
                                      << "' driver with no display";
    qel::window::shutdown();
    for (const Saved& s : saved) {
        if (s.had)
            setenv(s.name, s.value.c_str(), 1);
        else
            unsetenv(s.name);
    }
}

}  // namespace
