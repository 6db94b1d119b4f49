// Menus: the calls the game and the editor make on them, choosing items as a
// user would, the strip above the client area and menus from resources.
#include "platform/window/window.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Runs the menu calls against a window of the headless backend, so no display is needed. The
// fixture registers a class whose menu is numeric resource 102, and testLoader fills that menu
// with three pop-ups that the tests then look up, edit, choose from and detach. Messages that
// reach the window procedure are recorded in g_sent, while posted commands wait in the queue until
// postedCommands() takes them out. A test that looks at the sent messages therefore notes the size
// of g_sent or clears it before the call it checks.
std::vector<MSG> g_sent;
// Lets one test react inside the window procedure. It runs after the message is recorded and
// before the default handling.
std::function<void(HWND, UINT, WPARAM, LPARAM)> g_onMessage;

LRESULT proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    g_sent.push_back(MSG{h, m, w, l, 0, {}});
    if (g_onMessage) g_onMessage(h, m, w, l);
    return DefWindowProcA(h, m, w, l);
}

// "&File" (Exit 40001), "&Settings" (All 40002), "Player" (dummy 10000).
bool testLoader(const std::string& name, HMENU menu) {
    // A numeric resource id reaches the loader as a number sign and its digits, so id 102 arrives
    // as "#102". Returning false stands for a program without that resource.
    if (name != "#102" && name != "GAMEMENU") return false;
    HMENU file = CreatePopupMenu(), settings = CreatePopupMenu(), player = CreatePopupMenu();
    AppendMenuA(file, MF_STRING, 40001, "E&xit");
    AppendMenuA(settings, MF_STRING, 40002, "All");
    AppendMenuA(player, MF_STRING, 10000, "dummy");
    AppendMenuA(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "&File");
    AppendMenuA(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(settings), "&Settings");
    AppendMenuA(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(player), "Player");
    return true;
}

class MenuTest : public ::testing::Test {
protected:
    // The environment variable is read when the next backend is made, so it is set before
    // shutdown() throws away an existing one. The loader must be in place before the window is
    // created, because creation builds the class menu.
    void SetUp() override {
        setenv("QEL_HEADLESS", "1", 1);
        qel::window::shutdown();
        qel::window::setMenuLoader(&testLoader);
        g_sent.clear();
        g_onMessage = nullptr;
        WNDCLASSA wc{};
        wc.lpfnWndProc = proc;
        wc.lpszClassName = "Menu Window";
        wc.lpszMenuName = MAKEINTRESOURCEA(102);
        ASSERT_NE(RegisterClassA(&wc), 0);
        hwnd = CreateWindowExA(0, "Menu Window", "Qel", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300, nullptr,
                               nullptr, nullptr, nullptr);
        ASSERT_NE(hwnd, nullptr);
        bar = GetMenu(hwnd);
        ASSERT_NE(bar, nullptr);
    }
    void TearDown() override {
        // Cleared before shutdown(), which sends WM_DESTROY through proc and would otherwise run a
        // test's own callback again.
        g_onMessage = nullptr;
        qel::window::shutdown();
        qel::window::setMenuLoader(nullptr);
    }
    std::vector<UINT> messagesSince(size_t from) const {
        std::vector<UINT> out;
        for (size_t i = from; i < g_sent.size(); ++i) out.push_back(g_sent[i].message);
        return out;
    }
    // The WM_COMMAND ids waiting in the queue.
    std::vector<UINT> postedCommands() {
        // Empties the whole queue: messages of other kinds are taken out and dropped, so a second
        // call sees only what was posted since.
        std::vector<UINT> ids;
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
            if (m.message == WM_COMMAND || m.message == WM_SYSCOMMAND) ids.push_back(LOWORD(m.wParam));
        return ids;
    }
    HWND hwnd = nullptr;
    HMENU bar = nullptr;
};

