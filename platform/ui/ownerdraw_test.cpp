// Owner drawing in the dialog runtime: owner-drawn buttons and list boxes
// drawn by their dialog procedures into their own pixels, GetDC drawing, and
// pictures copied in from BMP files.
#include "platform/ui/test_support.h"
#include "platform/ui/driver.h"
#include "platform/ui/internal.h"
#include "platform/ui/ui.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

struct Drawn {
    UINT ctlType;
    UINT id;
    UINT item;
    UINT action;
    UINT state;
    RECT rect;
    ULONG_PTR data;
};
struct Measured {
    UINT id;
    UINT item;
    ULONG_PTR data;
};

std::vector<Drawn> g_drawn;
std::vector<Measured> g_measured;
std::vector<std::pair<int, int>> g_commands;  // (id, notification)
std::function<INT_PTR(HWND, UINT, WPARAM, LPARAM)> g_proc;  // per test

INT_PTR CALLBACK_OwnerProc(HWND d, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_DRAWITEM) {
        const auto* di = reinterpret_cast<const DRAWITEMSTRUCT*>(lp);
        g_drawn.push_back({di->CtlType, di->CtlID, di->itemID, di->itemAction, di->itemState, di->rcItem, di->itemData});
    } else if (msg == WM_MEASUREITEM) {
        const auto* mi = reinterpret_cast<const MEASUREITEMSTRUCT*>(lp);
        g_measured.push_back({mi->CtlID, mi->itemID, mi->itemData});
    } else if (msg == WM_COMMAND) {
        g_commands.push_back({LOWORD(wp), HIWORD(wp)});
    }
    if (g_proc) return g_proc(d, msg, wp, lp);
    return msg == WM_INITDIALOG ? TRUE : FALSE;
}

class OwnerDraw : public ::testing::Test {
protected:
    void SetUp() override {
        qel::window::shutdown();
        game = qel::ui::testsupport::makeGameWindow();
        ASSERT_NE(game, nullptr);
        g_drawn.clear();
        g_measured.clear();
        g_commands.clear();
        g_proc = nullptr;
        gdiBefore = qel::gdi::liveObjects();
    }
    void TearDown() override {
        g_proc = nullptr;
        qel::window::shutdown();
        EXPECT_TRUE(qel::ui::detail::allWindows().empty());
        // Every context handed out went with its window.
        EXPECT_EQ(qel::gdi::liveObjects(), gdiBefore);
    }
    HWND open(const char* name) {
        HWND d = CreateDialogParamA(nullptr, name, game, CALLBACK_OwnerProc, 0);
        EXPECT_NE(d, nullptr) << name;
        ShowWindow(d, SW_SHOW);
        return d;
    }
    int drawsOf(UINT id) const {
        int n = 0;
        for (const Drawn& x : g_drawn) n += x.id == id ? 1 : 0;
        return n;
    }
    bool heard(int id, int code) const {
        for (auto& c : g_commands)
            if (c.first == id && c.second == code) return true;
        return false;
    }
    HWND game = nullptr;
    int gdiBefore = 0;
};

constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);

// The canvas procedure: an ellipse and a dotted line, drawn in the canvas's
// context; on its first drawing it makes an owner-drawn child button (id
// index x 4 + 1000) over the ellipse, as the map editor does.
INT_PTR canvasProc(HWND d, UINT msg, WPARAM, LPARAM lp) {
    if (msg == WM_DRAWITEM) {
        const auto* di = reinterpret_cast<const DRAWITEMSTRUCT*>(lp);
        if (di->CtlID != 100) return TRUE;
        HDC dc = di->hDC;
        HPEN solid = CreatePen(PS_SOLID, 1, kBlue);
        HBRUSH white = CreateSolidBrush(kWhite);
        HGDIOBJ oldPen = SelectObject(dc, solid);
        HGDIOBJ oldBrush = SelectObject(dc, white);
        Ellipse(dc, 10, 10, 60, 40);
        HPEN dotted = CreatePen(PS_DOT, 1, kRed);
        SelectObject(dc, dotted);
        MoveToEx(dc, 70, 20, nullptr);
        LineTo(dc, 120, 20);
        SelectObject(dc, oldPen);
        SelectObject(dc, oldBrush);
        DeleteObject(solid);
        DeleteObject(dotted);
        DeleteObject(white);
        if (!GetDlgItem(d, 1008))
            CreateWindowExA(0, "BUTTON", "", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, 10, 10, 50, 30, d,
                            reinterpret_cast<HMENU>(static_cast<intptr_t>(1008)), nullptr, nullptr);
        return TRUE;
    }
    return msg == WM_INITDIALOG ? TRUE : FALSE;
}

