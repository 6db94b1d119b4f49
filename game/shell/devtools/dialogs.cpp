/*
 * Supports the developer dialogs: it opens and closes them, keeps numeric fields in step with
 * their values, fills trees and lists, and runs one set of tooltips. Opening and closing share the
 * cursor's show count and a count of running modal dialogs, so a dialog opened here should be
 * closed through Dlg_vCloseDialog. The tooltip calls share one state and have an order: name the
 * dialog, create the tips, then free them before creating others.
 */
#include "game/shell/devtools/dialogs.h"

#include "game/shell/devtools/dialogs_host.h"
#include "platform/base/strings.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

int g_modalNesting = 0;

struct ToolTipState {
    HWND dialog = nullptr;
    HINSTANCE instance = nullptr;
    HWND window = nullptr;
    bool hooked = false;
    // The controls that were registered, kept so that Dlg_vFreeToolTips removes exactly those.
    std::vector<HWND> tools;
};
ToolTipState g_tips;

// Our platform layer reports itself as a system of the NT family.
bool isNtFamily() { return true; }

bool isStatic(HWND hwnd) {
    char cls[32] = {};
    GetClassNameA(hwnd, cls, sizeof cls);
    return qel::stricmp(cls, "STATIC") == 0;
}

BOOL collectChild(HWND child, LPARAM param) {
    reinterpret_cast<std::vector<HWND>*>(param)->push_back(child);
    return TRUE;
}

// Used both to add and to remove a tool. The tooltip control recognises a tool by its hwnd and uId
// together, so both calls must build the same pair. The callback text makes the control ask the
// dialog for the words when a tip is due.
TOOLINFOA toolFor(HWND child) {
    TOOLINFOA ti{};
    ti.cbSize = sizeof ti;
    ti.uFlags = TTF_IDISHWND;
    ti.hwnd = g_tips.dialog;
    ti.uId = reinterpret_cast<UINT_PTR>(child);
    ti.hinst = g_tips.instance;
    ti.lpszText = LPSTR_TEXTCALLBACKA;
    return ti;
}

}  // namespace

// A modeless call returns 1 whether or not a dialog appeared. A modal call returns 0 outside
// windowed mode, otherwise the result the dialog ended with.
int Dlg_iOpenDialog(const char* templateName, DLGPROC proc, int modeless) {
    HWND owner = DlgHost_hWindow();
    HINSTANCE instance = DlgHost_hInstance();
    if (modeless) {
        if (DlgHost_bWindowed()) {
            // The cursor shows only when a dialog opens (else nothing would
            // hide it again).
            if (CreateDialogParamA(instance, templateName, owner, proc, 0)) ShowCursor(TRUE);
        }
        return 1;
    }
    if (!DlgHost_bWindowed()) return 0;
    ShowCursor(TRUE);
    // DialogBoxParamA returns only when the dialog has ended, so the count is raised for exactly
    // that time and grows when one modal dialog opens another.
    ++g_modalNesting;
    INT_PTR r = DialogBoxParamA(instance, templateName, owner, proc, 0);
    --g_modalNesting;
    return static_cast<int>(r);
}

// Unlike Dlg_iOpenDialog this does not ask for windowed mode. The param reaches the dialog
// procedure with WM_INITDIALOG.
int Dlg_iOpenDialogParam(const char* templateName, DLGPROC proc, int modeless, LPARAM param) {
    HWND owner = DlgHost_hWindow();
    HINSTANCE instance = DlgHost_hInstance();
    if (modeless) {
        if (CreateDialogParamA(instance, templateName, owner, proc, param)) ShowCursor(TRUE);
        return 1;
    }
    ShowCursor(TRUE);
    ++g_modalNesting;
    INT_PTR r = DialogBoxParamA(instance, templateName, owner, proc, param);
    --g_modalNesting;
    return static_cast<int>(r);
}

// Hiding the cursor balances the ShowCursor(TRUE) of the opening call, since Windows counts these
// calls. Only the low byte of the result gets through to a modal caller: 256 arrives as 0 and -1
// as 255. A modeless dialog drops the result.
void Dlg_vCloseDialog(HWND dialog, int result) {
    ShowCursor(FALSE);
    // A modeless dialog closed while a modal one runs is destroyed all the
    // same: ending it would only hide it and leave it behind.
    if (g_modalNesting != 0 && qel::ui::isModalDialog(dialog))
        EndDialog(dialog, result & 0xFF);
    else
        DestroyWindow(dialog);
}

int Dlg_iModalNesting() { return g_modalNesting; }

