/*
 * Drives the Win32-style window layer without a display and checks its messages, input, geometry,
 * timers, cursor, message boxes and resources. The fixture shuts the layer down around each test,
 * installs a fake clock and registers a class whose procedure logs each call. Tests post messages
 * or inject input, pump the queue, then compare the log or the messages read. Log and handler are
 * globals because a window procedure carries no context of its own, so SetUp has to reset both.
 * Time moves only when a test advances the clock or a headless wait does.
 */
#include "platform/window/window.h"

#include "platform/time/time.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

namespace {

// One call of the window procedure, stored by value. An lp that points to a structure, as with
// WM_CREATE, may only be followed during the call itself.
struct Seen {
    HWND hwnd;
    UINT msg;
    WPARAM wp;
    LPARAM lp;
};

// Filled by sent and dispatched messages alike, in call order. Creating a window already adds
// entries, so tests that index from 0 clear it first.
std::vector<Seen> g_seen;
// Per-test behaviour of the window procedure; unset means DefWindowProcA.
std::function<LRESULT(HWND, UINT, WPARAM, LPARAM, bool*)> g_handler;

// Logs first, then asks the handler. A result counts only if the handler sets the flag; otherwise
// the default procedure runs and its result is returned, so a handler can watch a message without
// changing what happens.
LRESULT CALLBACK_proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    g_seen.push_back(Seen{h, m, w, l});
    if (g_handler) {
        bool handled = false;
        LRESULT r = g_handler(h, m, w, l, &handled);
        if (handled) return r;
    }
    return DefWindowProcA(h, m, w, l);
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("QEL_HEADLESS", "1", 1);
        // Drops windows, classes and queued messages of an earlier test before this one registers
        // its class.
        qel::window::shutdown();
        qel::Installed<qel::time::Clock>::install(&clock_);
        // A start other than zero, so that code which confuses a point in time with a span of time
        // has a chance to show up.
        clock_.now = 1000;
        g_seen.clear();
        g_handler = nullptr;
        registerClass("Render Window", 0x3003, nullptr);
        ASSERT_TRUE(qel::window::isHeadless());
    }
    void TearDown() override {
        qel::window::shutdown();
        // clock_ is a member and dies with the fixture, so it must not stay installed after this
        // point.
        qel::Installed<qel::time::Clock>::install(nullptr);
        // Handlers capture locals of the test body by reference, and those are gone by now.
        g_handler = nullptr;
    }
    // Registers a class that shares the logging procedure. Tests vary the style, to allow double
    // clicks, and the menu, which takes a row away from the client area.
    static void registerClass(const char* name, UINT style, LPCSTR menu) {
        WNDCLASSA wc{};
        wc.style = style;
        wc.lpfnWndProc = CALLBACK_proc;
        wc.hIcon = LoadIconA(nullptr, "qelicon");
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        wc.lpszMenuName = menu;
        wc.lpszClassName = name;
        ASSERT_NE(RegisterClassA(&wc), 0);
    }
    // The default is a bare popup, whose client area is as large as the window, so 640 by 480
    // holds for both. It uses EXPECT, not ASSERT, because a fatal check cannot return from a
    // function that has a result.
    HWND makeWindow(DWORD style = WS_POPUP, int w = 640, int h = 480, const char* cls = "Render Window") {
        HWND hwnd = CreateWindowExA(0, cls, "Qel", style, 0, 0, w, h, nullptr, nullptr, nullptr, nullptr);
        EXPECT_NE(hwnd, nullptr);
        return hwnd;
    }
    static int countSeen(UINT msg) {
        int n = 0;
        // The comparison is a bool, so each match adds 1 and each other entry adds 0.
        for (const Seen& s : g_seen) n += s.msg == msg;
        return n;
    }
    // The game's loop: peek without removing, then get, translate, dispatch.
    static int runLoop(int maxMessages = 1000) {
        MSG msg{};
        for (int i = 0; i < maxMessages; ++i) {
            if (!PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) return -1;  // idle: nothing left
            // GetMessageA gives 0 only for WM_QUIT, whose wParam carries the exit code. So a
            // result of 0 or more is a real quit, and -1 above means the queue ran dry first.
            if (!GetMessageA(&msg, nullptr, 0, 0)) return static_cast<int>(msg.wParam);
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        // The message limit was reached: a loop that feeds itself fails the test instead of
        // hanging it.
        return -2;
    }
    qel::time::FakeClock clock_;
};

// ---- Queue ---------------------------------------------------------------------

TEST_F(WindowTest, PostedMessagesComeInOrderAndQuitComesAfterThemWithItsCode) {
    HWND hwnd = makeWindow();
    // Drops the messages that creation sent, so that index 0 is the first posted one.
    g_seen.clear();
    PostMessageA(hwnd, WM_USER + 1, 11, 0);
    PostQuitMessage(7);
    PostMessageA(hwnd, WM_USER + 2, 22, 0);
    // A handler that posts more: they still come before the quit message.
    g_handler = [&](HWND h, UINT m, WPARAM, LPARAM, bool* handled) -> LRESULT {
        if (m == WM_USER + 1) PostMessageA(h, WM_USER + 3, 33, 0);
        *handled = m >= WM_USER;
        return 0;
    };
    // The quit request is made second but read last: WM_USER + 1 is handled and posts + 3, then +
    // 2 and + 3 follow, and only an empty queue lets the quit through with code 7.
    EXPECT_EQ(runLoop(), 7);
    ASSERT_EQ(g_seen.size(), 3u);
    EXPECT_EQ(g_seen[0].msg, WM_USER + 1);
    EXPECT_EQ(g_seen[1].msg, WM_USER + 2);
    EXPECT_EQ(g_seen[2].msg, WM_USER + 3);
    EXPECT_EQ(g_seen[2].wp, 33u);
    // The quit message was taken: nothing is left.
    MSG msg{};
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
}