TEST_F(OwnerDraw, CanvasIsDrawnWhenShownAndInvalidatedOnly) {
    g_proc = canvasProc;
    HWND d = CreateDialogParamA(nullptr, "QELTEST_CANVAS", game, CALLBACK_OwnerProc, 0);
    ASSERT_NE(d, nullptr);
    HWND canvas = GetDlgItem(d, 100);
    qel::ui::paint();
    EXPECT_EQ(drawsOf(100), 0);  // not shown yet
    ShowWindow(d, SW_SHOW);
    qel::ui::paint();
    ASSERT_EQ(drawsOf(100), 1);
    const Drawn& first = g_drawn.front();
    EXPECT_EQ(first.ctlType, ODT_BUTTON);
    EXPECT_EQ(first.action, ODA_DRAWENTIRE);
    EXPECT_EQ(first.state, ODS_DISABLED);  // disabled owner-drawn buttons still draw
    RECT rc{};
    GetClientRect(canvas, &rc);
    EXPECT_EQ(first.rect.right, rc.right);
    EXPECT_EQ(first.rect.bottom, rc.bottom);
    // The button made while drawing is drawn in the same pass.
    EXPECT_EQ(drawsOf(1008), 1);

    // Ellipse outline and inside, the dotted line's dots and gaps.
    qel::ui::Dlg dlg(d);
    EXPECT_EQ(dlg.pixel(100, 10, 24), kBlue);
    EXPECT_EQ(dlg.pixel(100, 59, 24), kBlue);
    EXPECT_EQ(dlg.pixel(100, 35, 10), kBlue);
    EXPECT_EQ(dlg.pixel(100, 35, 24), kWhite);
    EXPECT_EQ(dlg.pixel(100, 70, 20), kRed);
    EXPECT_NE(dlg.pixel(100, 71, 20), kRed);
    EXPECT_EQ(dlg.pixel(100, 72, 20), kRed);
    EXPECT_NE(dlg.pixel(100, 120, 20), kRed);  // the end point is not drawn
    EXPECT_EQ(dlg.pixel(100, rc.right, 0), CLR_INVALID);

    // Idle frames draw nothing.
    for (int i = 0; i < 3; ++i) qel::ui::paint();
    qel::ui::TestDriver::pump();
    EXPECT_EQ(drawsOf(100), 1);
    UpdateWindow(canvas);  // nothing waits
    EXPECT_EQ(drawsOf(100), 1);

    // Every way of invalidating draws it once more.
    struct Step {
        const char* what;
        std::function<void()> act;
        bool needsPaint;
    } steps[] = {
        {"InvalidateRect on the control", [&] { InvalidateRect(canvas, nullptr, TRUE); }, true},
        {"InvalidateRect on the dialog", [&] { InvalidateRect(d, nullptr, TRUE); }, true},
        {"RedrawWindow now", [&] { RedrawWindow(d, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN); }, false},
        {"InvalidateRect then UpdateWindow", [&] { InvalidateRect(canvas, nullptr, TRUE); UpdateWindow(canvas); }, false},
        {"hidden and shown", [&] { ShowWindow(canvas, SW_HIDE); qel::ui::paint(); ShowWindow(canvas, SW_SHOW); }, true},
        {"resized", [&] { MoveWindow(canvas, 0, 0, 150, 90, TRUE); }, true},
    };
    int expected = 1;
    for (const Step& s : steps) {
        s.act();
        if (s.needsPaint) {
            EXPECT_EQ(drawsOf(100), expected) << s.what << ": drawn before the paint pass";
            qel::ui::paint();
        }
        ++expected;
        EXPECT_EQ(drawsOf(100), expected) << s.what;
        qel::ui::paint();
        EXPECT_EQ(drawsOf(100), expected) << s.what << ": drawn again on an idle frame";
    }
    EXPECT_EQ(dlg.pixel(100, 10, 24), kBlue);  // drawn again at the new size
    EXPECT_EQ(dlg.pixel(100, 149, 89), RGB(0, 0, 0));
    EXPECT_EQ(dlg.pixel(100, 150, 0), CLR_INVALID);

    // A double click on the run-time button: its click, then notification 5.
    g_commands.clear();
    EXPECT_TRUE(dlg.dblclick(1008));
    ASSERT_EQ(g_commands.size(), 3u);
    EXPECT_EQ(g_commands[0], std::make_pair(1008, static_cast<int>(BN_SETFOCUS)));
    EXPECT_EQ(g_commands[1], std::make_pair(1008, static_cast<int>(BN_CLICKED)));
    EXPECT_EQ(g_commands[2], std::make_pair(1008, 5));
    EXPECT_FALSE(dlg.click(100));  // the disabled canvas takes no clicks
    DestroyWindow(d);
}

