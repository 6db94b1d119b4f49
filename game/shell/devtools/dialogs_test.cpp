/*
 * Exercises the dialog functions on real resource templates opened over a small game window. The
 * fixture builds that window and installs host answers that each test can change, such as the
 * windowed flag and the tooltip switch. A TestDriver reacts when a named template opens, which is
 * what lets a modal dialog be clicked shut while the opener is still waiting for it. The tests
 * then compare return values, cursor count, control texts and window lifetimes.
 */
#include "game/shell/devtools/dialogs.h"

#include "game/shell/testing/dialog_test_support.h"
#include "platform/ui/driver.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class ShellDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        game = dlgtest::makeGameWindow(800, 600);
        // Every test starts with the tooltip setting off, so a test that wants tooltips has to
        // turn it on itself.
        dlgtest::host().vSetToolTips(0);
    }
    void TearDown() override {
        // Tooltips are freed while the window layer still exists. A test that stops early at a
        // failed ASSERT would otherwise leave a tooltip window behind for the shutdown.
        Dlg_vFreeToolTips();
        qel::window::shutdown();
    }
    HWND game = nullptr;
};

INT_PTR CALLBACK_PlainProc(HWND d, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_INITDIALOG) {
        // A nonzero initial parameter is kept in the dialog's user slot, where a test can read it
        // back after the opener has returned.
        if (lp) SetWindowLongPtrA(d, DWLP_USER, lp);
        return TRUE;
    }
    if (msg == WM_COMMAND && LOWORD(wp) == IDOK) {
        // 0x1FF does not fit in a byte, so the result shows the cut: 0x1FF & 0xFF is 0xFF, or 255.
        Dlg_vCloseDialog(d, 0x1FF);
        return TRUE;
    }
    return FALSE;
}

TEST_F(ShellDialogs, OpenersFollowTheWindowedRule) {
    qel::ui::TestDriver driver;
    driver.on("QELTEST_TIPS", [](qel::ui::Dlg& d) { d.click(IDOK); });
    // Taken before the first opening; each later comparison with it proves that showing and hiding
    // the cursor balance out.
    int cursor = qel::window::cursorDisplayCount();
    // In a window a modal dialog runs; Dlg_vCloseDialog ends it with the low byte.
    EXPECT_EQ(Dlg_iOpenDialog("QELTEST_TIPS", CALLBACK_PlainProc, 0), 0xFF);
    EXPECT_EQ(Dlg_iModalNesting(), 0);
    EXPECT_EQ(qel::window::cursorDisplayCount(), cursor);  // shown, then hidden again

    // Full screen: a modal dialog opens nothing and gives 0; a modeless one gives 1.
    dlgtest::host().windowed = false;
    EXPECT_EQ(Dlg_iOpenDialog("QELTEST_TIPS", CALLBACK_PlainProc, 0), 0);
    EXPECT_EQ(Dlg_iOpenDialog("QELTEST_TIPS", CALLBACK_PlainProc, 1), 1);
    EXPECT_TRUE(qel::ui::openDialogs().empty());
    EXPECT_EQ(qel::window::cursorDisplayCount(), cursor);
    // Still 1, from the first windowed run: neither full-screen call created a dialog.
    EXPECT_EQ(driver.opened("QELTEST_TIPS"), 1);

    // The parameter form skips the full-screen test and hands the parameter on.
    driver.on("QELTEST_TIPS", [](qel::ui::Dlg&) {});
    // The host is still in full screen here. A return of 1 alone would not prove that anything
    // opened, so the dialog is looked up as well.
    EXPECT_EQ(Dlg_iOpenDialogParam("QELTEST_TIPS", CALLBACK_PlainProc, 1, 77), 1);
    auto open = driver.find("QELTEST_TIPS");
    ASSERT_TRUE(open.has_value());
    EXPECT_EQ(GetWindowLongPtrA(open->hwnd(), DWLP_USER), 77);
    EXPECT_TRUE(driver.failures().empty());
}

TEST_F(ShellDialogs, ModelessDialogClosedDuringAModalOneIsDestroyed) {
    qel::ui::TestDriver driver;
    ASSERT_EQ(Dlg_iOpenDialog("QELTEST_TIPS", CALLBACK_PlainProc, 1), 1);
    HWND modeless = driver.find("QELTEST_TIPS")->hwnd();
    // The modeless dialog is closed from inside the modal one, when a modal dialog is open but is
    // not the one being closed. It must be gone at once, and the modal one must still return its
    // own result, 3.
    driver.on("QELTEST_FORM", [modeless](qel::ui::Dlg& d) {
        Dlg_vCloseDialog(modeless, 1);
        EXPECT_FALSE(IsWindow(modeless));
        Dlg_vCloseDialog(d.hwnd(), 3);
    });
    EXPECT_EQ(Dlg_iOpenDialog("QELTEST_FORM", CALLBACK_PlainProc, 0), 3);
    EXPECT_TRUE(driver.failures().empty());
}