// Checks that PM_NOREMOVE can be repeated with the same outcome, and that a filter finds a later
// message without disturbing an earlier one that does not match.
TEST_F(WindowTest, PeekWithoutRemovalLeavesTheMessageAndFiltersApply) {
    HWND a = makeWindow();
    HWND b = makeWindow();
    PostMessageA(a, WM_USER, 1, 0);
    PostMessageA(b, WM_KEYDOWN, VK_SPACE, 0);
    MSG msg{};
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_USER);
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_USER);
    // By window and by range.
    ASSERT_TRUE(PeekMessageA(&msg, b, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_KEYDOWN);
    // The key message is taken out from behind the older WM_USER, which does not fit the range.
    // The same filter then finds nothing, while an unfiltered read still gets WM_USER for the
    // first window.
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, b);
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE));
    ASSERT_EQ(GetMessageA(&msg, nullptr, 0, 0), TRUE);
    EXPECT_EQ(msg.message, WM_USER);
    EXPECT_EQ(msg.hwnd, a);
    // Posting to a window that does not exist fails.
    EXPECT_FALSE(PostMessageA(reinterpret_cast<HWND>(0x5), WM_USER, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(WindowTest, CloseGoesThroughTheDefaultProcedureToDestroyAndQuit) {
    HWND hwnd = makeWindow();
    bool aliveInDestroy = false;
    // WM_CLOSE is left unhandled on purpose: the default procedure is what destroys the window.
    // Only WM_DESTROY is answered here, and it posts the quit that ends the loop.
    g_handler = [&](HWND h, UINT m, WPARAM, LPARAM, bool* handled) -> LRESULT {
        if (m == WM_DESTROY) {
            // The handle must still be valid inside WM_DESTROY, since a program cleans up its
            // window there. It becomes invalid only after the whole destruction.
            aliveInDestroy = IsWindow(h);
            PostQuitMessage(0);
            *handled = true;
        }
        return 0;
    };
    g_seen.clear();
    PostMessageA(hwnd, WM_CLOSE, 0, 0);
    PostMessageA(hwnd, WM_USER, 0, 0);  // dropped: the window is gone when its turn comes
    // The result 0 is the code given to PostQuitMessage. Had the quit not arrived, the loop would
    // have returned -1.
    EXPECT_EQ(runLoop(), 0);
    ASSERT_GE(g_seen.size(), 3u);
    EXPECT_EQ(g_seen[0].msg, WM_CLOSE);
    EXPECT_EQ(g_seen[1].msg, WM_DESTROY);
    EXPECT_EQ(g_seen[2].msg, WM_NCDESTROY);
    EXPECT_EQ(countSeen(WM_USER), 0);
    EXPECT_TRUE(aliveInDestroy);
    EXPECT_FALSE(IsWindow(hwnd));
    // Destroying the same handle twice is refused with an error code, and sends nothing to a
    // procedure.
    EXPECT_FALSE(DestroyWindow(hwnd));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(WindowTest, UserClosingTheWindowArrivesAsClose) {
    HWND hwnd = makeWindow();
    g_seen.clear();
    qel::window::injectClose(hwnd);
    // No handler is set, so nothing posts a quit: the default procedure destroys the window and
    // the loop ends with -1 for an idle queue. That result is of no interest here.
    runLoop();
    EXPECT_EQ(countSeen(WM_CLOSE), 1);
    EXPECT_EQ(countSeen(WM_DESTROY), 1);
    EXPECT_FALSE(IsWindow(hwnd));
}

// A signal closes the program's own window, also while a dialog it owns (or
// a control of that dialog) has the focus.
TEST_F(WindowTest, ASignalClosesTheOwnerOfTheFocusedDialog) {
    // Builds a chain of three: a main window, a dialog owned by it, and a control that is a child
    // of the dialog. The close has to climb from the control through both links to reach the main
    // window.
    HWND main = makeWindow(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    HWND dialog = CreateWindowExA(0, "Render Window", "dialog", WS_POPUP | WS_VISIBLE, 10, 10, 100, 100, main, nullptr,
                                  nullptr, nullptr);
    HWND control = CreateWindowExA(0, "Render Window", "", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, dialog, nullptr,
                                   nullptr, nullptr);
    // The null entry means "leave the focus alone", so the last round runs with the dialog still
    // focused from the round before.
    for (HWND focus : {control, dialog, static_cast<HWND>(nullptr)}) {
        if (focus) SetFocus(focus);
        g_seen.clear();
        // A null handle names no window, as a signal cannot know one. The layer has to find the
        // target by itself.
        qel::window::injectClose(nullptr);
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            if (m.message == WM_CLOSE) {
                EXPECT_EQ(m.hwnd, main);
                // The close is read but never dispatched, so the windows survive for the next
                // round. Leaving the loop here also keeps m on the close message for the check
                // that follows.
                break;
            }
        }
        EXPECT_EQ(m.message, static_cast<UINT>(WM_CLOSE));
    }
}

// Ctrl+C and SIGTERM: the first closes the program's window the normal way
// at the next pump; a second one ends the program at once. (In a child
// process: the signal switches stay in force for the process.)
TEST_F(WindowTest, ASignalClosesTheWindowAndASecondEndsTheProgram) {
    HWND main = makeWindow(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    // The window is made beforehand so that the child process has one to close. Inside, each exit
    // code marks the step that failed: 3 for a signal not noted, 4 for no close message or a note
    // not cleared by the pump, 5 for a second signal that did not kill. Only death by SIGINT
    // passes.
    EXPECT_EXIT(
        {
            qel::window::closeOnSignals();
            std::raise(SIGTERM);
            if (!qel::window::closeSignalPending()) std::_Exit(3);
            MSG m{};
            bool closed = false;
            while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) closed = closed || (m.message == WM_CLOSE && m.hwnd == main);
            if (!closed || qel::window::closeSignalPending()) std::_Exit(4);
            std::raise(SIGINT);
            std::_Exit(5);  // not reached: the second signal ends the program
        },
        ::testing::KilledBySignal(SIGINT), "");
}

TEST_F(WindowTest, CreateSendsCreateWithItsParametersAndMinusOneRefusesTheWindow) {
    int param = 42;
    LPVOID seenParam = nullptr;
    g_handler = [&](HWND, UINT m, WPARAM, LPARAM l, bool* handled) -> LRESULT {
        if (m == WM_CREATE) {
            // For WM_CREATE the lParam points to a CREATESTRUCTA. Only the caller's own pointer is
            // taken out of it, because the structure need not outlive the call.
            seenParam = reinterpret_cast<CREATESTRUCTA*>(l)->lpCreateParams;
            *handled = true;
            return 0;
        }
        return 0;
    };
    // The class was registered as "Render Window"; the lower-case spelling must find it too. The
    // last argument is handed through untouched to the procedure.
    HWND hwnd = CreateWindowExA(0, "render window", "Qel", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, &param);
    ASSERT_NE(hwnd, nullptr);  // class names are case-insensitive
    EXPECT_EQ(seenParam, &param);
    EXPECT_EQ(g_seen[0].msg, WM_CREATE);

    // Answering WM_CREATE with -1 is how a procedure turns down its own window. Other messages
    // keep their default handling.
    g_handler = [](HWND, UINT m, WPARAM, LPARAM, bool* handled) -> LRESULT {
        *handled = m == WM_CREATE;
        return m == WM_CREATE ? -1 : 0;
    };
    g_seen.clear();
    EXPECT_EQ(CreateWindowExA(0, "Render Window", "x", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr),
              nullptr);
    // A refused window has already seen WM_CREATE, so it also gets one WM_DESTROY and can release
    // what it set up.
    EXPECT_EQ(countSeen(WM_DESTROY), 1);
    EXPECT_EQ(CreateWindowExA(0, "No Such Class", "x", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);
}

TEST_F(WindowTest, SendMessageCallsTheProcedureDirectly) {
    HWND hwnd = makeWindow();
    // Returns twice the wParam, so 21 becomes 42. A queued message could not hand such a result
    // back to the sender.
    g_handler = [](HWND, UINT m, WPARAM w, LPARAM, bool* handled) -> LRESULT {
        *handled = m == WM_USER;
        return static_cast<LRESULT>(w * 2);
    };
    EXPECT_EQ(SendMessageA(hwnd, WM_USER, 21, 0), 42);
    MSG msg{};
    // Nothing was queued: the call went straight to the procedure.
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
}

TEST_F(WindowTest, PostFromAnotherThreadArrives) {
    HWND hwnd = makeWindow();
    std::thread t([hwnd] { PostMessageA(hwnd, WM_USER + 5, 1, 2); });
    // Joining first makes sure that the message is in the queue. A headless read of an empty queue
    // does not wait for another thread; it gives up with -1.
    t.join();
    MSG msg{};
    ASSERT_EQ(GetMessageA(&msg, nullptr, 0, 0), TRUE);
    EXPECT_EQ(msg.message, WM_USER + 5);
}

TEST_F(WindowTest, HeadlessWaitAndGetNeverHang) {
    HWND hwnd = makeWindow();
    EXPECT_TRUE(WaitMessage());  // empty queue: returns at once
    MSG msg{};
    EXPECT_EQ(GetMessageA(&msg, nullptr, 0, 0), -1);  // nothing could ever come
    // Input that arrives while the loop would block reaches it, one event
    // per wait.
    qel::window::injectKeyWhenIdle(hwnd, VK_ESCAPE, true);
    qel::window::injectKeyWhenIdle(hwnd, VK_ESCAPE, true);
    // The queue is empty, so the blocking read pulls in one held key press and returns it. The
    // other stays held, hence the count of 1.
    ASSERT_EQ(GetMessageA(&msg, nullptr, 0, 0), TRUE);
    EXPECT_EQ(msg.message, WM_KEYDOWN);
    EXPECT_EQ(qel::window::heldIdleInput(), 1u);
    // The wait releases the second press into the queue but does not take it, so the peek finds it
    // and no held input is left.
    EXPECT_TRUE(WaitMessage());
    EXPECT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(qel::window::heldIdleInput(), 0u);
}

// ---- Keyboard --------------------------------------------------------------------

TEST_F(WindowTest, TranslateMessageMakesTheCharactersTheGameExpects) {
    HWND hwnd = makeWindow();
    // One key press with its modifiers and the character it should give. Ctrl with a letter gives
    // the control code, the letter minus 64: 'C' is 67, so 3. Function, arrow and modifier keys
    // give none.
    struct Case {
        int vk;
        bool shift, ctrl;
        int expected;  // -1: no character
    } cases[] = {
        {VK_ESCAPE, false, false, 27}, {VK_RETURN, false, false, 13}, {VK_BACK, false, false, 8},
        {VK_TAB, false, false, 9},     {'A', false, false, 'a'},      {'A', true, false, 'A'},
        {'1', false, false, '1'},      {'1', true, false, '!'},       {VK_SPACE, false, false, ' '},
        {VK_OEM_MINUS, false, false, '-'}, {VK_OEM_4, true, false, '{'}, {VK_NUMPAD7, false, false, '7'},
        {'C', false, true, 3},         {VK_F1, false, false, -1},     {VK_LEFT, false, false, -1},
        {VK_SHIFT, false, false, -1},
    };
    for (const Case& c : cases) {
        if (c.shift) qel::window::injectKey(hwnd, VK_SHIFT, true);
        if (c.ctrl) qel::window::injectKey(hwnd, VK_CONTROL, true);
        qel::window::injectKey(hwnd, c.vk, true);
        MSG msg{};
        // Skip the modifier presses.
        do {
            // Reads on until the key under test appears. The presses of Shift or Ctrl have to be
            // read as well, since the key state that translation looks at follows the messages
            // read.
            ASSERT_EQ(GetMessageA(&msg, nullptr, 0, 0), TRUE);
        } while (msg.wParam != static_cast<WPARAM>(c.vk) && msg.message == WM_KEYDOWN);
        ASSERT_EQ(msg.message, WM_KEYDOWN) << c.vk;
        PostMessageA(hwnd, WM_USER, 0, 0);  // already waiting: the character still comes first
        // The result says whether a character was made, which is how a caller tells F1 from a
        // typing key.
        EXPECT_EQ(TranslateMessage(&msg), c.expected >= 0 ? TRUE : FALSE) << c.vk;
        // With a character expected, this read gives WM_CHAR and the next one the waiting WM_USER.
        // Without one, this read must already be WM_USER, which shows that no stray character
        // slipped in.
        ASSERT_EQ(GetMessageA(&msg, nullptr, 0, 0), TRUE);
        if (c.expected >= 0) {
            EXPECT_EQ(msg.message, WM_CHAR) << c.vk;
            EXPECT_EQ(msg.wParam, static_cast<WPARAM>(c.expected)) << c.vk;
            ASSERT_EQ(GetMessageA(&msg, nullptr, 0, 0), TRUE);
        }
        EXPECT_EQ(msg.message, WM_USER) << c.vk;
        qel::window::injectKey(hwnd, c.vk, false);
        if (c.shift) qel::window::injectKey(hwnd, VK_SHIFT, false);
        if (c.ctrl) qel::window::injectKey(hwnd, VK_CONTROL, false);
        // Reads the releases too, so that no modifier counts as held when the next case begins.
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
}

TEST_F(WindowTest, KeyMessagesCarryTheWin32Bits) {
    HWND hwnd = makeWindow();
    MSG msg{};
    qel::window::injectKey(hwnd, 'A', true);
    qel::window::injectKey(hwnd, 'A', true, true);  // auto-repeat
    qel::window::injectKey(hwnd, 'A', false);
    ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, WM_KEYDOWN);
    EXPECT_EQ(msg.wParam, static_cast<WPARAM>('A'));
    EXPECT_EQ(static_cast<uint32_t>(msg.lParam), 0x001E0001u);  // count 1, scan code 0x1E
    // The release is already in the queue, yet the key still reads as down: the state follows the
    // messages as they are read, not as they are injected. The high bit makes the value negative.
    EXPECT_LT(GetKeyState('A'), 0);
    ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
    // The repeat differs from the first press only in bit 30, "was down before": 0x001E0001
    // becomes 0x401E0001.
    EXPECT_EQ(static_cast<uint32_t>(msg.lParam), 0x401E0001u);  // previous state down
    ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, WM_KEYUP);
    // A release sets bit 31 as well as bit 30, so the top byte is 0xC0. Scan code and count stay
    // the same.
    EXPECT_EQ(static_cast<uint32_t>(msg.lParam), 0xC01E0001u);
    EXPECT_EQ(GetKeyState('A') & 0x8000, 0);

    // With Alt held keys are system keys; their characters are system characters.
    qel::window::injectKey(hwnd, VK_MENU, true);
    qel::window::injectKey(hwnd, 'X', true);
    ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, WM_SYSKEYDOWN);
    EXPECT_EQ(msg.wParam, static_cast<WPARAM>(VK_MENU));
    ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, WM_SYSKEYDOWN);
    // Bit 29 tells that Alt was down when the key was pressed.
    EXPECT_NE(static_cast<uint32_t>(msg.lParam) & (1u << 29), 0u);
    EXPECT_TRUE(TranslateMessage(&msg));
    ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, WM_SYSCHAR);
    // The letter is lower case because Alt alone does not shift it.
    EXPECT_EQ(msg.wParam, static_cast<WPARAM>('x'));
    // Losing the focus forgets held keys (their release goes elsewhere).
    qel::window::injectActivate(hwnd, false);
    // Emptied before the key state is checked, and so that the F10 press is the next message read.
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    EXPECT_EQ(GetKeyState(VK_MENU) & 0x8000, 0);
    // Alt is no longer held here, so it cannot be what makes this a system key.
    qel::window::injectKey(hwnd, VK_F10, true);
    ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, WM_SYSKEYDOWN);  // F10 is a system key on its own
}

