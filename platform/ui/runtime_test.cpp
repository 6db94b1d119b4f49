/*
 * Exercises a Win32-style dialog runtime from the outside: tests open dialogs from named
 * templates, change controls by message or act as the user, then compare what the dialog procedure
 * was told. Messages of interest travel from a control to a shared recording procedure, which
 * appends them to one global list and may pass them to a per test hook. The fixture resets list,
 * hook and windows around its tests, so recorded traffic must be cleared after setup and before
 * the action that counts. Modal dialogs block their caller, so those tests register a script with
 * a test driver before opening the dialog.
 */
#include "platform/ui/test_support.h"
#include "platform/ui/driver.h"
#include "platform/ui/internal.h"
#include "platform/ui/resource.h"
#include "platform/ui/ui.h"

#include "platform/time/time.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// What the dialog procedure under test heard.
struct Heard {
    UINT msg;
    int id;
    int code;  // WM_COMMAND notification, WM_NOTIFY code, scroll code
};

// Global because a dialog procedure is a plain function with no access to the fixture. Order of
// arrival is kept, and some tests index into it to check which notification came first.
std::vector<Heard> g_heard;
std::function<INT_PTR(HWND, UINT, WPARAM, LPARAM)> g_extra;  // per test additions

// Records first and consults the hook afterwards, so a hook can change the answer but can't hide a
// message from the record. Messages outside the four cases are not recorded, though the hook still
// sees them.
INT_PTR CALLBACK_RecordingProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_COMMAND:
            g_heard.push_back({msg, LOWORD(wp), HIWORD(wp)});
            break;
        case WM_NOTIFY: {
            const NMHDR* h = reinterpret_cast<const NMHDR*>(lp);
            // Notification codes are unsigned values counted down from zero: NM_RCLICK is 0U-5,
            // which becomes -5 as an int. Comparisons elsewhere cast their constant to int in the
            // same way, or the two sides would differ in sign.
            g_heard.push_back({msg, static_cast<int>(h->idFrom), static_cast<int>(h->code)});
            break;
        }
        case WM_HSCROLL:
        case WM_VSCROLL:
            // Scroll messages carry the control's handle in lp and no id, so the id is looked up.
            // LOWORD(wp) is the scroll code; the high word, which may hold a position, is dropped.
            g_heard.push_back({msg, GetDlgCtrlID(reinterpret_cast<HWND>(lp)), LOWORD(wp)});
            break;
        default:
            break;
    }
    // Once a hook is set its result replaces the default below, so a hook that is active during
    // WM_INITDIALOG must itself return TRUE if it wants the default focus.
    if (g_extra) return g_extra(hwnd, msg, wp, lp);
    return msg == WM_INITDIALOG ? TRUE : FALSE;
}

// Gives a test a fresh game window to own its dialogs and an empty record. Tests may leave dialogs
// open: TearDown shuts the window system down and then checks that no window record survived.
class DialogRuntime : public ::testing::Test {
protected:
    void SetUp() override {
        // Drops windows an earlier test may have left before the new game window is made; the
        // other way round would take the new window down too.
        qel::window::shutdown();
        game = qel::ui::testsupport::makeGameWindow();
        ASSERT_NE(game, nullptr);
        g_heard.clear();
        g_extra = nullptr;
    }
    void TearDown() override {
        // Hooks often capture a test's locals by reference, and those are gone by now. The hook
        // must be cleared before shutdown, because messages sent while windows are destroyed could
        // still call it.
        g_extra = nullptr;
        qel::window::shutdown();
        // Every record went with its window.
        EXPECT_TRUE(qel::ui::detail::allWindows().empty());
    }
    // Opens a modeless dialog owned by the game window and forgets whatever its creation sent, so
    // a test starts counting from nothing. The check is an EXPECT because a gtest ASSERT can't be
    // used in a function that returns a value.
    HWND open(const char* name) {
        HWND d = CreateDialogParamA(nullptr, name, game, CALLBACK_RecordingProc, 0);
        EXPECT_NE(d, nullptr) << name;
        g_heard.clear();
        return d;
    }
    // Looks for an exact match of message, id and code anywhere in the record. It says nothing
    // about order or number; tests that care about those read g_heard directly.
    bool heard(UINT msg, int id, int code) const {
        for (const Heard& h : g_heard)
            if (h.msg == msg && h.id == id && h.code == code) return true;
        return false;
    }
    HWND game = nullptr;
};

TEST(DialogResources, BuiltInTemplatesLoadAndCheck) {
    EXPECT_EQ(qel::ui::builtinResourceErrors(), "");
    const qel::ui::DialogTemplate* t = qel::ui::findTemplate("profile");
    ASSERT_NE(t, nullptr);
    bool list = false, on = false;
    // A flag turns true only if the id exists and its control has the wanted class, so a missing
    // control fails just like one of the wrong kind.
    for (const auto& c : t->controls) {
        if (c.id == 1001) list = c.className == "SysListView32";
        if (c.id == 1002) on = c.className == "BUTTON" && c.text == "ON";
    }
    EXPECT_TRUE(list);
    EXPECT_TRUE(on);
}

