/*
 * Shows the profiler's sections in a modeless list window and lets a check box switch profiling.
 * Profiler_ShowDialog creates the window, its dialog procedure builds one row per section on
 * WM_INITDIALOG, and Profiler_vRefreshDialog later rewrites the number cells. They share g_dialog,
 * the handle of the one open dialog, and g_lastRefresh, the time of the last fill.
 */
#include "game/shell/devtools/profiler_dialog.h"

#include "game/shell/devtools/dialogs.h"
#include "game/shell/devtools/dialogs_host.h"
#include "game/foundation/profiler.h"
#include "platform/time/time.h"

#include <cstdio>

namespace {

constexpr int IDC_PROFILE_LIST = 1001;
constexpr int IDC_PROFILE_ON = 1002;
constexpr DWORD kRefreshMs = 1000;

HWND g_dialog = nullptr;
DWORD g_lastRefresh = 0;

// LVM_SETITEMTEXTA takes the row in wParam; the structure carries only the column and the text.
void setCell(HWND list, int row, int column, const char* text) {
    LVITEMA item{};
    item.iSubItem = column;
    item.pszText = const_cast<char*>(text);
    SendMessageA(list, LVM_SETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

// Rewrites the cells of the three number columns only, so the rows must already have been inserted
// in section order.
void fillRows() {
    HWND list = GetDlgItem(g_dialog, IDC_PROFILE_LIST);
    if (!list) return;
        char text[32];
    for (int i = 0; i < kProfilerSectionCount; ++i) {
        std::snprintf(text, sizeof text, "%d", Profiler_pGetSection(i)->iTime);
        setCell(list, i, 1, text);
        std::snprintf(text, sizeof text, "%d%%", Profiler_pGetSection(i)->iPercent);
        setCell(list, i, 2, text);
        std::snprintf(text, sizeof text, "%d", Profiler_pGetSection(i)->iCount);
        setCell(list, i, 3, text);
    }
    for (int c = 0; c < 4; ++c) SendMessageA(list, LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(c), LVSCW_AUTOSIZE_USEHEADER);
}

// Takes back the cursor count that Profiler_ShowDialog added.
void close(HWND dialog) {
    DestroyWindow(dialog);
    g_dialog = nullptr;
    ShowCursor(FALSE);
}

}  // namespace

INT_PTR CALLBACK_ProfileDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM) {
    switch (msg) {
        case WM_INITDIALOG: {
            // Set before fillRows, which finds the list through it; CreateDialogParamA has not
            // returned yet at this point.
            g_dialog = dialog;
            HWND list = GetDlgItem(dialog, IDC_PROFILE_LIST);
            const char* const headers[4] = {"Name", "Time", "%", "#"};
            const int widths[4] = {160, 50, 50, 50};
            Dlg_vSetListColumns(list, headers, widths, 4);
                        for (int i = 0; i < kProfilerSectionCount; ++i) {
                LVITEMA item{};
                item.mask = LVIF_TEXT;
                item.iItem = i;
                item.pszText = const_cast<char*>(Profiler_pGetSection(i)->acName);  // leading blanks kept
                SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
            }
            CheckDlgButton(dialog, IDC_PROFILE_ON, bProfilerOn ? BST_CHECKED : BST_UNCHECKED);
            fillRows();  // the rows are filled at once
            // Starts the interval here, so the first refresh comes no sooner than 1000 ms after
            // opening.
            g_lastRefresh = timeGetTime();
            return TRUE;
        }
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case IDC_PROFILE_ON:
                    bProfilerOn = IsDlgButtonChecked(dialog, IDC_PROFILE_ON) == BST_CHECKED ? 1 : 0;
                    return TRUE;
                case IDOK:
                case IDCANCEL:
                    close(dialog);
                    return TRUE;
                default:
                    break;
            }
            break;
        case WM_DESTROY:
            // Also covers destruction that does not go through close; the handle of another dialog
            // is left alone.
            if (g_dialog == dialog) g_dialog = nullptr;
            break;
        default:
            break;
    }
    return FALSE;
}

void Profiler_ShowDialog() {
    if (g_dialog && IsWindow(g_dialog)) return;
    g_dialog = nullptr;
    HWND dialog = CreateDialogParamA(DlgHost_hInstance(), "PROFILE", DlgHost_hWindow(), CALLBACK_ProfileDlgProc, 0);
    // Without a window the cursor count must not be raised.
    if (!dialog) return;
    g_dialog = dialog;
    ShowCursor(TRUE);
}

void Profiler_vRefreshDialog() {
    if (!g_dialog || !IsWindow(g_dialog)) return;
    DWORD now = timeGetTime();
    if (qel::time::elapsedMs(g_lastRefresh, now) < kRefreshMs) return;
    g_lastRefresh = now;
    fillRows();
}

HWND Profiler_hDialog() { return g_dialog; }