// Clamps the value, shows it in both controls and returns what was shown, which the caller should
// store. With limits 0 and 100, 120 becomes 100. If the limits cross, the maximum wins because it
// is tested last.
int Dlg_iSetScrollValue(HWND scrollBar, int value, int minimum, int maximum, HWND edit) {
    if (value < minimum) value = minimum;
    if (value > maximum) value = maximum;
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    SendMessageA(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
    SetScrollPos(scrollBar, SB_CTL, value, TRUE);
    return value;
}

// A negative step moves down. From 98 a step of 5 with a maximum of 100 stops at 100.
int Dlg_iStepScrollValue(HWND scrollBar, int value, int step, int minimum, int maximum, HWND edit) {
    return Dlg_iSetScrollValue(scrollBar, value + step, minimum, maximum, edit);
}

float Dlg_fStepFloatValue(float value, float step, float minimum, float maximum, HWND edit) {
    float v = value + step;
    if (v < minimum) v = minimum;
    if (v > maximum) v = maximum;
    // Large enough for the longest float in this format: a sign, 39 digits, the point and 6
    // decimals. The returned value keeps its full precision, while the edit field shows only those
    // decimals.
    char text[64];
    std::snprintf(text, sizeof text, "%f", static_cast<double>(v));
    SendMessageA(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
    return v;
}

HTREEITEM Dlg_hInsertTreeItem(HWND tree, const char* text, LPARAM param, HTREEITEM parent) {
    TVINSERTSTRUCTA is{};
    // A param of 0 puts the item at the root whatever parent is given, so a child item needs a
    // non-zero param.
    is.hParent = param == 0 ? TVI_ROOT : parent;
    is.hInsertAfter = TVI_LAST;
    is.item.mask = TVIF_TEXT | TVIF_PARAM;
    is.item.pszText = const_cast<char*>(text ? text : "");
    is.item.lParam = param;
    return reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&is)));
}

void Dlg_vSetListColumns(HWND list, const char* const* headers, const int* widths, int count) {
    // Mask and value are the same bit, so the list's other extended styles stay as they are.
    SendMessageA(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    for (int c = 0; c < count; ++c) {
        LVCOLUMNA col{};
        col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
        col.pszText = const_cast<char*>(headers[c]);
        col.cx = widths[c];
        col.iSubItem = c;
        SendMessageA(list, LVM_INSERTCOLUMNA, static_cast<WPARAM>(c), reinterpret_cast<LPARAM>(&col));
    }
}

// Any type other than 2 or 3 selects button 402, which Dlg_iTypeFromRadioId turns back into 1. A
// type of 0 therefore returns as 1 after a round trip.
int Dlg_iRadioIdFromType(int cullMode) {
    if (cullMode == 2) return 400;
    if (cullMode == 3) return 401;
    return 402;
}

int Dlg_iTypeFromRadioId(int controlId) {
    if (controlId == 400) return 2;
    if (controlId == 401) return 3;
    return 1;
}

void Dlg_vSetToolTipDialog(HWND dialog, HINSTANCE instance) {
    g_tips.dialog = dialog;
    g_tips.instance = instance;
}

// Returns 1 also when tooltips are switched off. No window exists then, and Dlg_vFreeToolTips
// returns 0.
int Dlg_bInitToolTips() {
    if (isNtFamily() && DlgHost_iEnable2000ToolTips() == 0) return 1;
    if (!IsWindow(g_tips.dialog)) return 0;
    InitCommonControls();
    std::string title = std::string(DlgHost_pcProductName()) + " Tool Tips";
    // The tooltip window is owned by the dialog; the window module keeps it
    // beside the dialog's controls (it never becomes a native window).
    HWND tip = CreateWindowExA(0, "tooltips_class32", title.c_str(), WS_CHILD | TTS_ALWAYSTIP, CW_USEDEFAULT,
                               CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, g_tips.dialog, nullptr,
                               g_tips.instance, nullptr);
    if (!tip) return 0;
    // Stored before the controls are listed, so that Dlg_vFreeToolTips can still destroy the
    // window if the listing fails.
    g_tips.window = tip;
    std::vector<HWND> children;
    if (!EnumChildWindows(g_tips.dialog, collectChild, reinterpret_cast<LPARAM>(&children))) return 0;
    for (HWND child : children) {
        // EnumChildWindows also visits children of children; only the dialog's direct controls get
        // a tip, and static labels get none.
        if (GetParent(child) != g_tips.dialog || isStatic(child)) continue;
        TOOLINFOA ti = toolFor(child);
        SendMessageA(tip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti));
        g_tips.tools.push_back(child);
    }
    // The runtime asks the dialog for a tip when the pointer rests on a
    // control, so no message hook is needed to relay the mouse.
    g_tips.hooked = true;
    return 1;
}

int Dlg_vFreeToolTips() {
    if (!g_tips.window) return 0;
    g_tips.hooked = false;
    // The tooltip window may already have gone together with its dialog. The list and the handle
    // are cleared in either case, while the dialog and instance stay set for another
    // Dlg_bInitToolTips.
    if (IsWindow(g_tips.window)) {
        for (HWND child : g_tips.tools) {
            TOOLINFOA ti = toolFor(child);
            SendMessageA(g_tips.window, TTM_DELTOOLA, 0, reinterpret_cast<LPARAM>(&ti));
        }
        DestroyWindow(g_tips.window);
    }
    g_tips.tools.clear();
    g_tips.window = nullptr;
    return 1;
}

HWND Dlg_hToolTipWindow() { return g_tips.window; }