TEST(DialogResources, FaultyTextsAreRefusedWithTheirPlace) {
    // Each text holds one fault, and the expected string is only a part of the message. In the
    // second, a button at x 45 with width 10 ends at 55 in a dialog 50 wide. Where the expected
    // text starts with "t:2:", the source name given to addTemplates and the line of the fault are
    // checked as well. The last case shows that template names differing only in case count as the
    // same name.
    struct Case {
        const char* text;
        const char* expect;
    } cases[] = {
        {"A DIALOGEX 0,0,50,50\nBEGIN\n PUSHBUTTON \"x\", 5, 1,1,10,10\n PUSHBUTTON \"y\", 5, 1,20,10,10\nEND",
         "id used twice"},
        {"A DIALOGEX 0,0,50,50\nBEGIN\n PUSHBUTTON \"x\", 5, 45,1,10,10\nEND", "outside the dialog"},
        {"A DIALOGEX 0,0,50,50\nSTYLE WS_POPUP | WS_NOSUCH\nBEGIN\nEND", "t:2: unknown name 'WS_NOSUCH'"},
        {"A DIALOGEX 0,0,50,50\nBEGIN\n CONTROL \"\", 3, \"NoSuchClass\", 0, 1,1,5,5\nEND", "unknown control class"},
        {"A DIALOGEX 0,0,50,50\nCAPTION \"open\nBEGIN\nEND", "t:2: unterminated string"},
        {"A DIALOGEX 0,0,50,50\nBEGIN\n PUSHBUTTON \"x\", 5, 1,1,10,10\n", "END missing"},
        {"A DIALOGEX 0,0,50,50\nBEGIN\nEND\na dialogex 0,0,50,50\nBEGIN\nEND", "defined twice"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(qel::ui::addTemplates(c.text, "t", &error)) << c.text;
        EXPECT_NE(error.find(c.expect), std::string::npos) << error;
    }
    // Two ids of -1 are fine.
    std::string error;
    EXPECT_TRUE(qel::ui::addTemplates(
        "B DIALOGEX 0,0,60,40\nBEGIN\n LTEXT \"a\", -1, 1,1,10,8\n LTEXT \"b\", IDC_STATIC, 1,10,10,8\nEND", "t", &error))
        << error;
}

TEST(DialogResources, AutomaticLayoutKeepsEveryControlInsideAndPairsLabels) {
    const qel::ui::DialogTemplate* t = qel::ui::findTemplate("QELTEST_FORM");
    ASSERT_NE(t, nullptr);
    std::string error;
    EXPECT_TRUE(qel::ui::checkTemplate(*t, &error)) << error;
    const auto& c = t->controls;
    // An ASSERT, since the lines below index up to c[7] and would read past the end of a shorter
    // list.
    ASSERT_EQ(c.size(), 8u);
    EXPECT_EQ(c[1].id, 300);
    EXPECT_LT(c[0].x + c[0].cx, c[1].x);  // label left of its field
    // Label and field may differ a little in their top edge, by up to 4 units, and still count as
    // one row.
    EXPECT_LE(std::abs(c[0].y - c[1].y), 4);
    EXPECT_GT(c[2].y, c[1].y);  // next row
    EXPECT_EQ(c[6].y, c[7].y);  // buttons in one row at the bottom right
    EXPECT_LT(c[6].x, c[7].x);
    // The buttons may touch the control above but not overlap it: if that one starts at 20 and is
    // 10 high, 30 passes and 29 fails.
    EXPECT_GT(c[6].y, c[5].y + c[5].cy - 1);
}

// Which programmatic changes notify the dialog procedure.
TEST_F(DialogRuntime, ProgrammaticChangesNotifyAsTheSystemDoes) {
    // One row per programmatic change: act performs it on a new dialog, and expected tells whether
    // the given notification must be heard or must be absent. The silent rows matter as much as
    // the others, because dialog code that sets a control from its own handler would be called
    // again if they notified.
    struct Case {
        const char* what;
        std::function<void(HWND)> act;
        UINT msg;
        int id;
        int code;
        bool expected;
    } cases[] = {
        {"SetDlgItemText on an edit sends EN_CHANGE", [](HWND d) { SetDlgItemTextA(d, 100, "12"); }, WM_COMMAND, 100,
         EN_CHANGE, true},
        {"SetDlgItemInt on an edit sends EN_CHANGE", [](HWND d) { SetDlgItemInt(d, 100, 7, TRUE); }, WM_COMMAND, 100,
         EN_CHANGE, true},
        {"EM_REPLACESEL sends EN_CHANGE",
         [](HWND d) { SendDlgItemMessageA(d, 100, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>("x")); }, WM_COMMAND, 100,
         EN_CHANGE, true},
        {"LB_SETCURSEL sends no LBN_SELCHANGE",
         [](HWND d) {
             // The entry has to exist first; selecting in an empty list would fail, and the
             // silence would prove nothing. The combo box case below does the same.
             SendDlgItemMessageA(d, 106, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("a"));
             SendDlgItemMessageA(d, 106, LB_SETCURSEL, 0, 0);
         },
         WM_COMMAND, 106, LBN_SELCHANGE, false},
        {"CB_SETCURSEL sends no CBN_SELCHANGE",
         [](HWND d) {
             SendDlgItemMessageA(d, 107, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("a"));
             SendDlgItemMessageA(d, 107, CB_SETCURSEL, 0, 0);
         },
         WM_COMMAND, 107, CBN_SELCHANGE, false},
        {"BM_SETCHECK sends no BN_CLICKED", [](HWND d) { CheckDlgButton(d, 102, BST_CHECKED); }, WM_COMMAND, 102,
         BN_CLICKED, false},
        {"CheckRadioButton sends no BN_CLICKED", [](HWND d) { CheckRadioButton(d, 103, 105, 104); }, WM_COMMAND, 104,
         BN_CLICKED, false},
        {"SetScrollPos sends no WM_HSCROLL",
         [](HWND d) {
             SetScrollRange(GetDlgItem(d, 108), SB_CTL, 0, 50, TRUE);
             SetScrollPos(GetDlgItem(d, 108), SB_CTL, 20, TRUE);
         },
         WM_HSCROLL, 108, SB_THUMBPOSITION, false},
        {"TCM_SETCURSEL sends no TCN_SELCHANGE",
         [](HWND d) {
             // Two tabs are inserted so that selecting index 1 picks a tab other than the first.
             TCITEMA ti{};
             ti.mask = TCIF_TEXT;
             ti.pszText = const_cast<char*>("a");
             SendDlgItemMessageA(d, 110, TCM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&ti));
             SendDlgItemMessageA(d, 110, TCM_INSERTITEMA, 1, reinterpret_cast<LPARAM>(&ti));
             SendDlgItemMessageA(d, 110, TCM_SETCURSEL, 1, 0);
         },
         WM_NOTIFY, 110, static_cast<int>(TCN_SELCHANGE), false},
        {"TVM_SELECTITEM sends TVN_SELCHANGED",
         [](HWND d) {
             TVINSERTSTRUCTA is{};
             is.hParent = TVI_ROOT;
             is.hInsertAfter = TVI_LAST;
             is.item.mask = TVIF_TEXT;
             is.item.pszText = const_cast<char*>("root");
             // The message returns the handle of the new item, which the selection below needs as
             // its lParam.
             LRESULT item = SendDlgItemMessageA(d, 109, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&is));
             SendDlgItemMessageA(d, 109, TVM_SELECTITEM, TVGN_CARET, item);
         },
         WM_NOTIFY, 109, static_cast<int>(TVN_SELCHANGEDA), true},
        {"Rich edit WM_SETTEXT without ENM_CHANGE is silent",
         [](HWND d) { SetDlgItemTextA(d, 111, "text"); }, WM_COMMAND, 111, EN_CHANGE, false},
        {"Rich edit WM_SETTEXT with ENM_CHANGE sends EN_CHANGE",
         [](HWND d) {
             // A rich edit reports only what its event mask asks for, unlike a plain edit, which
             // sends EN_CHANGE unasked. The mask must therefore be set before the text.
             SendDlgItemMessageA(d, 111, EM_SETEVENTMASK, 0, ENM_CHANGE);
             SetDlgItemTextA(d, 111, "text");
         },
         WM_COMMAND, 111, EN_CHANGE, true},
        {"UDM_SETPOS writes the buddy, whose EN_CHANGE follows",
         [](HWND d) {
             // The range comes first so that 42 lies inside 0 to 100. The expected id is 100, the
             // edit, and not 101, the up-down control that received the message.
             SendDlgItemMessageA(d, 101, UDM_SETRANGE32, 0, 100);
             SendDlgItemMessageA(d, 101, UDM_SETPOS32, 0, 42);
         },
         WM_COMMAND, 100, EN_CHANGE, true},
    };
    for (const Case& c : cases) {
        // A new dialog for each case keeps state such as the rich edit's event mask or added list
        // entries from reaching the next one.
        HWND d = open("QELTEST_CONTROLS");
        c.act(d);
        EXPECT_EQ(heard(c.msg, c.id, c.code), c.expected) << c.what;
        DestroyWindow(d);
    }
}