TEST_F(WindowTest, TypedTextBecomesCp1252Characters) {
    HWND hwnd = makeWindow();
    // The euro sign, U+20AC, has the code 0x80 in CP1252. The CJK sign has none and is dropped
    // without a substitute, so five signs give four characters.
    qel::window::injectText(hwnd, "a\xC3\xA9\xE2\x82\xAC\xE4\xB8\x80z");  // a, e acute, euro, a CJK sign, z
    // Takes a finished CP1252 code, which must pass through unconverted.
    qel::window::injectChar(hwnd, 0x9C);
    std::vector<WPARAM> chars;
    MSG msg{};
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        EXPECT_EQ(msg.message, WM_CHAR);
        chars.push_back(msg.wParam);
    }
    EXPECT_EQ(chars, (std::vector<WPARAM>{'a', 0xE9, 0x80, 'z', 0x9C}));
}

// ---- Mouse and activation ------------------------------------------------------------

TEST_F(WindowTest, MouseMessagesUseClientCoordinatesAndDoubleClicksNeedTheClassStyle) {
    // Only this class asks for double clicks. The fixture's own class does not, so the same clicks
    // can be compared on both.
    registerClass("Clicky", CS_DBLCLKS, nullptr);
    HWND plain = CreateWindowExA(0, "Render Window", "p", WS_POPUP, 100, 50, 300, 200, nullptr, nullptr, nullptr, nullptr);
    HWND clicky = CreateWindowExA(0, "Clicky", "c", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr, nullptr, nullptr);
    MSG msg{};
    qel::window::injectMouseMove(plain, 10, 20);
    ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, WM_MOUSEMOVE);
    EXPECT_EQ(GET_X_LPARAM(msg.lParam), 10);
    EXPECT_EQ(GET_Y_LPARAM(msg.lParam), 20);
    POINT p{};
    GetCursorPos(&p);
    // The move was given relative to the window, but the cursor is reported in screen coordinates:
    // 100 + 10 and 50 + 20. A popup has no frame that would shift this further.
    EXPECT_EQ(p.x, 110);
    EXPECT_EQ(p.y, 70);

    // The last member is the message expected for the second press of a double click. With the
    // class style it is the double-click message, without it a plain press again.
    struct Case {
        HWND hwnd;
        int button;
        UINT second;
    } cases[] = {
        {plain, 0, WM_LBUTTONDOWN}, {clicky, 0, WM_LBUTTONDBLCLK},
        {plain, 1, WM_RBUTTONDOWN}, {clicky, 2, WM_MBUTTONDBLCLK},
    };
    for (const Case& c : cases) {
        qel::window::injectMouseButton(c.hwnd, c.button, true, 5, 6, 1);
        qel::window::injectMouseButton(c.hwnd, c.button, false, 5, 6, 1);
        // The last argument is the click count. The 2 marks this press as the second of a pair, so
        // no time has to pass on the clock.
        qel::window::injectMouseButton(c.hwnd, c.button, true, 5, 6, 2);
        qel::window::injectMouseButton(c.hwnd, c.button, false, 5, 6, 2);
        std::vector<UINT> got;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) got.push_back(msg.message);
        // The messages of each button lie three apart, in the order press, release, double click.
        // Button 0 is left, 1 right and 2 middle, so button 2 gives WM_LBUTTONDOWN + 6, which is
        // WM_MBUTTONDOWN, and adding 1 gives its release.
        UINT down = WM_LBUTTONDOWN + 3 * static_cast<UINT>(c.button);
        EXPECT_EQ(got, (std::vector<UINT>{down, down + 1, c.second, down + 1}));
    }
    qel::window::injectMouseButton(plain, 0, true, 1, 2);
    qel::window::injectMouseMove(plain, 3, 4);
    PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE);
    // The first read took the press; this one takes the move, whose flags are checked next.
    PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE);
    EXPECT_EQ(msg.wParam & MK_LBUTTON, MK_LBUTTON);  // a drag carries the button
    qel::window::injectMouseWheel(plain, -1);
    PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE);
    EXPECT_EQ(msg.message, WM_MOUSEWHEEL);
    // One step of the wheel is WHEEL_DELTA, 120 units, so -1 arrives as -120. The sign has to
    // survive the packing into the high half of wParam.
    EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(msg.wParam), -WHEEL_DELTA);
}