// The state bits and actions a button's owner hears as the user and the
// program press and focus it; the owner draws pressed in red, else green.
TEST_F(OwnerDraw, ButtonStatesReachTheOwner) {
    g_proc = [](HWND, UINT msg, WPARAM, LPARAM lp) -> INT_PTR {
        if (msg == WM_DRAWITEM) {
            const auto* di = reinterpret_cast<const DRAWITEMSTRUCT*>(lp);
            HBRUSH b = CreateSolidBrush((di->itemState & ODS_SELECTED) ? RGB(255, 0, 0) : RGB(0, 255, 0));
            FillRect(di->hDC, &di->rcItem, b);
            DeleteObject(b);
            return TRUE;
        }
        return msg == WM_INITDIALOG ? TRUE : FALSE;
    };
    HWND d = open("QELTEST_OWNERBUTTONS");
    HWND b1 = GetDlgItem(d, 101), b2 = GetDlgItem(d, 102);
    qel::ui::Dlg dlg(d);
    qel::ui::paint();
    ASSERT_EQ(drawsOf(101), 1);
    EXPECT_EQ(g_drawn.front().state, ODS_FOCUS);  // the first tab stop has the focus
    EXPECT_EQ(GetFocus(), b1);
    EXPECT_EQ(dlg.pixel(101, 3, 3), RGB(0, 255, 0));
    struct Step {
        const char* what;
        std::function<void()> act;
        std::vector<std::pair<UINT, UINT>> draws101;  // (action, state) heard for 101
        std::vector<int> codes101;                    // notifications of 101
    } steps[] = {
        {"focus leaves", [&] { SetFocus(b2); }, {{ODA_FOCUS, 0}}, {BN_KILLFOCUS}},
        {"focus", [&] { SetFocus(b1); }, {{ODA_FOCUS, ODS_FOCUS}}, {BN_SETFOCUS}},
        {"pushed by program", [&] { SendMessageA(b1, BM_SETSTATE, TRUE, 0); }, {{ODA_SELECT, ODS_SELECTED | ODS_FOCUS}}, {}},
        {"pushed again", [&] { SendMessageA(b1, BM_SETSTATE, TRUE, 0); }, {}, {}},
        {"released", [&] { SendMessageA(b1, BM_SETSTATE, FALSE, 0); }, {{ODA_SELECT, ODS_FOCUS}}, {}},
        {"focus leaves", [&] { SetFocus(b2); }, {{ODA_FOCUS, 0}}, {BN_KILLFOCUS}},
        {"clicked by the user",
         [&] { EXPECT_TRUE(dlg.click(101)); },
         {{ODA_FOCUS, ODS_FOCUS}, {ODA_SELECT, ODS_SELECTED | ODS_FOCUS}, {ODA_SELECT, ODS_FOCUS}},
         {BN_SETFOCUS, BN_CLICKED}},
        // The focus leaves with the enabled state; the whole drawing that
        // waits for the paint pass shows both.
        {"disabled", [&] { EnableWindow(b1, FALSE); qel::ui::paint(); }, {{ODA_DRAWENTIRE, ODS_DISABLED}}, {BN_KILLFOCUS}},
    };
    for (const Step& s : steps) {
        g_drawn.clear();
        g_commands.clear();
        s.act();
        std::vector<std::pair<UINT, UINT>> got;
        for (const Drawn& x : g_drawn)
            if (x.id == 101) got.push_back({x.action, x.state});
        EXPECT_EQ(got, s.draws101) << s.what;
        std::vector<int> codes;
        for (auto& c : g_commands)
            if (c.first == 101) codes.push_back(c.second);
        EXPECT_EQ(codes, s.codes101) << s.what;
    }
    EXPECT_EQ(dlg.pixel(101, 3, 3), RGB(0, 255, 0));  // released: drawn unpressed again
    DestroyWindow(d);
}