TEST_F(MenuTest, TheClassMenuComesFromTheResourceAndAddressesByIdAndPosition) {
    EXPECT_EQ(qel::window::menuName(bar), "#102");
    ASSERT_EQ(GetMenuItemCount(bar), 3);
    HMENU file = GetSubMenu(bar, 0);
    EXPECT_EQ(GetMenuItemID(bar, 0), static_cast<UINT>(-1));  // a pop-up
    EXPECT_EQ(GetMenuItemID(file, 0), 40001u);
    EXPECT_EQ(GetSubMenu(bar, 3), nullptr);
    char text[16];
    EXPECT_EQ(GetMenuStringA(bar, 40002, text, sizeof text, MF_BYCOMMAND), 3);  // found inside a pop-up
    EXPECT_STREQ(text, "All");
    EXPECT_EQ(GetMenuStringA(bar, 1, text, 4, MF_BYPOSITION), 3);  // "&Se" fits
    EXPECT_STREQ(text, "&Se");

    // Checking and greying: the previous state comes back; -1 for no item.
    EXPECT_EQ(CheckMenuItem(bar, 40002, MF_BYCOMMAND | MF_CHECKED), static_cast<DWORD>(MF_UNCHECKED));
    EXPECT_EQ(CheckMenuItem(bar, 40002, MF_BYCOMMAND | MF_UNCHECKED), static_cast<DWORD>(MF_CHECKED));
    EXPECT_EQ(CheckMenuItem(bar, 999, MF_BYCOMMAND | MF_CHECKED), static_cast<DWORD>(-1));
    EXPECT_EQ(EnableMenuItem(bar, 40001, MF_BYCOMMAND | MF_GRAYED), static_cast<BOOL>(MF_ENABLED));
    EXPECT_EQ(GetMenuState(bar, 40001, MF_BYCOMMAND), static_cast<UINT>(MF_GRAYED));
    // For a pop-up the state carries the number of its items in the second byte: one item gives
    // 0x10 + 0x100 = 0x110.
    EXPECT_EQ(GetMenuState(bar, 2, MF_BYPOSITION), static_cast<UINT>(MF_POPUP | (1u << 8)));
    EXPECT_EQ(EnableMenuItem(bar, 40001, MF_BYCOMMAND | MF_ENABLED), static_cast<BOOL>(MF_GRAYED));
}

TEST_F(MenuTest, APopupIsEmptiedAndRefilledByPosition) {
    HMENU player = GetSubMenu(bar, 2);
    int removed = 0;
    while (RemoveMenu(player, 0, MF_BYPOSITION)) ++removed;  // until removal fails
    EXPECT_EQ(removed, 1);
    EXPECT_EQ(GetLastError(), ERROR_MENU_ITEM_NOT_FOUND);
    for (int i = 0; i < 3; ++i) {
        std::string t = "Player " + std::to_string(i + 1);
        EXPECT_TRUE(InsertMenuA(player, static_cast<UINT>(i), MF_BYPOSITION | MF_STRING, 1000 + i, t.c_str()));
    }
    EXPECT_TRUE(InsertMenuA(player, 16, MF_BYPOSITION | MF_STRING, 5000, "SpacePort 1"));  // past the end: appended
    // The ids before this call are 1000, 1001, 1002, 5000. Inserting by command puts 999 in front
    // of 1001, which gives the order expected below.
    EXPECT_TRUE(InsertMenuA(player, 1001, MF_BYCOMMAND | MF_STRING, 999, "All Players"));  // before id 1001
    std::vector<UINT> ids;
    for (int i = 0; i < GetMenuItemCount(player); ++i) ids.push_back(GetMenuItemID(player, i));
    EXPECT_EQ(ids, (std::vector<UINT>{1000, 999, 1001, 1002, 5000}));

    // RemoveMenu keeps a pop-up alive, DeleteMenu destroys it.
    HMENU file = GetSubMenu(bar, 0);
    EXPECT_TRUE(RemoveMenu(bar, 0, MF_BYPOSITION));
    EXPECT_EQ(GetMenuItemCount(file), 1);
    EXPECT_TRUE(DeleteMenu(bar, 1, MF_BYPOSITION));  // "Player", now at position 1
    EXPECT_EQ(GetMenuItemCount(player), -1);
    EXPECT_EQ(GetMenuItemCount(bar), 1);
    // Taken off the bar above, the pop-up no longer goes away with it, so the test destroys it
    // itself.
    EXPECT_TRUE(DestroyMenu(file));
}