TEST_F(WindowTest, ActivationIsReportedByActivateApp) {
    HWND hwnd = makeWindow();
    g_seen.clear();
    ShowWindow(hwnd, SW_SHOWNORMAL);  // showing activates: sent at once
    // Checked without pumping: the message is sent from within ShowWindow and not queued.
    ASSERT_EQ(countSeen(WM_ACTIVATEAPP), 1);
    EXPECT_EQ(g_seen[0].msg, WM_ACTIVATEAPP);
    EXPECT_EQ(g_seen[0].wp, 1u);
    EXPECT_EQ(GetForegroundWindow(), hwnd);
    EXPECT_EQ(GetFocus(), hwnd);

    g_seen.clear();
    qel::window::injectActivate(hwnd, false);
    qel::window::injectActivate(hwnd, false);  // no change: nothing more
    runLoop();
    ASSERT_EQ(countSeen(WM_ACTIVATEAPP), 1);
    // Other messages may come along with the change, so only the activation entries are looked at.
    for (const Seen& s : g_seen)
        if (s.msg == WM_ACTIVATEAPP) {
            EXPECT_EQ(s.wp, 0u);
        }
    // With its only window inactive the program has no foreground window, and the answer is null
    // rather than the last one used.
    EXPECT_EQ(GetForegroundWindow(), nullptr);

    g_seen.clear();
    qel::window::injectActivate(hwnd, true);
    runLoop();
    ASSERT_EQ(countSeen(WM_ACTIVATEAPP), 1);
    for (const Seen& s : g_seen)
        if (s.msg == WM_ACTIVATEAPP) {
            EXPECT_EQ(s.wp, 1u);
        }
}

