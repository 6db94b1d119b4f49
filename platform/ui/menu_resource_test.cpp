// Menu resources: parsed with the dialogs, checked, and built into the
// window module's menus under their resource names.
#include "platform/ui/resource.h"
#include "platform/ui/ui.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Takes menus from resource script text to live handles and reads them back: addTemplates parses
// the text, LoadMenuA builds a menu by number or name, and the Win32 menu queries check texts, ids
// and state bits. The refusal test stops at addTemplates and compares its error text. SetUp shuts
// the window module down before it installs the menu resources, and TearDown clears the menu
// loader, so a test starts from that same state.
class MenuResources : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("QEL_HEADLESS", "1", 1);
        qel::window::shutdown();
        qel::ui::installMenuResources();
    }
    void TearDown() override {
        qel::window::shutdown();
        qel::window::setMenuLoader(nullptr);
    }
    // Texts come in menu order, and a separator counts as an item with an empty text.
    static std::vector<std::string> texts(HMENU m) {
        std::vector<std::string> out;
        for (const auto& it : qel::window::menuItems(m)) out.push_back(it.text);
        return out;
    }
};

TEST_F(MenuResources, TheGameWindowMenuIsBuiltIn) {
    EXPECT_EQ(qel::ui::builtinResourceErrors(), "");
    HMENU bar = LoadMenuA(nullptr, MAKEINTRESOURCEA(102));
    EXPECT_EQ(texts(bar), (std::vector<std::string>{"&File", "&Settings"}));
    EXPECT_EQ(GetMenuItemID(GetSubMenu(bar, 0), 0), 40001u);
    EXPECT_EQ(GetMenuItemID(GetSubMenu(bar, 1), 0), 40002u);
    char text[16];
    // The search by command starts at the bar yet must find 40001 inside the File popup.
    GetMenuStringA(bar, 40001, text, sizeof text, MF_BYCOMMAND);
    EXPECT_STREQ(text, "E&xit");
}

TEST_F(MenuResources, NestedPopupsSeparatorsAndOptions) {
    // Mixes BEGIN/END with braces, and options parted by commas with options parted by spaces,
    // since the parser must take both.
    const char* text =
        "TESTMENU MENU\n"
        "BEGIN\n"
        "  POPUP \"&View\"\n"
        "  BEGIN\n"
        "    MENUITEM \"Grid\", 3001, CHECKED\n"
        "    MENUITEM SEPARATOR\n"
        "    MENUITEM \"Fog\", 3002, GRAYED CHECKED\n"
        "    POPUP \"Zoom\", GRAYED\n"
        "    {\n"
        "      MENUITEM \"Near\", 3003, INACTIVE, MENUBREAK\n"
        "    }\n"
        "  END\n"
        "  MENUITEM \"&Test\", 333\n"
        "END\n"
        "SMALL DIALOGEX 0, 0, 50, 30\n"
        "BEGIN\n"
        "  DEFPUSHBUTTON \"OK\", IDOK, 5, 5, 40, 14\n"
        "END\n";
    std::string error;
    ASSERT_TRUE(qel::ui::addTemplates(text, "test.rc", &error)) << error;
    EXPECT_NE(qel::ui::findTemplate("SMALL"), nullptr);  // a dialog beside the menu
    HMENU bar = LoadMenuA(nullptr, "testmenu");          // names ignore case
    ASSERT_EQ(GetMenuItemCount(bar), 2);
    HMENU view = GetSubMenu(bar, 0);
    EXPECT_EQ(texts(view), (std::vector<std::string>{"Grid", "", "Fog", "Zoom"}));
    EXPECT_EQ(GetMenuState(view, 3001, MF_BYCOMMAND), static_cast<UINT>(MF_CHECKED));
    EXPECT_EQ(GetMenuState(view, 1, MF_BYPOSITION), static_cast<UINT>(MF_SEPARATOR));
    EXPECT_EQ(GetMenuState(view, 3002, MF_BYCOMMAND), static_cast<UINT>(MF_CHECKED | MF_GRAYED));
    // For a popup the state carries its item count above the low byte: Zoom holds only Near, hence
    // 1 << 8.
    EXPECT_EQ(GetMenuState(view, 3, MF_BYPOSITION), static_cast<UINT>(MF_POPUP | MF_GRAYED | (1u << 8)));
    // Near lies two popups below the bar. INACTIVE shows as MF_DISABLED, while MENUBREAK leaves no
    // bit in the expected state.
    EXPECT_EQ(GetMenuState(bar, 3003, MF_BYCOMMAND), static_cast<UINT>(MF_DISABLED));
    EXPECT_EQ(GetMenuItemID(bar, 1), 333u);
}

TEST_F(MenuResources, BrokenMenusAreRefusedWithTheirLine) {
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"M MENU\nBEGIN\n  MENUITEM \"x\", 1\n", "test.rc:4: END missing"},
        {"M MENU\nBEGIN\n  MENUITEM \"x\"\nEND\n", "test.rc:4: ',' expected"},
        {"M MENU\nBEGIN\n  PUSHBUTTON \"x\", 1\nEND\n", "test.rc:3: POPUP or MENUITEM expected"},
        {"M MENU\n  MENUITEM \"x\", 1\n", "test.rc:2: BEGIN expected"},
        {"M MENU\nBEGIN\nEND\nm MENU\nBEGIN\nEND\n", "test.rc: menu m defined twice"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(qel::ui::addTemplates(c.text, "test.rc", &error)) << c.text;
        // rfind from position 0 tests for a prefix, so the error may go on after the message.
        EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
    }
    // In the last case the first M is well formed, yet it must go with the rest.
    EXPECT_EQ(qel::ui::findMenuTemplate("M"), nullptr);  // nothing of a refused text is kept
}

}  // namespace