TEST_F(DialogRuntime, ListViewStateChangeNotifiesOncePerChangedRow) {
    HWND d = open("QELTEST_FORM");
    HWND lv = GetDlgItem(d, 303);
    LVCOLUMNA col{};
    col.mask = LVCF_TEXT | LVCF_WIDTH;
    col.pszText = const_cast<char*>("Name");
    col.cx = 50;
    SendMessageA(lv, LVM_INSERTCOLUMNA, 0, reinterpret_cast<LPARAM>(&col));
    for (int i = 0; i < 3; ++i) {
        LVITEMA it{};
        it.mask = LVIF_TEXT | LVIF_PARAM;
        it.iItem = i;
        it.pszText = const_cast<char*>("row");
        it.lParam = 100 + i;
        SendMessageA(lv, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&it));
    }
    // Inserting rows can notify as well, so the record starts over here and only the state changes
    // are counted.
    g_heard.clear();
    LVITEMA st{};
    st.state = LVIS_SELECTED;
    // Only bits in stateMask are touched; with a zero mask the call would change nothing, whatever
    // state holds. The row index goes in wParam, here row 1.
    st.stateMask = LVIS_SELECTED;
    SendMessageA(lv, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&st));
    SendMessageA(lv, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&st));  // no change: silent
    int changed = 0;
    for (const Heard& h : g_heard) changed += h.code == static_cast<int>(LVN_ITEMCHANGED);
    EXPECT_EQ(changed, 1);
    // Starting at -1 makes the search begin with row 0, so the answer 1 also shows that row 0 is
    // not selected.
    EXPECT_EQ(SendMessageA(lv, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 1);
    EXPECT_EQ(SendMessageA(lv, LVM_GETSELECTEDCOUNT, 0, 0), 1);

    // A right click on a cell names its row and column.
    int row = -1, column = -1;
    // The message is tested before lp is read as a header, since lp means something else in other
    // messages. The wider cast inside is valid because NMITEMACTIVATE begins with an NMHDR.
    g_extra = [&](HWND, UINT msg, WPARAM, LPARAM lp) -> INT_PTR {
        if (msg == WM_NOTIFY && reinterpret_cast<const NMHDR*>(lp)->code == NM_RCLICK) {
            const NMITEMACTIVATE* nm = reinterpret_cast<const NMITEMACTIVATE*>(lp);
            row = nm->iItem;
            column = nm->iSubItem;
        }
        return FALSE;
    };
    qel::ui::TestDriver driver;
    EXPECT_TRUE(qel::ui::Dlg(d).rclick(303, 2, 0));
    EXPECT_EQ(row, 2);
    EXPECT_EQ(column, 0);
}