TEST_F(WindowTest, NativeMovesAndSizesUpdateTheRecordAndReportTheClient) {
    HWND hwnd = makeWindow(WS_OVERLAPPED, 400, 300);
    g_seen.clear();
    // The position given is that of the client area, as a window system reports it, not that of
    // the outer frame. WM_MOVE passes on the same 200 and 150.
    qel::window::injectMove(hwnd, 200, 150);
    qel::window::injectSize(hwnd, 500, 400);
    runLoop();
    ASSERT_EQ(countSeen(WM_MOVE), 1);
    ASSERT_EQ(countSeen(WM_SIZE), 1);
    for (const Seen& s : g_seen) {
        if (s.msg == WM_MOVE) {
            EXPECT_EQ(GET_X_LPARAM(s.lp), 200);
            EXPECT_EQ(GET_Y_LPARAM(s.lp), 150);
        }
        if (s.msg == WM_SIZE) {
            EXPECT_EQ(s.lp, MAKELPARAM(500, 400));
        }
    }
    RECT c{}, w{};
    GetClientRect(hwnd, &c);
    GetWindowRect(hwnd, &w);
    EXPECT_EQ(c.right, 500);
    EXPECT_EQ(c.bottom, 400);
    // The outer rectangle is worked out backwards from the client corner: 4 pixels of frame to the
    // left give 196, and frame plus caption above give 150 - 4 - 23 = 123.
    EXPECT_EQ(w.left, 200 - 4);
    EXPECT_EQ(w.top, 150 - 4 - 23);
    POINT p{0, 0};
    ClientToScreen(hwnd, &p);
    EXPECT_EQ(p.x, 200);
    EXPECT_EQ(p.y, 150);
}

// ---- Geometry and system values ----------------------------------------------------------