// A variable-height list without strings: each item measured once when
// added (with its data), only the items that show drawn, the right ones
// after LB_SETTOPINDEX, on the background the owner chose.
TEST_F(OwnerDraw, VariableListMeasuresOnceAndDrawsTheVisibleItems) {
    g_proc = [](HWND, UINT msg, WPARAM, LPARAM lp) -> INT_PTR {
        if (msg == WM_MEASUREITEM) {
            auto* mi = reinterpret_cast<MEASUREITEMSTRUCT*>(lp);
            if (mi->CtlID == 401) mi->itemHeight = mi->itemID % 2 ? 50 : 30;
            return TRUE;
        }
        if (msg == WM_CTLCOLORLISTBOX) return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_BTNSHADOW));
        if (msg == WM_DRAWITEM) {
            const auto* di = reinterpret_cast<const DRAWITEMSTRUCT*>(lp);
            if (di->CtlID != 401) return TRUE;
            RECT r = di->rcItem;
            r.bottom -= 5;  // a band of the background between items
            COLORREF c = (di->itemState & ODS_SELECTED) ? GetSysColor(COLOR_HIGHLIGHT) : RGB(BYTE(di->itemData), 0, 0);
            HBRUSH b = CreateSolidBrush(c);
            FillRect(di->hDC, &r, b);
            DeleteObject(b);
            return TRUE;
        }
        return msg == WM_INITDIALOG ? TRUE : FALSE;
    };
    HWND d = open("QELTEST_OWNERLISTS");
    HWND list = GetDlgItem(d, 401);
    g_measured.clear();
    // 64-bit item data survives whole.
    const LPARAM wide = static_cast<LPARAM>(0x123456789ABCDEF0ull);
    for (int i = 0; i < 8; ++i) {
        LPARAM data = i == 6 ? wide : i * 10 + 7;
        EXPECT_EQ(SendMessageA(list, LB_ADDSTRING, 0, data), i);
    }
    ASSERT_EQ(g_measured.size(), 8u);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(g_measured[size_t(i)].item, UINT(i));
        EXPECT_EQ(g_measured[size_t(i)].data, i == 6 ? ULONG_PTR(wide) : ULONG_PTR(i * 10 + 7));
    }
    EXPECT_EQ(SendMessageA(list, LB_GETITEMDATA, 6, 0), wide);
    EXPECT_EQ(SendMessageA(list, LB_GETITEMDATA, 5, 0), 57);
    LPARAM asText = 0;
    EXPECT_EQ(SendMessageA(list, LB_GETTEXT, 6, reinterpret_cast<LPARAM>(&asText)), LRESULT(sizeof(LPARAM)));
    EXPECT_EQ(asText, wide);
    EXPECT_EQ(SendMessageA(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), 37), 3);
    EXPECT_EQ(SendMessageA(list, LB_GETITEMHEIGHT, 3, 0), 50);
    EXPECT_EQ(SendMessageA(list, LB_GETITEMHEIGHT, 4, 0), 30);
    RECT r{};
    EXPECT_EQ(SendMessageA(list, LB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&r)), 0);
    EXPECT_EQ(r.top, 80);
    EXPECT_EQ(r.bottom, 110);
    EXPECT_EQ(SendMessageA(list, LB_GETITEMRECT, 8, reinterpret_cast<LPARAM>(&r)), LB_ERR);

    // 155 pixels inside its border: items 0-2 (110 pixels) and the top of item 3 show.
    RECT client{};
    GetClientRect(list, &client);
    ASSERT_EQ(client.bottom, 155);
    g_drawn.clear();
    qel::ui::paint();
    std::vector<UINT> items;
    for (const Drawn& x : g_drawn)
        if (x.id == 401) items.push_back(x.item);
    EXPECT_EQ(items, (std::vector<UINT>{0, 1, 2, 3}));
    EXPECT_EQ(g_measured.size(), 8u);  // drawing measures nothing again
    qel::ui::Dlg dlg(d);
    EXPECT_EQ(dlg.pixel(401, 5, 5), RGB(7, 0, 0));
    EXPECT_EQ(dlg.pixel(401, 5, 27), GetSysColor(COLOR_BTNSHADOW));  // the band below item 0
    EXPECT_EQ(dlg.pixel(401, 5, 35), RGB(17, 0, 0));

    // Scrolled: the items from the new top, and no further than the last shows.
    g_drawn.clear();
    EXPECT_EQ(SendMessageA(list, LB_SETTOPINDEX, 3, 0), 0);
    EXPECT_EQ(SendMessageA(list, LB_GETTOPINDEX, 0, 0), 3);
    EXPECT_EQ(SendMessageA(list, LB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&r)), 0);
    EXPECT_EQ(r.top, -30);
    EXPECT_TRUE(g_drawn.empty());
    qel::ui::paint();
    items.clear();
    for (const Drawn& x : g_drawn) items.push_back(x.item);
    EXPECT_EQ(items, (std::vector<UINT>{3, 4, 5, 6}));
    EXPECT_EQ(dlg.pixel(401, 5, 5), RGB(37, 0, 0));
    SendMessageA(list, LB_SETTOPINDEX, 7, 0);  // items 5-7 fill 130 of the 155 pixels; item 4 would not fit
    EXPECT_EQ(SendMessageA(list, LB_GETTOPINDEX, 0, 0), 5);

    // The user's selection is drawn selected; the program's too.
    g_drawn.clear();
    EXPECT_TRUE(dlg.select(401, 5));
    EXPECT_TRUE(heard(401, LBN_SELCHANGE));
    qel::ui::paint();
    bool selectedDrawn = false;
    for (const Drawn& x : g_drawn)
        if (x.item == 5) selectedDrawn = (x.state & ODS_SELECTED) && (x.state & ODS_FOCUS);
    EXPECT_TRUE(selectedDrawn);
    g_drawn.clear();
    g_commands.clear();
    SendMessageA(list, LB_SETCURSEL, 4, 0);
    EXPECT_TRUE(g_commands.empty());
    qel::ui::paint();
    for (const Drawn& x : g_drawn) EXPECT_EQ((x.state & ODS_SELECTED) != 0, x.item == 4) << x.item;
    // Deleting the items from the top down leaves a top index that exists.
    while (SendMessageA(list, LB_GETCOUNT, 0, 0) > 2) SendMessageA(list, LB_DELETESTRING, 2, 0);
    EXPECT_LT(SendMessageA(list, LB_GETTOPINDEX, 0, 0), 2);
    g_drawn.clear();
    qel::ui::paint();
    EXPECT_FALSE(g_drawn.empty());
    DestroyWindow(d);
}