TEST_F(DialogRuntime, ModelessDialogsTakeTheirKeysFromTheMainLoop) {
    HWND d = open("QELTEST_FORM");
    ShowWindow(d, SW_SHOW);
    HWND edit = GetDlgItem(d, 300);
    // Built by hand in place of a message taken from the queue. A true result means that the
    // dialog consumed the key, so a main loop must not dispatch it again; the second message,
    // addressed to the game window, has to be left to the loop.
    MSG enter{edit, WM_KEYDOWN, VK_RETURN, 0, 0, POINT{0, 0}};
    EXPECT_TRUE(qel::ui::isModelessDialogMessage(&enter));
    EXPECT_TRUE(heard(WM_COMMAND, IDOK, BN_CLICKED));
    MSG forGame{game, WM_KEYDOWN, VK_RETURN, 0, 0, POINT{0, 0}};
    EXPECT_FALSE(qel::ui::isModelessDialogMessage(&forGame));
}

// What a user's action sends.
TEST_F(DialogRuntime, UserActionsNotifyLikeTheUser) {
    qel::ui::TestDriver driver;
    HWND d = open("QELTEST_CONTROLS");
    qel::ui::Dlg dlg(d);

    EXPECT_TRUE(dlg.click(102));
    EXPECT_TRUE(heard(WM_COMMAND, 102, BN_CLICKED));
    EXPECT_TRUE(dlg.checked(102));

    // 105 goes first so that the click on 104 has something to clear; clicking 104 alone couldn't
    // show that the group is exclusive.
    EXPECT_TRUE(dlg.click(105));
    EXPECT_TRUE(dlg.click(104));
    EXPECT_TRUE(dlg.checked(104));
    EXPECT_FALSE(dlg.checked(105));  // one automatic radio button of the group

    // Added as "b" then "a" on purpose: "a" is found at index 1, which shows that selection goes
    // by text and that this list keeps insertion order.
    SendDlgItemMessageA(d, 106, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("b"));
    SendDlgItemMessageA(d, 106, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("a"));
    g_heard.clear();
    EXPECT_TRUE(dlg.select(106, "a"));
    EXPECT_TRUE(heard(WM_COMMAND, 106, LBN_SELCHANGE));
    EXPECT_EQ(SendDlgItemMessageA(d, 106, LB_GETCURSEL, 0, 0), 1);

    SendDlgItemMessageA(d, 107, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("first"));
    SendDlgItemMessageA(d, 107, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("second"));
    g_heard.clear();
    EXPECT_TRUE(dlg.select(107, "second"));
    // Selecting as a user opens the list first, so CBN_DROPDOWN has to lead. The size is asserted
    // because an empty record can't be indexed.
    ASSERT_GE(g_heard.size(), 2u);
    EXPECT_EQ(g_heard[0].code, CBN_DROPDOWN);
    EXPECT_TRUE(heard(WM_COMMAND, 107, CBN_SELCHANGE));
    EXPECT_EQ(dlg.text(107), "second");

    // A scroll bar does not move itself; its owner answers with SetScrollPos.
    SetScrollRange(GetDlgItem(d, 108), SB_CTL, 0, 10, TRUE);
    g_heard.clear();
    EXPECT_TRUE(dlg.scroll(108, SB_LINERIGHT));
    EXPECT_TRUE(heard(WM_HSCROLL, 108, SB_LINERIGHT));
    EXPECT_EQ(GetScrollPos(GetDlgItem(d, 108), SB_CTL), 0);

    // The position starts one below the top: the first step goes from 4 to 5, the second would
    // reach 6 and is held at 5. The buddy edit, id 100, shows the result.
    SendDlgItemMessageA(d, 101, UDM_SETRANGE32, 0, 5);
    SendDlgItemMessageA(d, 101, UDM_SETPOS32, 0, 4);
    g_heard.clear();
    EXPECT_TRUE(dlg.step(101, +1));
    EXPECT_TRUE(dlg.step(101, +1));  // clamped at the top
    EXPECT_TRUE(heard(WM_NOTIFY, 101, static_cast<int>(UDN_DELTAPOS)));
    EXPECT_TRUE(heard(WM_VSCROLL, 101, SB_THUMBPOSITION));
    EXPECT_EQ(dlg.text(100), "5");

    TCITEMA ti{};
    ti.mask = TCIF_TEXT;
    ti.pszText = const_cast<char*>("Players");
    SendDlgItemMessageA(d, 110, TCM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&ti));
    ti.pszText = const_cast<char*>("Actions");
    SendDlgItemMessageA(d, 110, TCM_INSERTITEMA, 1, reinterpret_cast<LPARAM>(&ti));
    g_heard.clear();
    EXPECT_TRUE(dlg.select(110, "Actions"));
    // Exactly two notifications, in this order: TCN_SELCHANGING comes while the old tab is still
    // current, TCN_SELCHANGE after the switch.
    ASSERT_EQ(g_heard.size(), 2u);
    EXPECT_EQ(g_heard[0].code, static_cast<int>(TCN_SELCHANGING));
    EXPECT_EQ(g_heard[1].code, static_cast<int>(TCN_SELCHANGE));

    // The field still holds "5" from the steps above. Reading 17 and not 517 shows that typing
    // replaces the old text.
    EXPECT_TRUE(dlg.type(100, "17"));
    EXPECT_TRUE(heard(WM_COMMAND, 100, EN_CHANGE));
    BOOL ok = FALSE;
    EXPECT_EQ(GetDlgItemInt(d, 100, &ok, TRUE), 17u);
    EXPECT_TRUE(ok);

    EnableWindow(GetDlgItem(d, 102), FALSE);
    EXPECT_FALSE(dlg.click(102));  // a disabled control takes no click: the script fails
    ASSERT_EQ(driver.failures().size(), 1u);
    // The refused click was wanted, so its entry is removed once it has been counted.
    driver.clearFailures();
}