TEST_F(WindowTest, SystemMetricsAndWorkArea) {
    EXPECT_EQ(GetSystemMetrics(SM_CYCAPTION), 23);
    EXPECT_EQ(GetSystemMetrics(SM_CXFRAME), 4);
    EXPECT_EQ(GetSystemMetrics(SM_CYFRAME), 4);
    EXPECT_EQ(GetSystemMetrics(SM_CYMENU), 20);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1920);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 1080);
    EXPECT_EQ(GetSystemMetrics(SM_SWAPBUTTON), 0);
    RECT work{};
    ASSERT_TRUE(SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0));
    EXPECT_EQ(work.right, 1920);
    // The work area is the screen less 40 pixels at the bottom: 1080 - 40.
    EXPECT_EQ(work.bottom, 1040);
    int delay = 0;
    EXPECT_FALSE(SystemParametersInfoA(SPI_GETKEYBOARDDELAY, 0, &delay, 0));  // callers fall back
    qel::window::setHeadlessScreen(1024, 768);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
    // Put back by hand, because SetUp does not set the screen size for the next test.
    qel::window::setHeadlessScreen(1920, 1080);
}

// The three window kinds the game builds, with its own size arithmetic.
TEST_F(WindowTest, GameWindowGeometry) {
    const int sw = 800, sh = 600;
    int frameW = GetSystemMetrics(SM_CXFRAME), frameH = GetSystemMetrics(SM_CYFRAME);
    // With the metrics above the outer size is 800 + 8 = 808 by 600 + 8 + 20 + 23 = 651. Centred
    // in the 1920 by 1040 work area, that puts x at 960 - 404 = 556 and y at 520 - 325 = 195.
    int framedW = sw + 2 * frameW;
    int framedH = sh + 2 * frameH + GetSystemMetrics(SM_CYMENU) + GetSystemMetrics(SM_CYCAPTION);
    RECT work{};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    int x = work.left + (work.right - work.left) / 2 - framedW / 2;
    int y = work.top + (work.bottom - work.top) / 2 - framedH / 2;

    // A menu given by number is later reported as "#102". Its row of 20 pixels is part of the
    // framed height, so the client comes out at 600 only if the class menu is counted.
    registerClass("Framed", 0x3003, MAKEINTRESOURCEA(102));
    HWND framed = CreateWindowExA(0, "Framed", "Qel", WS_OVERLAPPED, x, y, framedW, framedH, nullptr, nullptr,
                                  nullptr, nullptr);
    ASSERT_NE(framed, nullptr);
    RECT c{}, w{};
    // Taking frame, caption and menu off again must give exactly the 800 by 600 that the
    // arithmetic started from. One pixel of difference would leave the picture cut or scaled.
    GetClientRect(framed, &c);
    EXPECT_EQ(c.right, sw);
    EXPECT_EQ(c.bottom, sh);
    GetWindowRect(framed, &w);
    EXPECT_EQ(w.left, x);
    EXPECT_EQ(w.top, y);
    EXPECT_EQ(qel::window::menuName(GetMenu(framed)), "#102");
    ShowWindow(framed, SW_SHOWNORMAL);
    qel::window::WindowInfo info;
    ASSERT_TRUE(qel::window::windowInfo(framed, &info));
    EXPECT_EQ(info.title, "Qel");
    EXPECT_EQ(info.className, "Framed");
    EXPECT_TRUE(info.visible);
    EXPECT_EQ(info.lastShowCommand, SW_SHOWNORMAL);
    // WS_OVERLAPPED is zero as a flag, so the caption bit has to be added by the layer when it
    // records the style.
    EXPECT_EQ(info.style & WS_CAPTION, WS_CAPTION);  // an overlapped window has a caption
    EXPECT_EQ(qel::window::iconName(info.icon), "qelicon");

    // A popup has neither frame nor menu: the same 800 is both client and outer width.
    HWND popup = CreateWindowExA(0, "Render Window", "Qel", WS_POPUP, 0, 0, sw, sh, nullptr, nullptr, nullptr, nullptr);
    GetClientRect(popup, &c);
    GetWindowRect(popup, &w);
    EXPECT_EQ(c.right, sw);
    EXPECT_EQ(w.right - w.left, sw);
    EXPECT_EQ(GetMenu(popup), nullptr);

    registerClass("Editor", 0x3003, "SCENARIOEDITMENU");
    // The style opens this window zoomed, so the size passed here does not decide the client area.
    HWND editor = CreateWindowExA(0, "Editor", "Qel Scenario Editor", 0x1CB0000, 0, 0, framedW - 10, framedH - 10,
                                  nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(IsZoomed(editor));
    GetClientRect(editor, &c);
    EXPECT_EQ(c.right, work.right - work.left);
    // Caption and menu row come off the work area but no frame does: 1040 - 23 - 20 = 997 high, at
    // the full 1920 width.
    EXPECT_EQ(c.bottom, work.bottom - work.top - 23 - 20);
    EXPECT_EQ(qel::window::menuName(GetMenu(editor)), "SCENARIOEDITMENU");
    ShowWindow(editor, SW_SHOWMAXIMIZED);
    EXPECT_TRUE(IsZoomed(editor));

    // Back to the stored rectangle, as the display switch does.
    g_seen.clear();
    ShowWindow(popup, SW_HIDE);
    // One call moves, sizes and shows the hidden window. The last two numbers are width and
    // height, so the bottom edge lies at 20 + 200 = 220.
    ASSERT_TRUE(SetWindowPos(popup, HWND_NOTOPMOST, 10, 20, 300, 200, SWP_SHOWWINDOW));
    GetWindowRect(popup, &w);
    EXPECT_EQ(w.left, 10);
    EXPECT_EQ(w.bottom, 220);
    EXPECT_TRUE(IsWindowVisible(popup));
    EXPECT_EQ(countSeen(WM_MOVE), 1);
    EXPECT_EQ(countSeen(WM_SIZE), 1);
    EXPECT_TRUE(RedrawWindow(popup, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE));
    EXPECT_TRUE(DrawMenuBar(framed));
    ASSERT_TRUE(qel::window::windowInfo(popup, &info));
    // The count is kept for each window: the RedrawWindow call on the popup is in it, the
    // DrawMenuBar call on the other window is not.
    EXPECT_EQ(info.redraws, 1);
}

TEST_F(WindowTest, WindowTextAndClassName) {
    HWND hwnd = makeWindow();
    // Holds seven characters and the end mark, so that the longer title set below has to be cut.
    char buf[8];
    EXPECT_EQ(GetWindowTextA(hwnd, buf, sizeof buf), 3);
    EXPECT_STREQ(buf, "Qel");
    ASSERT_TRUE(SetWindowTextA(hwnd, "Qel Scenario Editor"));
    EXPECT_EQ(GetWindowTextA(hwnd, buf, sizeof buf), 7);  // truncated, terminated
    EXPECT_STREQ(buf, "Qel Sce");
    // The length asked for by itself is that of the whole title, 19, however little of it a
    // caller's buffer could take.
    EXPECT_EQ(GetWindowTextLengthA(hwnd), 19);
    char cls[32];
    EXPECT_EQ(GetClassNameA(hwnd, cls, sizeof cls), 13);
    EXPECT_STREQ(cls, "Render Window");
}

TEST_F(WindowTest, DestroyingAParentDestroysItsChildren) {
    HWND parent = makeWindow(WS_POPUP, 200, 200);
    // A child's position counts from its parent's client corner. The parent sits at 0,0, so the
    // child's own corner is at 10,10 on the screen.
    HWND child = CreateWindowExA(0, "Render Window", "c", WS_CHILD, 10, 10, 50, 50, parent, nullptr, nullptr, nullptr);
    ASSERT_NE(child, nullptr);
    POINT p{0, 0};
    ClientToScreen(child, &p);
    EXPECT_EQ(p.x, 10);
    EXPECT_EQ(GetParent(child), parent);
    // Set only to show that it dies with the window: its 100 ms are long over when the clock moves
    // on by 1000 below, and still no message comes.
    SetTimer(child, 1, 100, nullptr);
    g_seen.clear();
    ASSERT_TRUE(DestroyWindow(parent));
    EXPECT_FALSE(IsWindow(child));
    // One for the parent and one for the child, although only the parent was named in the call.
    ASSERT_EQ(countSeen(WM_DESTROY), 2);
    EXPECT_EQ(g_seen[0].hwnd, parent);  // the parent hears it first
    clock_.advance(1000);
    MSG msg{};
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));  // its timer went with it
}