// A fixed-height list with strings is measured once when it is made (before
// the dialog's initialisation) and keeps its strings.
TEST_F(OwnerDraw, FixedListMeasuresOnceWhenMade) {
    std::vector<UINT> order;  // messages in the order heard
    g_proc = [&order](HWND, UINT msg, WPARAM, LPARAM lp) -> INT_PTR {
        if (msg == WM_MEASUREITEM) {
            auto* mi = reinterpret_cast<MEASUREITEMSTRUCT*>(lp);
            if (mi->CtlID == 402) mi->itemHeight = 18;
        }
        if (msg == WM_MEASUREITEM || msg == WM_INITDIALOG) order.push_back(msg);
        return msg == WM_INITDIALOG ? TRUE : FALSE;
    };
    HWND d = open("QELTEST_OWNERLISTS");
    HWND list = GetDlgItem(d, 402);
    ASSERT_GE(order.size(), 2u);
    EXPECT_EQ(order.back(), WM_INITDIALOG);
    int fixedMeasures = 0;
    for (const Measured& m : g_measured) fixedMeasures += m.id == 402 ? 1 : 0;
    EXPECT_EQ(fixedMeasures, 1);
    for (const char* s : {"alpha", "beta", "gamma"}) SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    fixedMeasures = 0;
    for (const Measured& m : g_measured) fixedMeasures += m.id == 402 ? 1 : 0;
    EXPECT_EQ(fixedMeasures, 1);
    EXPECT_EQ(SendMessageA(list, LB_GETITEMHEIGHT, 2, 0), 18);
    char buf[16] = {};
    EXPECT_EQ(SendMessageA(list, LB_GETTEXT, 1, reinterpret_cast<LPARAM>(buf)), 4);
    EXPECT_STREQ(buf, "beta");
    g_drawn.clear();
    qel::ui::paint();
    std::vector<std::pair<UINT, LONG>> drawn;  // (item, top)
    for (const Drawn& x : g_drawn)
        if (x.id == 402) drawn.push_back({x.item, x.rect.top});
    EXPECT_EQ(drawn, (std::vector<std::pair<UINT, LONG>>{{0, 0}, {1, 18}, {2, 36}}));
    EXPECT_EQ(SendMessageA(list, LB_SETITEMHEIGHT, 0, 300), LB_ERR);
    EXPECT_EQ(SendMessageA(list, LB_SETITEMHEIGHT, 0, 20), 0);
    EXPECT_EQ(SendMessageA(list, LB_GETITEMHEIGHT, 1, 0), 20);
    // Without an answer to WM_CTLCOLORLISTBOX the window colour fills it.
    EXPECT_EQ(qel::ui::Dlg(d).pixel(402, 5, 100), GetSysColor(COLOR_WINDOW));
    DestroyWindow(d);
}