TEST_F(MenuTest, ChoosingAnItemPreparesTheMenuThenPostsTheCommand) {
    size_t from = g_sent.size();
    EXPECT_TRUE(qel::window::chooseMenuItem(hwnd, 40002));
    EXPECT_EQ(messagesSince(from), (std::vector<UINT>{WM_INITMENU, WM_INITMENUPOPUP, WM_MENUSELECT}));
    // Index from + 1 is the WM_INITMENUPOPUP of the expected sequence; its wParam is the pop-up's
    // handle.
    EXPECT_EQ(g_sent[from + 1].wParam, reinterpret_cast<WPARAM>(GetSubMenu(bar, 1)));
    EXPECT_EQ(LOWORD(g_sent[from + 1].lParam), 1);  // the pop-up's position
    EXPECT_EQ(postedCommands(), std::vector<UINT>{40002});

    struct Case {
        const char* what;
        UINT id;
        bool greyFirst, greyWhilePreparing;
    };
    const Case cases[] = {
        {"no such item", 4711, false, false},
        {"greyed", 40001, true, false},
        {"greyed by the window while its pop-up opens", 40001, false, true},
    };
    for (const Case& c : cases) {
        // Sets the item's state afresh for each case, since the greyed case leaves 40001 grey and
        // the last one needs it enabled at the start.
        EnableMenuItem(bar, 40001, MF_BYCOMMAND | (c.greyFirst ? MF_GRAYED : MF_ENABLED));
        g_onMessage = [&](HWND, UINT m, WPARAM, LPARAM) {
            if (m == WM_INITMENUPOPUP && c.greyWhilePreparing) EnableMenuItem(bar, 40001, MF_BYCOMMAND | MF_GRAYED);
        };
        EXPECT_FALSE(qel::window::chooseMenuItem(hwnd, c.id)) << c.what;
        EXPECT_TRUE(postedCommands().empty()) << c.what;
        // The callback refers to this round's c and must not outlive it.
        g_onMessage = nullptr;
    }
}

TEST_F(MenuTest, TheStripTakesItsHeightFromTheClientArea) {
    RECT withMenu{}, without{};
    GetClientRect(hwnd, &withMenu);
    EXPECT_EQ(qel::window::menuStripHeight(hwnd), GetSystemMetrics(SM_CYMENU));
    // Drops the WM_SIZE from the window's creation, so the one found below can only come from
    // SetMenu.
    g_sent.clear();
    EXPECT_TRUE(SetMenu(hwnd, nullptr));
    GetClientRect(hwnd, &without);
    // The window is 300 high. With the menu the client area is 300 - 47 - 4 = 249 high, without it
    // 300 - 27 - 4 = 269, a difference of 20.
    EXPECT_EQ(without.bottom - withMenu.bottom, GetSystemMetrics(SM_CYMENU));
    EXPECT_EQ(qel::window::menuStripHeight(hwnd), 0);
    bool sized = false;
    for (const MSG& m : g_sent) sized = sized || m.message == WM_SIZE;
    EXPECT_TRUE(sized);
    EXPECT_TRUE(SetMenu(hwnd, bar));  // the detached bar still exists
    EXPECT_EQ(qel::window::menuStripHeight(hwnd), GetSystemMetrics(SM_CYMENU));
    // Destroying a menu that is still attached takes it off the window first, hence the null menu
    // and the missing strip afterwards.
    EXPECT_TRUE(DestroyMenu(bar));
    EXPECT_EQ(GetMenu(hwnd), nullptr);
    EXPECT_EQ(qel::window::menuStripHeight(hwnd), 0);
    EXPECT_FALSE(SetMenu(hwnd, bar));  // gone
    // LoadMenuA of a name the program has no resource for gives an empty menu.
    HMENU none = LoadMenuA(nullptr, "NOSUCHMENU");
    EXPECT_EQ(GetMenuItemCount(none), 0);
    EXPECT_EQ(GetMenuItemCount(LoadMenuA(nullptr, "GAMEMENU")), 3);
}

TEST_F(MenuTest, ASystemMenuItemArrivesAsSysCommand) {
    HMENU sys = GetSystemMenu(hwnd, FALSE);
    ASSERT_NE(sys, nullptr);
    // Asking again gives the same menu, so items added through one handle are seen through the
    // other.
    EXPECT_EQ(GetSystemMenu(hwnd, FALSE), sys);
    EXPECT_TRUE(AppendMenuA(sys, MF_SEPARATOR, 0, nullptr));
    EXPECT_TRUE(AppendMenuA(sys, MF_STRING, 4000, "Movie Scripter"));
    EXPECT_TRUE(qel::window::chooseSystemMenuItem(hwnd, 4000));
    EXPECT_EQ(postedCommands(), std::vector<UINT>{4000});
    EXPECT_FALSE(qel::window::chooseMenuItem(hwnd, 4000));  // not on the menu bar
    DestroyWindow(hwnd);
    EXPECT_EQ(GetMenuItemCount(sys), -1);  // gone with its window
}

}  // namespace