// ---- Cursor -----------------------------------------------------------------------------

TEST_F(WindowTest, ShowCursorIsACounter) {
    EXPECT_EQ(ShowCursor(FALSE), -1);  // start-up hides it once
    EXPECT_EQ(ShowCursor(TRUE), 0);    // a dialog shows one step: visible
    EXPECT_EQ(ShowCursor(TRUE), 1);
    EXPECT_EQ(ShowCursor(FALSE), 0);
    EXPECT_EQ(ShowCursor(FALSE), -1);
    EXPECT_EQ(ShowCursor(FALSE), -2);
    // The count went from 0 to -1, up to 1 and down to -2. It does not stop at -1, so two hides
    // need two shows before the cursor can be seen again.
    EXPECT_EQ(qel::window::cursorDisplayCount(), -2);
    ASSERT_TRUE(SetCursorPos(320, 240));
    POINT p{};
    ASSERT_TRUE(GetCursorPos(&p));
    EXPECT_EQ(p.x, 320);
    EXPECT_EQ(p.y, 240);
}

TEST_F(WindowTest, CursorShapes) {
    HCURSOR wait = LoadCursorA(nullptr, IDC_WAIT);
    HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
    ASSERT_NE(wait, nullptr);
    EXPECT_NE(wait, arrow);
    // Loading a standard shape again gives the same handle, so handles can be compared to tell
    // shapes apart.
    EXPECT_EQ(LoadCursorA(nullptr, IDC_WAIT), wait);
    // IDC_WAIT is a numbered resource, so its name is its number after a "#".
    EXPECT_EQ(qel::window::cursorName(wait), "#32514");
    // SetCursor returns the shape it replaces. Nothing was set before, hence the null here and the
    // wait shape on the next call.
    EXPECT_EQ(SetCursor(wait), nullptr);
    EXPECT_EQ(SetCursor(arrow), wait);
    EXPECT_EQ(GetCursor(), arrow);
    EXPECT_EQ(SetCursor(reinterpret_cast<HCURSOR>(0x10)), arrow);  // unknown handle: no change
    EXPECT_EQ(GetCursor(), arrow);
}

// ---- Timers -----------------------------------------------------------------------------

TEST_F(WindowTest, TimersFireOnTheClockOnlyWhenTheQueueIsEmptyAndCoalesce) {
    HWND hwnd = makeWindow();
    EXPECT_EQ(SetTimer(hwnd, 0, 50, nullptr), 1u);  // timer 0 on a window: success is non-zero
    MSG msg{};
    // One millisecond short of the 50, to pin down the exact moment at which the timer becomes
    // due.
    clock_.advance(49);
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
    clock_.advance(1);
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_TIMER);
    EXPECT_EQ(msg.wParam, 0u);
    EXPECT_EQ(msg.hwnd, hwnd);
    ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0));  // the peek left it there
    EXPECT_EQ(msg.message, WM_TIMER);
    // Reading the message has used up this round; the next is due only after another full period.
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));

    // Long away: one message, not ten.
    clock_.advance(500);
    // The 500 ms span ten periods of 50, but a timer that is due again and again while nobody
    // reads still yields one message.
    int timers = 0;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) timers += msg.message == WM_TIMER;
    EXPECT_EQ(timers, 1);

    // Posted messages go first.
    clock_.advance(50);
    // The timer is due before this message is posted, and still the posted one is read first. A
    // timer message is made only once nothing else is waiting.
    PostMessageA(hwnd, WM_USER, 0, 0);
    ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, WM_USER);
    ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, WM_TIMER);

    // Headless GetMessage lets the clock run to the next timer.
    uint64_t before = clock_.now;
    ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, WM_TIMER);
    // The test did not touch the clock in between. The blocking read moved it forward by just the
    // one period left, so a headless program neither hangs nor skips time.
    EXPECT_EQ(clock_.now - before, 50u);

    ASSERT_TRUE(KillTimer(hwnd, 0));
    // The timer is gone after the first call, so a second one reports failure.
    EXPECT_FALSE(KillTimer(hwnd, 0));
    clock_.advance(1000);
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(WindowTest, SeveralTimersTakeTurnsAndShortOnesAreClamped) {
    HWND hwnd = makeWindow();
    SetTimer(hwnd, 1, 1, nullptr);  // below the minimum: 10 ms
    SetTimer(hwnd, 2, 30, nullptr);
    MSG msg{};
    clock_.advance(9);
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
    // Now 30 ms after the start: timer 1 has been due since 10 ms and timer 2 only since now, so 1
    // comes first. The periods that timer 1 missed do not give it a second turn.
    clock_.advance(21);  // both due: the one waiting longest first
    std::vector<WPARAM> ids;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) ids.push_back(msg.wParam);
    EXPECT_EQ(ids, (std::vector<WPARAM>{1, 2}));
    // Setting a timer again restarts it.
    clock_.advance(25);
    // Timer 2 had run for 25 of its 30 ms. Setting it again starts the wait over, so it stays
    // silent 25 ms later and fires after the last 5.
    SetTimer(hwnd, 2, 30, nullptr);
    KillTimer(hwnd, 1);
    clock_.advance(25);
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    clock_.advance(5);
    EXPECT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
}