// Rows made at run time inside a list box (rich edits) are its children,
// and a rich edit reports the character height it was given.
TEST_F(OwnerDraw, RichEditRowsLiveInsideTheList) {
    HWND d = open("QELTEST_OWNERLISTS");
    HWND list = GetDlgItem(d, 401);
    ASSERT_NE(LoadLibraryA("Riched20.dll"), nullptr);
    HWND row = CreateWindowExA(0, "RichEdit20A", "", WS_CHILD | WS_VISIBLE | WS_BORDER | ES_MULTILINE, 1, 0, 100, 40,
                               list, reinterpret_cast<HMENU>(static_cast<intptr_t>(2001)), nullptr, nullptr);
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(IsChild(list, row));
    EXPECT_EQ(GetDlgItem(list, 2001), row);
    CHARFORMATA cf{};
    cf.cbSize = sizeof cf;
    SendMessageA(row, EM_GETCHARFORMAT, SCF_ALL, reinterpret_cast<LPARAM>(&cf));
    EXPECT_EQ(cf.yHeight, 160);  // the default
    cf.dwMask = CFM_SIZE | CFM_FACE | CFM_COLOR;
    cf.yHeight = 140;
    cf.dwEffects = 0;
    cf.crTextColor = GetSysColor(COLOR_HIGHLIGHTTEXT);
    std::snprintf(cf.szFaceName, sizeof cf.szFaceName, "%s", "Courier New");
    SendMessageA(row, EM_SETCHARFORMAT, SCF_ALL, reinterpret_cast<LPARAM>(&cf));
    CHARFORMATA got{};
    got.cbSize = sizeof got;
    SendMessageA(row, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&got));
    EXPECT_EQ(got.yHeight, 140);
    EXPECT_STREQ(got.szFaceName, "Courier New");
    EXPECT_EQ(got.crTextColor, GetSysColor(COLOR_HIGHLIGHTTEXT));
    EXPECT_EQ(got.dwEffects & CFE_AUTOCOLOR, 0u);

    // The second format's background colour; a first-version caller gets
    // nothing written past its record.
    CHARFORMAT2A cf2{};
    cf2.cbSize = sizeof cf2;
    SendMessageA(row, EM_GETCHARFORMAT, SCF_ALL, reinterpret_cast<LPARAM>(&cf2));
    EXPECT_EQ(cf2.dwEffects & CFE_AUTOBACKCOLOR, CFE_AUTOBACKCOLOR);
    cf2.dwMask = CFM_BACKCOLOR;
    cf2.dwEffects = 0;
    cf2.crBackColor = GetSysColor(COLOR_HIGHLIGHT);
    SendMessageA(row, EM_SETCHARFORMAT, SCF_ALL, reinterpret_cast<LPARAM>(&cf2));
    CHARFORMAT2A back{};
    back.cbSize = sizeof back;
    SendMessageA(row, EM_GETCHARFORMAT, SCF_ALL, reinterpret_cast<LPARAM>(&back));
    EXPECT_EQ(back.dwMask & CFM_BACKCOLOR, CFM_BACKCOLOR);
    EXPECT_EQ(back.dwEffects & CFE_AUTOBACKCOLOR, 0u);
    EXPECT_EQ(back.crBackColor, GetSysColor(COLOR_HIGHLIGHT));
    EXPECT_EQ(back.crTextColor, GetSysColor(COLOR_HIGHLIGHTTEXT));  // the text colour stays
    CHARFORMAT2A small{};
    small.cbSize = sizeof(CHARFORMATA);
    small.crBackColor = 0x123456;
    SendMessageA(row, EM_GETCHARFORMAT, SCF_ALL, reinterpret_cast<LPARAM>(&small));
    EXPECT_EQ(small.crBackColor, 0x123456u);
    EXPECT_EQ(small.dwMask & CFM_BACKCOLOR, 0u);
    // A press on a row reaches whoever subclassed it, and then the rich
    // edit, which takes the focus; the driver finds the row inside the list.
    static WNDPROC s_previous;
    static int s_presses;
    s_presses = 0;
    s_previous = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(
        row, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(+[](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
            if (m == WM_LBUTTONDOWN) ++s_presses;
            return CallWindowProcA(s_previous, h, m, w, l);
        })));
    qel::ui::Dlg dlg(d);
    EXPECT_EQ(dlg.item(2001), row);
    EXPECT_TRUE(dlg.click(2001));
    EXPECT_EQ(s_presses, 1);
    EXPECT_EQ(GetFocus(), row);
    // The display's pixels per logical inch, from the game window's context.
    HDC screen = GetDC(game);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSY), 96);
    EXPECT_EQ(ReleaseDC(game, screen), 1);
    EXPECT_EQ(ReleaseDC(game, screen), 0);
    DestroyWindow(d);
    EXPECT_FALSE(IsWindow(row));
}