TEST_F(DialogRuntime, RichEditLinksAndParagraphPositions) {
    qel::ui::TestDriver driver;
    HWND d = open("QELTEST_CONTROLS");
    HWND re = GetDlgItem(d, 111);
    SetWindowTextA(re, "");
    SendMessageA(re, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("Line one\r\nif Zone 2 then"));
    char buf[64];
    // Outside, a paragraph break reads as CR LF; inside positions count it once.
    EXPECT_EQ(SendMessageA(re, WM_GETTEXT, sizeof buf, reinterpret_cast<LPARAM>(buf)), 24);
    EXPECT_STREQ(buf, "Line one\r\nif Zone 2 then");
    // The range 0 to -1 covers the whole text. FR_DOWN is passed without FR_MATCHCASE, which is
    // why "zone 2" finds "Zone 2".
    FINDTEXTA ft{{0, -1}, "zone 2"};
    LRESULT at = SendMessageA(re, EM_FINDTEXT, FR_DOWN, reinterpret_cast<LPARAM>(&ft));
    // Eight characters of "Line one", one for the break and three for "if " give 12. In the
    // fetched buffer the same word starts at 13, as the break takes two bytes there.
    EXPECT_EQ(at, 12);
    EXPECT_EQ(buf[at - 1], 'f');  // reading the fetched text at position - 1 lands two characters early

    // The end is exclusive: "zone 2" has 6 characters, so the link covers 12 up to but not
    // including 18.
    CHARRANGE sel{static_cast<LONG>(at), static_cast<LONG>(at + 6)};
    SendMessageA(re, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&sel));
    CHARFORMATA cf{};
    cf.cbSize = sizeof cf;
    cf.dwMask = CFM_LINK;
    cf.dwEffects = CFE_LINK;
    SendMessageA(re, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));

    LONG gotMin = -1, gotMax = -1;
    int hovers = 0;
    g_extra = [&](HWND, UINT msg, WPARAM, LPARAM lp) -> INT_PTR {
        const NMHDR* h = reinterpret_cast<const NMHDR*>(lp);
        if (msg == WM_NOTIFY && h->code == EN_LINK) {
            const ENLINK* link = reinterpret_cast<const ENLINK*>(lp);
            // A link reports several mouse messages, each with its own EN_LINK. The range is taken
            // from the button press alone, while cursor messages are counted as hovers.
            if (link->msg == WM_LBUTTONDOWN) gotMin = link->chrg.cpMin, gotMax = link->chrg.cpMax;
            if (link->msg == WM_SETCURSOR) ++hovers;
        }
        return FALSE;
    };
    qel::ui::Dlg dlg(d);
    // The click itself succeeds because a link is there, yet the dialog hears nothing until the
    // event mask includes ENM_LINK.
    EXPECT_TRUE(dlg.linkClick(111, at + 2));
    EXPECT_EQ(gotMin, -1);  // no ENM_LINK: no notification
    SendMessageA(re, EM_SETEVENTMASK, 0, ENM_LINK);
    EXPECT_TRUE(dlg.linkClick(111, at + 2));
    EXPECT_EQ(gotMin, at);
    EXPECT_EQ(gotMax, at + 6);
    EXPECT_FALSE(dlg.linkClick(111, 1));  // no link there
    // The first character of the range already belongs to the link, so hovering at its exact start
    // must count.
    EXPECT_TRUE(dlg.linkHover(111, at));
    EXPECT_EQ(hovers, 1);
    driver.clearFailures();
}

// Records EndDialog values through two nested modal dialogs.
INT_PTR g_innerResult = 0;
int g_depthInside = 0;
// Outer dialog of the nesting test. A click on 102 runs a second modal dialog inside the handling
// of that click, so the result is stored before the click returns; IDOK then ends the outer one
// with a value of its own.
INT_PTR CALLBACK_OuterProc(HWND d, UINT msg, WPARAM wp, LPARAM) {
    if (msg == WM_INITDIALOG) return TRUE;
    if (msg == WM_COMMAND && LOWORD(wp) == 102) {
        g_innerResult = DialogBoxParamA(nullptr, "QELTEST_FORM", d, CALLBACK_RecordingProc, 0);
        return TRUE;
    }
    if (msg == WM_COMMAND && LOWORD(wp) == IDOK) {
        EndDialog(d, 0x1234);
        return TRUE;
    }
    return FALSE;
}