int g_procCalls = 0;
UINT_PTR g_procId = 0;
// Runs in place of a window procedure and notes the id, so the test can tell which timer called
// it.
void timerProc(HWND, UINT msg, UINT_PTR id, DWORD) {
    EXPECT_EQ(msg, WM_TIMER);
    ++g_procCalls;
    g_procId = id;
}

TEST_F(WindowTest, ThreadTimerWithACallback) {
    g_procCalls = 0;
    // Without a window the id passed in is not used as a name: the timer gets an id of its own,
    // and that return value is needed to stop it later.
    UINT_PTR id = SetTimer(nullptr, 0, 20, timerProc);
    ASSERT_NE(id, 0u);
    clock_.advance(20);
    MSG msg{};
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, nullptr);
    // The callback runs here, not in the peek. A message that is read but not dispatched would
    // leave the count at 0.
    DispatchMessageA(&msg);
    EXPECT_EQ(g_procCalls, 1);
    EXPECT_EQ(g_procId, id);
    // A forged timer message does not reach any address it names.
    MSG forged{nullptr, WM_TIMER, 999, reinterpret_cast<LPARAM>(&timerProc), 0, {0, 0}};
    // The message carries the address of a real callback, but the count stays at 1: the address in
    // a message is not enough for it to be called.
    DispatchMessageA(&forged);
    EXPECT_EQ(g_procCalls, 1);
    EXPECT_TRUE(KillTimer(nullptr, id));
}

// ---- Message boxes ------------------------------------------------------------------------

TEST_F(WindowTest, MessageBoxesAreRecordedAndAnswerWithTheDefaultButton) {
    EXPECT_EQ(MessageBoxA(nullptr, "QEL is already running", "QEL error", MB_OK), IDOK);
    // A box type and the button that must answer it. Without a default flag that is the first
    // button; MB_DEFBUTTON2 picks the second, so Yes/No gives No, and MB_DEFBUTTON3 picks the
    // third, Cancel. An icon flag changes nothing.
    struct Case {
        UINT type;
        int answer;
    } cases[] = {
        {MB_OKCANCEL, IDOK},          {MB_YESNO, IDYES},           {MB_YESNO | MB_DEFBUTTON2, IDNO},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL}, {MB_RETRYCANCEL | MB_ICONHAND, IDRETRY},
    };
    for (const Case& c : cases) EXPECT_EQ(MessageBoxA(nullptr, "q", "c", c.type), c.answer) << c.type;
    const auto& boxes = qel::window::messageBoxes();
    // The first box and the five of the table, in the order in which they were shown.
    ASSERT_EQ(boxes.size(), 6u);
    EXPECT_EQ(boxes[0].text, "QEL is already running");
    EXPECT_EQ(boxes[0].caption, "QEL error");
    EXPECT_EQ(boxes[0].type, MB_OK);
    qel::window::setMessageBoxAnswer(IDNO);
    // The set answer wins over the default button, which for this type would be Yes.
    EXPECT_EQ(MessageBoxA(nullptr, "Save?", "QEL", MB_YESNO), IDNO);
    qel::window::clearMessageBoxes();
    EXPECT_TRUE(qel::window::messageBoxes().empty());
}

// ---- Resources ------------------------------------------------------------------------------

TEST_F(WindowTest, IconsAndMenusByName) {
    HICON a = LoadIconA(nullptr, "qelicon");
    // Names are compared without regard to case, and the same icon gives the same handle.
    EXPECT_EQ(LoadIconA(nullptr, "QELICON"), a);
    EXPECT_EQ(qel::window::iconName(a), "qelicon");
    HMENU m = LoadMenuA(nullptr, "EXTERNAL_SCENARIOEDITMENU");
    EXPECT_EQ(qel::window::menuName(m), "EXTERNAL_SCENARIOEDITMENU");
    EXPECT_TRUE(DestroyMenu(m));
    // A destroyed menu has no name any more; asking for it gives an empty string rather than an
    // error.
    EXPECT_EQ(qel::window::menuName(m), "");
    EXPECT_NE(GetStockObject(BLACK_BRUSH), nullptr);
    EXPECT_NE(GetStockObject(BLACK_BRUSH), GetStockObject(WHITE_BRUSH));
    bool ext = false;
    EXPECT_EQ(qel::window::scanCodeOfVk(VK_ESCAPE), 0x01);
    EXPECT_EQ(qel::window::scanCodeOfVk('A'), 0x1E);
    // The arrow key shares its scan code 0x48 with the 8 of the number pad. The extended flag is
    // what tells them apart, and callers that do not need it may leave the argument out.
    EXPECT_EQ(qel::window::scanCodeOfVk(VK_UP, &ext), 0x48);
    EXPECT_TRUE(ext);
}

}  // namespace