// Drawing through GetDC shows and stays until the window is drawn again.
TEST_F(OwnerDraw, GetDCDrawingPersists) {
    HWND d = open("QELTEST_OWNERBUTTONS");
    HWND ok = GetDlgItem(d, IDOK);  // a plain push button
    qel::ui::paint();
    const uint64_t v0 = qel::ui::windowPixelsVersion(ok);
    HDC dc = GetDC(ok);
    ASSERT_NE(dc, nullptr);
    SetPixel(dc, 2, 3, kRed);
    EXPECT_EQ(ReleaseDC(ok, dc), 1);
    EXPECT_GT(qel::ui::windowPixelsVersion(ok), v0);
    for (int i = 0; i < 3; ++i) qel::ui::paint();
    EXPECT_EQ(qel::ui::windowPixel(ok, 2, 3), kRed);
    // On an owner-drawn button too, between its owner's drawings.
    HWND b1 = GetDlgItem(d, 101);
    HDC bdc = GetDC(b1);
    SetPixel(bdc, 1, 1, kBlue);
    qel::ui::paint();
    EXPECT_EQ(qel::ui::windowPixel(b1, 1, 1), kBlue);
    EXPECT_EQ(GetPixel(bdc, 1, 1), kBlue);
    ReleaseDC(b1, bdc);
    InvalidateRect(b1, nullptr, TRUE);
    qel::ui::paint();
    EXPECT_NE(qel::ui::windowPixel(b1, 1, 1), kBlue);  // its owner drew it afresh (and drew nothing there)
    // And on the dialog itself; a context never released goes with the window.
    HDC ddc = GetDC(d);
    SetPixel(ddc, 4, 4, kBlue);
    EXPECT_EQ(qel::ui::windowPixel(d, 4, 4), kBlue);
    EXPECT_EQ(GetDC(reinterpret_cast<HWND>(0x7FFF0000)), nullptr);
    DestroyWindow(d);
}

// A palette button shows its 64 x 64 picture, loaded from a BMP file whose
// name is spelt in other cases, at its top-left corner.
TEST_F(OwnerDraw, PictureButtonShowsItsBitmap) {
    char dirName[] = "/tmp/qel_pictures_XXXXXX";
    ASSERT_NE(mkdtemp(dirName), nullptr);
    const std::string dir = dirName;
    std::filesystem::create_directories(dir + "/icons");
    {
        // A 24-bit bottom-up 64 x 64 file: red rising to the right, green downwards.
        const int w = 64, h = 64;
        const size_t stride = size_t(w) * 3;
        std::vector<unsigned char> b(54 + stride * h, 0);
        auto put32 = [&](size_t at, uint32_t v) {
            for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
        };
        b[0] = 'B';
        b[1] = 'M';
        put32(2, uint32_t(b.size()));
        put32(10, 54);
        put32(14, 40);
        put32(18, w);
        put32(22, h);
        b[26] = 1;
        b[28] = 24;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                size_t at = 54 + stride * size_t(h - 1 - y) + size_t(x) * 3;
                b[at] = 50;                // blue
                b[at + 1] = uint8_t(y * 4);  // green
                b[at + 2] = uint8_t(x * 4);  // red
            }
        FILE* f = std::fopen((dir + "/icons/fighter.bmp").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(b.data(), 1, b.size(), f);
        std::fclose(f);
    }
    HBITMAP picture = static_cast<HBITMAP>(LoadImageA(nullptr, (dir + "\\ICONS\\Fighter.BMP").c_str(), IMAGE_BITMAP,
                                                      0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION));
    ASSERT_NE(picture, nullptr);
    static HBITMAP s_picture;
    s_picture = picture;
    g_proc = [](HWND, UINT msg, WPARAM, LPARAM lp) -> INT_PTR {
        if (msg == WM_DRAWITEM) {
            const auto* di = reinterpret_cast<const DRAWITEMSTRUCT*>(lp);
            if (di->CtlID != 101) return TRUE;
            HDC mem = CreateCompatibleDC(di->hDC);
            HGDIOBJ old = SelectObject(mem, s_picture);
            BitBlt(di->hDC, 0, 0, 64, 64, mem, 0, 0, SRCCOPY);
            SelectObject(mem, old);
            DeleteDC(mem);
            return TRUE;
        }
        return msg == WM_INITDIALOG ? TRUE : FALSE;
    };
    HWND d = open("QELTEST_OWNERBUTTONS");
    qel::ui::paint();
    qel::ui::Dlg dlg(d);
    EXPECT_EQ(dlg.pixel(101, 0, 0), RGB(0, 0, 50));
    EXPECT_EQ(dlg.pixel(101, 10, 20), RGB(40, 80, 50));
    EXPECT_EQ(dlg.pixel(101, 63, 63), RGB(252, 252, 50));
    RECT rc{};
    GetClientRect(GetDlgItem(d, 101), &rc);
    ASSERT_GT(rc.right, 64);
    EXPECT_EQ(dlg.pixel(101, 64, 10), RGB(0, 0, 0));  // beyond the picture nothing was drawn
    DestroyWindow(d);
    EXPECT_TRUE(DeleteObject(picture));
    std::filesystem::remove_all(dir);
}