TEST_F(DialogRuntime, ModalNestingReturnsEachEndDialogValue) {
    qel::ui::TestDriver driver;
    // Scripts are registered by template name before anything opens, because DialogBoxParamA
    // returns only when its dialog is over. Control runs from the outer script through the click
    // on 102 into the inner script, and back to the click on IDOK.
    driver.on("QELTEST_FORM", [](qel::ui::Dlg& d) {
        g_depthInside = qel::ui::modalDepth();
        EndDialog(d.hwnd(), 7);
    });
    driver.on("QELTEST_CONTROLS", [](qel::ui::Dlg& d) {
        d.click(102);  // opens the inner modal dialog
        d.click(IDOK);
    });
    INT_PTR r = DialogBoxParamA(nullptr, "QELTEST_CONTROLS", game, CALLBACK_OuterProc, 0);
    // The two dialogs end with different values, 0x1234 and 7, so a result handed to the wrong
    // level would show.
    EXPECT_EQ(r, 0x1234);
    EXPECT_EQ(g_innerResult, 7);
    EXPECT_EQ(g_depthInside, 2);
    EXPECT_EQ(qel::ui::modalDepth(), 0);
    EXPECT_TRUE(driver.failures().empty());
    EXPECT_TRUE(qel::ui::openDialogs().empty());
    EXPECT_TRUE(IsWindowEnabled(game));  // the owner is enabled again
}

HWND g_modeless = nullptr;
INT_PTR CALLBACK_OpenerProc(HWND d, UINT msg, WPARAM wp, LPARAM) {
    if (msg == WM_INITDIALOG) {
        // The new dialog is given the opener's parent, not the opener itself. Owned by d, it would
        // be destroyed together with d when the modal dialog ends.
        g_modeless = CreateDialogParamA(nullptr, "QELTEST_LIST", GetParent(d), CALLBACK_RecordingProc, 0);
        return TRUE;
    }
    if (msg == WM_COMMAND && LOWORD(wp) == IDCANCEL) {
        EndDialog(d, IDCANCEL);
        return TRUE;
    }
    return FALSE;
}

TEST_F(DialogRuntime, ModelessDialogOutlivesItsOpenerUntilDestroyed) {
    qel::ui::TestDriver driver;
    // Closing arrives at the opener as IDCANCEL, which it answers with EndDialog. The modeless
    // dialog exists by then, since it was created during WM_INITDIALOG.
    driver.on("QELTEST_FORM", [](qel::ui::Dlg& d) { d.close(); });
    EXPECT_EQ(DialogBoxParamA(nullptr, "QELTEST_FORM", game, CALLBACK_OpenerProc, 0), IDCANCEL);
    ASSERT_NE(g_modeless, nullptr);
    EXPECT_TRUE(IsWindow(g_modeless));
    EXPECT_TRUE(driver.find("QELTEST_LIST").has_value());
    // EndDialog only hides a modeless dialog; it lives until destroyed.
    EndDialog(g_modeless, 1);
    EXPECT_TRUE(IsWindow(g_modeless));
    EXPECT_FALSE(IsWindowVisible(g_modeless));
    DestroyWindow(g_modeless);
    EXPECT_FALSE(IsWindow(g_modeless));
    EXPECT_FALSE(driver.find("QELTEST_LIST").has_value());
    EXPECT_TRUE(driver.failures().empty());
}

std::vector<int> g_asked;
// Supplies row text on demand and notes which row was asked for. The text goes into the buffer the
// control provides, and cchTextMax limits it, terminator included.
INT_PTR CALLBACK_OwnerDataProc(HWND, UINT msg, WPARAM, LPARAM lp) {
    if (msg == WM_INITDIALOG) return TRUE;
    if (msg == WM_NOTIFY && reinterpret_cast<NMHDR*>(lp)->code == LVN_GETDISPINFOA) {
        NMLVDISPINFOA* di = reinterpret_cast<NMLVDISPINFOA*>(lp);
        g_asked.push_back(di->item.iItem);
        std::snprintf(di->item.pszText, static_cast<size_t>(di->item.cchTextMax), "row %d", di->item.iItem);
        return TRUE;
    }
    return FALSE;
}

TEST_F(DialogRuntime, OwnerDataListViewAsksOnlyForVisibleRows) {
    HWND d = CreateDialogParamA(nullptr, "QELTEST_LIST", game, CALLBACK_OwnerDataProc, 0);
    ShowWindow(d, SW_SHOW);
    HWND lv = GetDlgItem(d, 200);
    LVCOLUMNA col{};
    col.mask = LVCF_TEXT | LVCF_WIDTH;
    col.pszText = const_cast<char*>("Name");
    col.cx = 80;
    SendMessageA(lv, LVM_INSERTCOLUMNA, 0, reinterpret_cast<LPARAM>(&col));
    SendMessageA(lv, LVM_SETITEMCOUNT, 100000, 0);
    SendMessageA(lv, LVM_ENSUREVISIBLE, 50000, FALSE);
    // Counting starts after the setup messages, so only requests made by painting are seen.
    g_asked.clear();
    qel::ui::paint();
    int top = qel::ui::listViewTopIndex(lv), per = qel::ui::listViewRowsPerPage(lv);
    EXPECT_GT(per, 1);
    EXPECT_LT(per, 100);
    // One request per visible row: the list has a single column and 100000 rows, so a paint that
    // walked the whole list would fail here at once.
    ASSERT_EQ(static_cast<int>(g_asked.size()), per);
    for (int row : g_asked) {
        EXPECT_GE(row, top);
        EXPECT_LT(row, top + per);
    }
    EXPECT_LE(top, 50000);
    // Together with the line above, this puts row 50000 inside the half-open range from top to top
    // + per, which is what LVM_ENSUREVISIBLE was asked for.
    EXPECT_GT(top + per, 50000);
    EXPECT_EQ(qel::ui::listViewCellText(lv, 50000, 0), "row 50000");
    // Auto-sizing a column reads only the visible rows as well.
    g_asked.clear();
    SendMessageA(lv, LVM_SETCOLUMNWIDTH, 0, LVSCW_AUTOSIZE_USEHEADER);
    EXPECT_EQ(static_cast<int>(g_asked.size()), per);
    // A moved and resized list shows as many rows as now fit.
    MoveWindow(lv, 7, 7, 150, 18 + 4 + 14 * 3, TRUE);
    EXPECT_EQ(qel::ui::listViewRowsPerPage(lv), 3);
    g_asked.clear();
    qel::ui::paint();
    EXPECT_EQ(g_asked.size(), 3u);
    DestroyWindow(d);
}