TEST_F(ShellDialogs, ScrollValuesAreClampedIntoEditAndBar) {
    HWND d = CreateDialogParamA(nullptr, "QELTEST_TIPS", game, CALLBACK_PlainProc, 0);
    ASSERT_NE(d, nullptr);
    HWND bar = GetDlgItem(d, 501), edit = GetDlgItem(d, 500);
    // The bar's own range is wider than every expected value, so a position read back reflects the
    // clamping of the function under test and not that of the control.
    SetScrollRange(bar, SB_CTL, -100, 100, FALSE);
    struct Case {
        int value, step, minimum, maximum, expect;
        const char* text;
    } cases[] = {
        {12, 0, 0, 10, 10, "10"}, {-3, 0, 0, 10, 0, "0"}, {5, 0, 8, 4, 4, "4"},  // minimum above maximum
        {5, 3, 0, 10, 8, "8"},    {9, 3, 0, 10, 10, "10"},
    };
    for (const Case& c : cases) {
        // Step 0 tests the clamp alone. With a step, 9 + 3 = 12 is cut to 10, while 5 + 3 = 8
        // passes unchanged; edit text, bar position and return value must agree.
        int r = Dlg_iStepScrollValue(bar, c.value, c.step, c.minimum, c.maximum, edit);
        EXPECT_EQ(r, c.expect);
        EXPECT_EQ(qel::ui::Dlg(d).text(500), c.text);
        EXPECT_EQ(GetScrollPos(bar, SB_CTL), c.expect);
    }
    // 0.5 + 0.75 = 1.25 is cut to the maximum 1.0, and "%f" writes it with six decimals.
    EXPECT_FLOAT_EQ(Dlg_fStepFloatValue(0.5f, 0.75f, 0.0f, 1.0f, edit), 1.0f);
    EXPECT_EQ(qel::ui::Dlg(d).text(500), "1.000000");
}

TEST_F(ShellDialogs, TreeItemsRadioIdsAndCullModes) {
    HWND d = CreateDialogParamA(nullptr, "QELTEST_TIPS", game, CALLBACK_PlainProc, 0);
    HWND tree = GetDlgItem(d, 502);
    HTREEITEM root = Dlg_hInsertTreeItem(tree, "Root", 0, nullptr);
    HTREEITEM a = Dlg_hInsertTreeItem(tree, "A", 5, root);
    HTREEITEM b = Dlg_hInsertTreeItem(tree, "B", 6, root);
    HTREEITEM other = Dlg_hInsertTreeItem(tree, "Other", 0, root);  // parameter 0: a root item
    EXPECT_EQ(reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(root))), a);
    EXPECT_EQ(reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(a))), b);
    // Although Root was passed as its parent, the item with parameter 0 is found beside Root and
    // not below it.
    EXPECT_EQ(reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(root))), other);

    struct Case {
        // The mapping is not a round trip for every input: 0 and 7 both select button 402, which
        // reads back as 1.
        int type, id, back;
    } cases[] = {{2, 400, 2}, {3, 401, 3}, {1, 402, 1}, {0, 402, 1}, {7, 402, 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(Dlg_iRadioIdFromType(c.type), c.id);
        EXPECT_EQ(Dlg_iTypeFromRadioId(c.id), c.back);
    }
}

const char* g_tipFor502 = "The tree of parts";
INT_PTR CALLBACK_TipsProc(HWND d, UINT msg, WPARAM wp, LPARAM lp) {
    // The message is tested first because lParam points to an NMHDR only for WM_NOTIFY.
    if (msg == WM_NOTIFY && reinterpret_cast<NMHDR*>(lp)->code == TTN_GETDISPINFOA) {
        NMTTDISPINFOA* di = reinterpret_cast<NMTTDISPINFOA*>(lp);
        // The tools are registered by window handle, so idFrom carries the control's HWND and the
        // id has to be fetched from it. Text is then supplied both ways the structure allows: a
        // pointer to a string that outlives the message for 502, and the structure's own buffer
        // for the others.
        HWND control = reinterpret_cast<HWND>(di->hdr.idFrom);
        int id = GetDlgCtrlID(control);
        if (id == 502)
            di->lpszText = const_cast<char*>(g_tipFor502);
        else
            std::snprintf(di->szText, sizeof di->szText, "Control %d", id);
        return TRUE;
    }
    return CALLBACK_PlainProc(d, msg, wp, lp);
}

TEST_F(ShellDialogs, ToolTipsShowTheTextsTheDialogSupplies) {
    HWND d = CreateDialogParamA(nullptr, "QELTEST_TIPS", game, CALLBACK_TipsProc, 0);
    Dlg_vSetToolTipDialog(d, nullptr);

    // An NT-family system without "enable_2000_tooltips": nothing, and success.
    EXPECT_EQ(Dlg_bInitToolTips(), 1);
    EXPECT_EQ(Dlg_hToolTipWindow(), nullptr);
    EXPECT_EQ(qel::ui::Dlg(d).tooltip(500), "");
    // There was nothing to free, which gives 0; the call at the end of the test frees a real
    // tooltip window and gives 1.
    EXPECT_EQ(Dlg_vFreeToolTips(), 0);

    // Only the setting changes here. The dialog registered at the start is still the one used,
    // even after the free call.
    dlgtest::host().vSetToolTips(1);
    ASSERT_EQ(Dlg_bInitToolTips(), 1);
    HWND tip = Dlg_hToolTipWindow();
    ASSERT_NE(tip, nullptr);
    char title[64];
    GetWindowTextA(tip, title, sizeof title);
    EXPECT_STREQ(title, "QEL Tool Tips");
    // Every child but the static label is a tool.
    EXPECT_EQ(SendMessageA(tip, TTM_GETTOOLCOUNT, 0, 0), 7);
    qel::ui::Dlg dlg(d);
    EXPECT_EQ(dlg.tooltip(500), "Control 500");
    EXPECT_EQ(dlg.tooltip(502), "The tree of parts");
    EXPECT_EQ(dlg.tooltip(IDOK), "Control 1");
    EXPECT_EQ(qel::ui::tooltipTextFor(GetDlgItem(d, -1)), "");  // the label has none

    EXPECT_EQ(Dlg_vFreeToolTips(), 1);
    EXPECT_FALSE(IsWindow(tip));
    EXPECT_EQ(dlg.tooltip(500), "");
}

}  // namespace