// An owner that invalidates and updates its button while drawing it does
// not draw without end.
TEST_F(OwnerDraw, DrawingThatInvalidatesItselfEnds) {
    g_proc = [](HWND d, UINT msg, WPARAM, LPARAM lp) -> INT_PTR {
        if (msg == WM_DRAWITEM && reinterpret_cast<const DRAWITEMSTRUCT*>(lp)->CtlID == 101) {
            HWND b = GetDlgItem(d, 101);
            InvalidateRect(b, nullptr, TRUE);
            UpdateWindow(b);
            return TRUE;
        }
        return msg == WM_INITDIALOG ? TRUE : FALSE;
    };
    HWND d = open("QELTEST_OWNERBUTTONS");
    qel::ui::paint();
    EXPECT_EQ(drawsOf(101), 1);
    qel::ui::paint();  // what it invalidated waits for the next pass
    EXPECT_EQ(drawsOf(101), 2);
    DestroyWindow(d);
}

// Dialogs and statics ask for their colours when painted: the dialog its
// own procedure (WM_CTLCOLORDLG), a static its parent (WM_CTLCOLORSTATIC);
// an answer that is no brush leaves the usual look.
TEST_F(OwnerDraw, DialogsAndStaticsAskTheirColoursWhenPainted) {
    static int s_asked;
    static INT_PTR s_dialogAnswer;
    s_asked = 0;
    s_dialogAnswer = reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_BTNSHADOW));
    g_proc = [](HWND, UINT msg, WPARAM wp, LPARAM) -> INT_PTR {
        if (msg == WM_CTLCOLORDLG) {
            ++s_asked;
            return s_dialogAnswer;
        }
        if (msg == WM_CTLCOLORSTATIC) {
            ++s_asked;
            SetTextColor(reinterpret_cast<HDC>(wp), RGB(255, 0, 0));
            return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_WINDOW));
        }
        return msg == WM_INITDIALOG ? TRUE : FALSE;
    };
    HWND d = open("QELTEST_TIPS");
    HWND label = nullptr;
    for (HWND h : qel::ui::detail::children(d))
        if (qel::ui::detail::control(h)->kind == qel::ui::detail::Kind::Static) label = h;
    ASSERT_NE(label, nullptr);
    qel::ui::paint();
    EXPECT_EQ(s_asked, 2);
    const auto* dc = qel::ui::detail::control(d);
    EXPECT_TRUE(dc->hasBackground);
    EXPECT_EQ(dc->background, GetSysColor(COLOR_BTNSHADOW));
    const auto* sc = qel::ui::detail::control(label);
    EXPECT_TRUE(sc->hasBackground);
    EXPECT_EQ(sc->background, RGB(255, 255, 255));
    EXPECT_TRUE(sc->hasTextColor);
    EXPECT_EQ(sc->textColorAsked, RGB(255, 0, 0));
    qel::ui::paint();
    EXPECT_EQ(s_asked, 2);  // not on idle frames
    SetDlgItemTextA(d, 500, "12");  // an edit box: nothing to ask
    SendMessageA(label, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("Rate:"));
    s_dialogAnswer = 1;  // no brush
    InvalidateRect(d, nullptr, TRUE);
    qel::ui::paint();
    EXPECT_EQ(s_asked, 4);
    EXPECT_FALSE(qel::ui::detail::control(d)->hasBackground);
    DestroyWindow(d);
}

}  // namespace