// Shows that a modal dialog under a driver gives -1 instead of waiting for input when no script is
// registered for it or when its script returns without ending it. Each case has a block of its
// own, so a driver and its failures are gone before the next begins.
TEST_F(DialogRuntime, UnexpectedOrUnfinishedModalDialogsFailTheScript) {
    {
        qel::ui::TestDriver driver;
        EXPECT_EQ(DialogBoxParamA(nullptr, "QELTEST_FORM", game, CALLBACK_RecordingProc, 0), -1);
        ASSERT_EQ(driver.failures().size(), 1u);
        EXPECT_NE(driver.failures()[0].find("unexpected dialog QELTEST_FORM"), std::string::npos);
    }
    {
        qel::ui::TestDriver driver;
        driver.on("QELTEST_FORM", [](qel::ui::Dlg& d) { d.type(300, "name"); });
        EXPECT_EQ(DialogBoxParamA(nullptr, "QELTEST_FORM", game, CALLBACK_RecordingProc, 0), -1);
        ASSERT_EQ(driver.failures().size(), 1u);
        EXPECT_NE(driver.failures()[0].find("left open"), std::string::npos);
    }
    EXPECT_EQ(DialogBoxParamA(nullptr, "NO_SUCH_DIALOG", game, CALLBACK_RecordingProc, 0), -1);
    {
        // A dialog that ends itself in WM_INITDIALOG never reaches the script.
        qel::ui::TestDriver driver;
        // No script is registered for this dialog, so the empty failure list proves that a dialog
        // already ended during initialization is not treated as unexpected.
        g_extra = [](HWND d, UINT msg, WPARAM, LPARAM) -> INT_PTR {
            if (msg == WM_INITDIALOG) EndDialog(d, 9);
            return FALSE;
        };
        EXPECT_EQ(DialogBoxParamA(nullptr, "QELTEST_FORM", game, CALLBACK_RecordingProc, 0), 9);
        EXPECT_TRUE(driver.failures().empty());
        EXPECT_EQ(driver.opened("QELTEST_FORM"), 0);
    }
}

TEST_F(DialogRuntime, KeysAndCloseBoxGoThroughTheDialogManager) {
    qel::ui::TestDriver driver;
    HWND d = open("QELTEST_FORM");
    qel::ui::Dlg dlg(d);
    // Enter, Escape and the close box are turned into button commands before the procedure sees
    // them: Enter becomes IDOK, the other two IDCANCEL. The record is cleared in between, or the
    // IDCANCEL from Escape would satisfy the check for the close box.
    dlg.key(VK_RETURN);
    EXPECT_TRUE(heard(WM_COMMAND, IDOK, BN_CLICKED));  // the default push button
    g_heard.clear();
    dlg.key(VK_ESCAPE);
    EXPECT_TRUE(heard(WM_COMMAND, IDCANCEL, BN_CLICKED));
    g_heard.clear();
    dlg.close();
    EXPECT_TRUE(heard(WM_COMMAND, IDCANCEL, BN_CLICKED));
    EXPECT_TRUE(driver.failures().empty());
}

TEST_F(DialogRuntime, DialogItemIntegersReadAsTheSystemReadsThem) {
    HWND d = open("QELTEST_FORM");
    // A text that can't be converted as a whole reads as 0 with ok FALSE, so "12x" does not give
    // 12. Surrounding blanks are accepted. The limits follow the sign: 4294967295 is the largest
    // unsigned value, and 2147483648 is one too many for a signed read. A signed -7 comes back as
    // the same bits in a UINT.
    struct Case {
        const char* text;
        BOOL isSigned;
        UINT value;
        BOOL ok;
    } cases[] = {
        {"42", TRUE, 42, TRUE},      {" -7 ", TRUE, static_cast<UINT>(-7), TRUE},
        {"-7", FALSE, 0, FALSE},     {"12x", TRUE, 0, FALSE},
        {"", TRUE, 0, FALSE},        {"4294967295", FALSE, 4294967295u, TRUE},
        {"4294967296", FALSE, 0, FALSE}, {"2147483648", TRUE, 0, FALSE},
    };
    for (const Case& c : cases) {
        SetDlgItemTextA(d, 300, c.text);
        // Neither TRUE nor FALSE, so a read that leaves the flag untouched fails the comparison.
        BOOL ok = 2;
        EXPECT_EQ(GetDlgItemInt(d, 300, &ok, c.isSigned), c.value) << c.text;
        EXPECT_EQ(ok, c.ok) << c.text;
    }
    // Reads truncate at the buffer and stay terminated.
    SetDlgItemTextA(d, 300, "abcdefgh");
    char small[4] = {'x', 'x', 'x', 'x'};
    // A buffer of 4 leaves room for three characters and the terminator; the returned count
    // excludes the terminator.
    EXPECT_EQ(GetDlgItemTextA(d, 300, small, sizeof small), 3u);
    EXPECT_STREQ(small, "abc");
}

LRESULT g_subclassSeen = 0;
WNDPROC g_oldProc = nullptr;
// Counts button presses and forwards the message in either case. Without the call to the old
// procedure the edit would lose its own behaviour, including storing its text.
LRESULT SubclassProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_LBUTTONDOWN) ++g_subclassSeen;
    return CallWindowProcA(g_oldProc, h, m, w, l);
}

TEST_F(DialogRuntime, SubclassedControlsChainToTheirOwnProcedure) {
    HWND d = open("QELTEST_FORM");
    HWND edit = GetDlgItem(d, 300);
    g_oldProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SubclassProc)));
    ASSERT_NE(g_oldProc, nullptr);
    SendMessageA(edit, WM_LBUTTONDOWN, 0, 0);
    // WM_SETTEXT now passes through the replacement too; reading the text back shows that it still
    // reached the edit's own procedure.
    SetDlgItemTextA(d, 300, "chained");
    EXPECT_EQ(g_subclassSeen, 1);
    EXPECT_EQ(qel::ui::Dlg(d).text(300), "chained");
    SetWindowLongPtrA(d, DWLP_USER, 99);
    EXPECT_EQ(GetWindowLongPtrA(d, DWLP_USER), 99);
    EXPECT_EQ(GetWindowLongPtrA(edit, GWLP_ID), 300);
}

}  // namespace

namespace {

TEST_F(DialogRuntime, PropertyPagesAreChildDialogsOfTheirSheet) {
    HWND sheet = open("QELTEST_CONTROLS");
    HWND tab = GetDlgItem(sheet, 110);
    HWND page = CreateDialogParamA(nullptr, "QELTEST_PAGE", sheet, CALLBACK_RecordingProc, 0);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(GetParent(page), sheet);
    EXPECT_TRUE(IsChild(sheet, GetDlgItem(page, 600)));
    // GetDlgItem searches direct children only, and control 600 is a child of the page, one level
    // further down. IsChild above follows the whole chain of parents.
    EXPECT_EQ(GetDlgItem(sheet, 600), nullptr);  // the page's controls are its own
    RECT r{};
    GetWindowRect(tab, &r);
    POINT tl{r.left, r.top};
    // GetWindowRect answers in screen coordinates, while MoveWindow places a child relative to its
    // parent's client area. Only the corner is converted; width and height are taken from the
    // original rectangle.
    ScreenToClient(sheet, &tl);
    RECT area{tl.x, tl.y, tl.x + (r.right - r.left), tl.y + (r.bottom - r.top)};
    // With FALSE the message shrinks the tab control's outer rectangle to its display area, so the
    // page does not cover the tabs.
    SendMessageA(tab, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
    MoveWindow(page, area.left, area.top, area.right - area.left, area.bottom - area.top, TRUE);
    ShowWindow(page, SW_SHOW);
    qel::ui::TestDriver driver;
    g_heard.clear();
    EXPECT_TRUE(qel::ui::Dlg(page).click(601));
    EXPECT_TRUE(heard(WM_COMMAND, 601, BN_CLICKED));  // told to the page's procedure
    DestroyWindow(sheet);
    EXPECT_FALSE(IsWindow(page));  // goes with its sheet
}

// Time comes from a fake clock, so the test decides when the timer is due and never waits. The
// hook starts the timer during WM_INITDIALOG, hence hook and clock are in place before the dialog
// opens.
TEST_F(DialogRuntime, TimersReachTheDialogWhenDue) {
    qel::time::FakeClock clock;
    qel::Installed<qel::time::Clock>::install(&clock);
    int ticks = 0;
    g_extra = [&](HWND d, UINT msg, WPARAM wp, LPARAM) -> INT_PTR {
        if (msg == WM_INITDIALOG) SetTimer(d, 5, 100, nullptr);
        if (msg == WM_TIMER && wp == 5) ++ticks;
        return msg == WM_INITDIALOG ? TRUE : FALSE;
    };
    qel::ui::TestDriver driver;
    driver.on("QELTEST_FORM", [&](qel::ui::Dlg& d) {
        // Pumping before the clock moves shows that a timer does not fire early; after an advance
        // by the full 100 exactly one tick is due.
        qel::ui::TestDriver::pump();
        EXPECT_EQ(ticks, 0);
        clock.advance(100);
        qel::ui::TestDriver::pump();
        EXPECT_EQ(ticks, 1);
        d.click(IDCANCEL);
        // The recording procedure only notes the IDCANCEL click and ends nothing, so the script
        // has to end the dialog itself.
        EndDialog(d.hwnd(), IDCANCEL);
    });
    EXPECT_EQ(DialogBoxParamA(nullptr, "QELTEST_FORM", game, CALLBACK_RecordingProc, 0), IDCANCEL);
    EXPECT_TRUE(driver.failures().empty());
    // The clock is a local of this test and must be uninstalled before it goes out of scope, or
    // later code would use a dangling pointer.
    qel::Installed<qel::time::Clock>::install(nullptr);
}

// The result lists the requested ids the template lacks. For an unknown template that is the whole
// request, so a misspelled name can't pass as complete.
TEST(DialogResources, MissingIdsAreNamed) {
    EXPECT_TRUE(qel::ui::missingIds("PROFILE", {1001, 1002, IDOK, IDCANCEL}).empty());
    EXPECT_EQ(qel::ui::missingIds("PROFILE", {1001, 1003}), std::vector<int>{1003});
    EXPECT_EQ(qel::ui::missingIds("NO_SUCH", {1}), std::vector<int>{1});
}

}  // namespace
