// The Movie Scripter window and its command dialogs, on the dialog runtime.
#include "game/scripting/moviescripter.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game/foundation/qelerror.h"
#include "game/players/playerservices.h"
#include "game/scripting/moviecommands.h"
#include "game/scripting/moviescript.h"
#include "game/shell/config/settings.h"
#include "game/shell/devtools/dialogs.h"
#include "game/shell/devtools/dialogs_host.h"

namespace {

// Ids of the main window's controls, plus one item added to its system menu. That item, 4000, is
// 0xFA0: its low four bits are clear, as Windows uses those bits itself in WM_SYSCOMMAND, and it
// lies below the system's own commands, so the window procedure can compare wParam with it
// directly.
enum : int {
    IDC_MS_KIND = 1000,
    IDC_MS_LIST = 1001,
    IDC_MS_MODIFY = 1002,
    IDC_MS_DELETE = 1003,
    IDC_MS_ADD = 1004,
    IDC_MS_NEW = 1005,
    IDC_MS_LOAD = 1006,
    IDC_MS_SAVE = 1007,
    IDC_MS_FRAME_SPIN = 1008,
    IDC_MS_SAVE_AS = 1009,
    IDC_MS_SHIFT = 1010,
    IDC_MS_REWIND = 2000,
    IDC_MS_PLAY = 2001,
    IDC_MS_PAUSE = 2002,
    IDC_MS_GOTO = 2004,
    IDC_MS_FRAME = 2005,
    IDC_MS_CURRENT = 2006,
    IDC_MS_GROUP = 3000,
    IDM_MS_REINIT = 4000,
};
// The upper end of the spin button ranges. Typed numbers are checked separately when they are
// read, and those checks do not use this limit.
constexpr int kMaxFrame = 16959;
constexpr UINT kSetRedraw = 0x000B;  // the list is redrawn once, after its rows
// The order is part of the logic: the entries are added to the combo box in this order, and vAdd
// switches on the chosen index, 0 for "CAMERA SET" up to 5 for "PAUSE ACTION". A new or moved
// entry needs the same change there.
const char* const kKindEntries[] = {"CAMERA SET", "CAMERA TRACK", "CAMERA ORBIT", "FADE", "FUNKY TEXT", "PAUSE ACTION"};

struct CommandDialog;

// The state of the one Movie Scripter window. It also carries the arguments of the modal dialogs:
// they are opened with a zero parameter, so their procedures read here which command and which
// kind they work on. A non-null hDialog is what marks the window as open.
struct stcMovieScripterWindow {
    HWND hDialog = nullptr;
    int iSelected = -1;  // the command a dialog changes; -1 adds one
    bool bBusy = false;  // a message of the window is being handled
    // Set for as long as a modal command or time dialog runs. A second one would overwrite
    // iSelected and the fields below while the first still reads them.
    bool bSubOpen = false;
    // Valid only while vOpenCommandDialog is waiting for its dialog; it is null the rest of the
    // time.
    const CommandDialog* pCommandDialog = nullptr;  // the open command dialog's kind
    bool bShiftDialog = false;                      // the time dialog shifts (else modifies)
};
stcMovieScripterWindow g_Window;

cssMovieScript* Script() { return g_pMovieScript; }

// The owner of the window's modal dialogs and file boxes: the game window
// (the modal loop holds the Movie Scripter itself while one is open).
HWND ModalOwner(HWND dialog) {
    HWND game = DlgHost_hWindow();
    return game ? game : dialog;
}

// Cuts at whichever separator comes last, so mixed paths work: "movies\old/intro.mvs" gives
// "intro.mvs". A path with no separator is returned whole.
std::string BaseName(const char* path) {
    const char* slash = std::strrchr(path, '\\');
    const char* slash2 = std::strrchr(path, '/');
    if (slash2 && (!slash || slash2 > slash)) slash = slash2;
    return slash ? slash + 1 : path;
}

std::string ScriptName(bool forQuestion) {
    cssMovieScript* s = Script();
    if (!s || s->bUntitled) return forQuestion ? "UNTITLED script" : "UNTITLED";
    return BaseName(s->acFileName);
}

// Compares first so that repeated updates with the same text cause no repaint. Only the first 511
// characters are read back, so a longer text counts as changed each time.
void vSetTextIfChanged(HWND window, const std::string& text) {
    if (!window) return;
    char now[512] = {};
    GetWindowTextA(window, now, sizeof now);
    // Through the window's own message: a control keeps the text it draws.
    if (text != now) SendMessageA(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

// EnableWindow is called whatever the present state is. An id the dialog does not have is skipped,
// which lets callers name controls without checking the template.
void vEnableIfChanged(HWND dialog, int id, bool on) {
    if (HWND item = GetDlgItem(dialog, id)) EnableWindow(item, on ? TRUE : FALSE);
}

// A whole number typed in a field; false for anything else.
bool bReadNumber(HWND dialog, int id, long& out, int base = 10) {
    char text[64] = {};
    GetDlgItemTextA(dialog, id, text, sizeof text);
    char* end = nullptr;
    // strtoll reports overflow only through errno and does not reset it on success, so an old
    // error would otherwise make a good number fail.
    errno = 0;
    const long long v = std::strtoll(text, &end, base);
    while (end && *end == ' ') ++end;
    // Characters left after the number fail the read: "12 " gives 12, but "12a" and an empty field
    // are refused. The range test keeps callers' later casts to int lossless. On failure `out` is
    // left untouched, so callers keep the value they started with.
    if (end == text || (end && *end) || errno != 0 || v < INT_MIN || v > INT_MAX) return false;
    out = static_cast<long>(v);
    return true;
}

// A decimal number typed in a field, read without a check (anything else reads as 0).
float fReadDecimal(HWND dialog, int id) {
    char text[64] = {};
    GetDlgItemTextA(dialog, id, text, sizeof text);
    // strtof stops at the first character that does not fit, so "2.5m" reads as 2.5.
    return std::strtof(text, nullptr);
}

void vSetDecimal(HWND dialog, int id, float value) {
    char text[48];
    // %g keeps six significant digits and drops trailing zeros: 1.50 shows as "1.5", and 1234567
    // as "1.23457e+06". The text in the field is what fReadDecimal reads back on OK.
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    SetDlgItemTextA(dialog, id, text);
}

// With a null title the system shows its own "Error" caption.
void vError(HWND owner, const char* text) { MessageBoxA(owner, text, nullptr, MB_OK | MB_ICONSTOP); }

// Shows the hourglass for the length of a scope and puts the earlier cursor back on every way out.
// Callers open an inner block around the slow call where the cursor should return before the rest
// of the work is done.
class WaitCursor {
public:
    WaitCursor() : previous_(SetCursor(LoadCursorA(nullptr, IDC_WAIT))) {}
    ~WaitCursor() { SetCursor(previous_); }

private:
    HCURSOR previous_;
};

// The cast only satisfies the structure's type; setting a text does not write to it. The row must
// already exist, because this message fills in a cell and does not insert one.
void vSetCell(HWND list, int row, int column, const char* text) {
    LVITEMA item{};
    item.iSubItem = column;
    item.pszText = const_cast<char*>(text);
    SendMessageA(list, LVM_SETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

// Starting the search at -1 makes the list look from its first row. The result is -1 when no row
// is selected or the list is missing, and callers take that as "nothing chosen".
int iListSelection(HWND dialog) {
    HWND list = GetDlgItem(dialog, IDC_MS_LIST);
    return list ? static_cast<int>(SendMessageA(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED)) : -1;
}

void vEnableRowButtons(HWND dialog, bool on) {
    for (int id : {IDC_MS_MODIFY, IDC_MS_SHIFT, IDC_MS_DELETE}) vEnableIfChanged(dialog, id, on);
}

// The list of commands, one row each, with `select` selected (-1: none).
void vFillList(HWND dialog, int select) {
    HWND list = GetDlgItem(dialog, IDC_MS_LIST);
    cssMovieScript* s = Script();
    if (!list || !s) return;
    MovieCommands& commands = Movie_Commands();
    // Drawing is switched off only after the early return above, and there is no other return
    // before it is switched on again at the end, so the list cannot stay frozen.
    SendMessageA(list, kSetRedraw, FALSE, 0);
    SendMessageA(list, LVM_DELETEALLITEMS, 0, 0);
    for (int i = 0; i < s->iCommandCount(); ++i) {
        const CUIAction& c = *s->pCommand(i);
        char time[48];
        if (commands.iKind(c) == kMovieCameraSet)
            std::snprintf(time, sizeof time, "%d - %d", commands.iFrame(c), commands.iLastFrame(c));
        else
            std::snprintf(time, sizeof time, "%d", commands.iFrame(c));
        // Inserting creates the row with its time in column 0; the action text in column 1 can
        // only be set afterwards.
        LVITEMA item{};
        item.mask = LVIF_TEXT;
        item.iItem = i;
        item.pszText = time;
        SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
        std::string action = commands.sText(c);
        // A command without a comment of its own is shown by its generated description, cut to 127
        // characters.
        if (action.empty()) action = commands.sDescribe(c).substr(0, 127);
        vSetCell(list, i, 1, action.c_str());
    }
    // Sizes both columns to the wider of header and contents; the last one also takes up the
    // remaining width. The count must match the columns made in WM_INITDIALOG.
    for (int c = 0; c < 2; ++c) SendMessageA(list, LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(c), LVSCW_AUTOSIZE_USEHEADER);
    SetFocus(list);
    // An index past the end is allowed and selects nothing. Deletion relies on this: after row 4
    // of 5 is deleted, 4 is no longer below the count of 4, so the row buttons are disabled.
    if (select >= 0 && select < s->iCommandCount()) {
        LVITEMA state{};
        state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        state.state = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageA(list, LVM_SETITEMSTATE, static_cast<WPARAM>(select), reinterpret_cast<LPARAM>(&state));
        SendMessageA(list, LVM_ENSUREVISIBLE, static_cast<WPARAM>(select), FALSE);
        // The buttons are set here directly because the list's own change notification is ignored
        // while the window is handling a message, which is when this function often runs.
        vEnableRowButtons(dialog, true);
    } else {
        vEnableRowButtons(dialog, false);
    }
    SendMessageA(list, kSetRedraw, TRUE, 0);
}

// Pausing also clears both scenario editor flags. IDC_MS_PLAY clears the same two, so the modes
// differ in bPause alone.
void vPauseGame() {
    g_Settings.bPause = 1;
    g_Settings.Scenario.flag_scenario_edit_mode = 0;
    g_Settings.bScenarioEditorPause = 0;
}

// The system's file box for a script (save: the name proposed in `file`).
bool bAskScriptFile(HWND dialog, bool save, char* file, DWORD size) {
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = ModalOwner(dialog);
    // The filter is a list of label and pattern pairs, each ended by a zero, with one more zero to
    // end the list. The last written \0 and the literal's own terminator supply those two.
    ofn.lpstrFilter = "Movie Scripts(*.mvs)\0*.mvs\0";
    ofn.lpstrFile = file;
    ofn.nMaxFile = size;
    ofn.lpstrDefExt = save ? "mvs" : nullptr;
    ofn.Flags = (save ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST) | OFN_HIDEREADONLY;
    // Cancelling and a failure of the box both come back as false, and callers then leave the
    // script as it is. `file` is read as the first proposal as well as written, so it must hold a
    // terminated string on entry.
    return (save ? GetSaveFileNameA(&ofn) : GetOpenFileNameA(&ofn)) != FALSE;
}

bool bSaveAs(HWND dialog) {
    cssMovieScript* s = Script();
    if (!s) return false;
    char file[260] = {};
    // Proposes the present file; an untitled script starts with an empty name field.
    if (!s->bUntitled) std::snprintf(file, sizeof file, "%s", s->acFileName);
    if (!bAskScriptFile(dialog, true, file, sizeof file)) return false;
    const WaitCursor wait;
    return s->bSaveFile(file);
}

bool bSave(HWND dialog) {
    cssMovieScript* s = Script();
    if (!s) return false;
    // An untitled script has no file to write to, so the author is asked for one; cancelling that
    // box makes the save count as failed.
    if (s->bUntitled) return bSaveAs(dialog);
    const WaitCursor wait;
    return s->bSaveFile(s->acFileName);
}

// The question before the script is dropped: false when the author cancels
// or the save fails.
bool bMaySaveFirst(HWND dialog) {
    cssMovieScript* s = Script();
    // Without a script, or with no changes, there is nothing to lose and no question is asked.
    if (!s || !s->bModified) return true;
    char question[400];
    std::snprintf(question, sizeof question, "Save changes to \"%s\" before closing?", ScriptName(true).c_str());
    const int answer = MessageBoxA(dialog, question, "Movie Scripter", MB_YESNOCANCEL);
    if (answer == IDCANCEL) return false;
    // Yes allows the caller to go on only if the save worked, so cancelling the file box also
    // calls off the closing or the new script.
    if (answer == IDYES) return bSave(dialog);
    return true;
}

// --- Command dialogs ---------------------------------------------------------------------------------

// What a command dialog adds or changes: the kind, and its template and name.
struct CommandDialog {
    int iKind;
    const char* pcTemplate;
    const char* pcName;
};
// All six kinds share CommandDlgProc but not a layout: the same control id means different things
// in each template. Id 1002, for example, is a duration for Camera Set and Fade, the move
// percentage for Camera Track and the X position for Funky Text.
const CommandDialog kCameraSetDialog{kMovieCameraSet, "MOVIESCRIPT_MODIFYCAM", "Camera Set"};
const CommandDialog kCameraTrackDialog{kMovieCameraTrack, "MOVIESCRIPT_MODIFYCAM2", "Camera Track"};
const CommandDialog kCameraOrbitDialog{kMovieCameraOrbit, "MOVIESCRIPT_MODIFYCAM3", "Camera Orbit"};
const CommandDialog kFadeDialog{kMovieFade, "MOVIESCRIPT_FADE", "Fade"};
const CommandDialog kMatrixDialog{kMovieMatrix, "MOVIESCRIPT_MATRIX", "Pause Action"};
const CommandDialog kTextDialog{kMovieFunkyText, "MOVIESCRIPT_FUNKYTEXT", "Funky Text"};

// Null means the dialog is adding a command; CommandDlgProc uses this to tell adding from
// changing.
CUIAction* pSelectedCommand() {
    return g_Window.iSelected >= 0 && Script() ? Script()->pCommand(g_Window.iSelected) : nullptr;
}

// Stores the dialog's values: a new command recorded and given its frame,
// or the selected one changed and given its frame.
void vApply(HWND owner, int frame, const stcMovieCommandFields& fields, const char* comment) {
    cssMovieScript* s = Script();
    MovieCommands& commands = Movie_Commands();
    int index = g_Window.iSelected;
    if (index < 0) {
        // The new command is a temporary: it is filled, handed to the script and deleted again.
        // From there on the command is reached only through its index in the script.
        CUIAction* made = commands.pNew(g_Window.pCommandDialog->iKind);
        if (!made) return;
        commands.vSetFields(*made, fields);
        index = s->iAddCommand(*made);
        commands.vDelete(made);
        if (index < 0) return;
    } else {
        commands.vSetFields(*s->pCommand(index), fields);
    }
    // A null `comment` means the dialog has no comment field and leaves the text alone; an empty
    // one means the author cleared it, and the text is removed.
    if (comment) commands.vSetText(*s->pCommand(index), *comment ? comment : nullptr);
    // This comes last because setting the frame may return a different index, and the steps above
    // still need the old one. The returned index is the row to select.
    index = s->iSetCommandFrame(index, frame);
    vFillList(owner, index);
}

// The caption follows the mode, for example Add "Fade" for a new command and Modify "Fade" for a
// selected one.
void vSetCaption(HWND dialog, const char* name) {
    char caption[96];
    std::snprintf(caption, sizeof caption, "%s \"%s\"", g_Window.iSelected < 0 ? "Add" : "Modify", name);
    SetWindowTextA(dialog, caption);
}

void vSetSpin(HWND dialog, int id, int lo, int hi) {
    if (HWND spin = GetDlgItem(dialog, id)) SendMessageA(spin, UDM_SETRANGE32, static_cast<WPARAM>(lo), hi);
}

// Serves all command templates. WM_INITDIALOG fills the fields from the selected command or from
// defaults; OK checks them one at a time, and only when all pass does vApply store them. A failed
// check shows its message and leaves the dialog open with the script unchanged.
INT_PTR CommandDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM) {
    // Windows sends messages here even before WM_INITDIALOG, so the pointer must be set before the
    // dialog is created and stay set until it has ended.
    const CommandDialog& d = *g_Window.pCommandDialog;
    MovieCommands& commands = Movie_Commands();
    cssMovieScript* s = Script();
    if (msg == WM_INITDIALOG) {
        vSetCaption(dialog, d.pcName);
        stcMovieCommandFields f;
        // A new command is proposed at the frame the script is on now.
        int frame = s ? s->iCurrentFrame : 0;
        if (CUIAction* c = pSelectedCommand()) {
            commands.bGetFields(*c, f);
            frame = commands.iFrame(*c);
        } else if (CUIAction* fresh = commands.pNew(d.iKind)) {
            // When adding, a throwaway command supplies the starting values for its kind.
            commands.bGetFields(*fresh, f);
            commands.vDelete(fresh);
        }
        const bool adding = !pSelectedCommand();
        std::string comment = adding ? std::string() : commands.sText(*pSelectedCommand());
        SetDlgItemInt(dialog, 1000, static_cast<UINT>(frame), FALSE);
        vSetSpin(dialog, 1001, 0, kMaxFrame);
        if (d.iKind == kMovieCameraSet) {
            // Shown by its arrival: the frame it starts at and the frames it takes.
            if (adding) f.bTrack = false;
            // Both the first and last frame count, hence the -1: a command at frame 100 taking 30
            // frames shows 129. OK reverses it: 129 - 30 + 1 = 100.
            SetDlgItemInt(dialog, 1000, static_cast<UINT>(frame + f.iDuration - 1), FALSE);
            SetDlgItemInt(dialog, 1002, static_cast<UINT>(f.iDuration), TRUE);
            vSetSpin(dialog, 1003, 0, kMaxFrame);
            vSetDecimal(dialog, 1004, f.fHDist);
            vSetDecimal(dialog, 1006, f.fVDist);
            vSetSpin(dialog, 1005, -kMaxFrame, kMaxFrame);
            vSetSpin(dialog, 1007, -kMaxFrame, kMaxFrame);
            CheckDlgButton(dialog, 1009, f.bSmooth ? BST_CHECKED : BST_UNCHECKED);
            CheckDlgButton(dialog, 1008, f.bStick ? BST_CHECKED : BST_UNCHECKED);
            CheckDlgButton(dialog, 1010, f.bTrack ? BST_CHECKED : BST_UNCHECKED);
            // The track box starts enabled only with the stick box ticked; the 1008 handler below
            // keeps it so.
            vEnableIfChanged(dialog, 1010, f.bStick);
            SetDlgItemTextA(dialog, 1012, comment.c_str());
        } else if (d.iKind == kMovieCameraTrack) {
            vSetDecimal(dialog, 1006, f.fTrackDist);
            // Fractions are shown as percentages. Adding 0.5 before the cast rounds to the nearest
            // whole number: 0.576 becomes 57.6, then 58.1, and shows as 58.
            SetDlgItemInt(dialog, 1002, static_cast<UINT>(static_cast<int>(f.fMove * 100.0f + 0.5f)), TRUE);
            SetDlgItemInt(dialog, 1004, static_cast<UINT>(static_cast<int>(f.fFace * 100.0f + 0.5f)), TRUE);
            vSetSpin(dialog, 1007, -kMaxFrame, kMaxFrame);
            vSetSpin(dialog, 1003, 0, 100);
            vSetSpin(dialog, 1005, 0, 100);
            SetDlgItemTextA(dialog, 1008, comment.c_str());
        } else if (d.iKind == kMovieCameraOrbit) {
            // Shown as whole numbers.
            SetDlgItemInt(dialog, 1006, static_cast<UINT>(static_cast<int>(f.fEndDist)), TRUE);
            // The casts cut towards zero, so 22.5 shows as 22. OK reads these fields with
            // fReadDecimal, so a typed fraction is accepted.
            SetDlgItemInt(dialog, 1002, static_cast<UINT>(static_cast<int>(f.fAngle)), TRUE);
            SetDlgItemInt(dialog, 1004, static_cast<UINT>(static_cast<int>(f.fStep)), TRUE);
            for (int spin : {1003, 1005, 1007}) vSetSpin(dialog, spin, -kMaxFrame, kMaxFrame);
            SetDlgItemTextA(dialog, 1008, comment.c_str());
        } else if (d.iKind == kMovieFade) {
            SetDlgItemInt(dialog, 1002, static_cast<UINT>(f.iDuration), TRUE);
            vSetSpin(dialog, 1003, 0, kMaxFrame);
            CheckDlgButton(dialog, 1004, f.bFadeIn ? BST_CHECKED : BST_UNCHECKED);
            CheckDlgButton(dialog, 1005, f.bNoisy ? BST_CHECKED : BST_UNCHECKED);
        } else if (d.iKind == kMovieMatrix) {
            SetDlgItemInt(dialog, 1002, static_cast<UINT>(f.iDuration), TRUE);
            SetDlgItemInt(dialog, 1004, static_cast<UINT>(f.iSpeed), TRUE);
            vSetSpin(dialog, 1003, 0, kMaxFrame);
            vSetSpin(dialog, 1005, 0, 100);
        } else {
            SetDlgItemInt(dialog, 1010, static_cast<UINT>(f.iStay), TRUE);
            SetDlgItemInt(dialog, 1002, static_cast<UINT>(f.iX), TRUE);
            SetDlgItemInt(dialog, 1004, static_cast<UINT>(f.iY), TRUE);
            SetDlgItemInt(dialog, 1008, static_cast<UINT>(f.iFontSize), TRUE);
            char color[16];
            // The colour is shown in hexadecimal without a prefix and is read back in base 16.
            std::snprintf(color, sizeof color, "%X", static_cast<unsigned>(f.iColor));
            SetDlgItemTextA(dialog, 1006, color);
            SetDlgItemTextA(dialog, 1007, f.sText.c_str());
        }
        return TRUE;
    }
    if (msg != WM_COMMAND) return FALSE;
    if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
        return TRUE;
    }
    // "...and track" goes with "Stick to destination on arrival".
    if (d.iKind == kMovieCameraSet && LOWORD(wParam) == 1008) {
        // The kind is tested first because id 1008 is a different control in other templates. This
        // must also stay ahead of the IDOK test, which returns for every other id.
        vEnableIfChanged(dialog, 1010, IsDlgButtonChecked(dialog, 1008) == BST_CHECKED);
        return TRUE;
    }
    if (LOWORD(wParam) != IDOK) return FALSE;
    long start = 0;
    // The comma shows the message and then returns TRUE, so the dialog stays open with what was
    // typed. The other checks below do the same.
    if (!bReadNumber(dialog, 1000, start) || start < 0) return vError(dialog, "Start time must be a positive integer."), TRUE;
    stcMovieCommandFields f;
    // Changing begins from the command's stored fields, so those this dialog does not read are
    // passed back as they were.
    if (CUIAction* c = pSelectedCommand()) commands.bGetFields(*c, f);
    long a = 0, b = 0;
    char comment[256] = {};
    if (d.iKind == kMovieCameraSet) {
        // Zero is refused here, unlike the other durations: a move takes at least its arrival
        // frame, and the start is worked out from this number.
        if (!bReadNumber(dialog, 1002, a) || a <= 0) return vError(dialog, "Time to arrive must be a positive integer."), TRUE;
        f.iDuration = static_cast<int>(a);
        f.fHDist = fReadDecimal(dialog, 1004);
        f.fVDist = fReadDecimal(dialog, 1006);
        f.bSmooth = IsDlgButtonChecked(dialog, 1009) == BST_CHECKED;
        f.bStick = IsDlgButtonChecked(dialog, 1008) == BST_CHECKED;
        // "...and track" counts only with the stick it belongs to (it is disabled without).
        f.bTrack = f.bStick && IsDlgButtonChecked(dialog, 1010) == BST_CHECKED;
        GetDlgItemTextA(dialog, 1012, comment, sizeof comment);
        // The typed time is the arrival: the command starts the frames to arrive before it.
        const long first = start - a + 1;
        // A move too long for its arrival is held at frame 0 and keeps its full duration: arrival
        // 10 with 30 frames gives -19, stored as start 0.
        vApply(g_Window.hDialog, static_cast<int>(first < 0 ? 0 : first), f, comment);
        EndDialog(dialog, IDOK);
        return TRUE;
    }
    if (d.iKind == kMovieCameraTrack) {
        if (!bReadNumber(dialog, 1002, a) || a < 0 || a > 100)
            return vError(dialog, "Move % must be an integer in range 0..100."), TRUE;
        if (!bReadNumber(dialog, 1004, b) || b < 0 || b > 100)
            return vError(dialog, "Face % must be an integer in range 0..100."), TRUE;
        f.fTrackDist = fReadDecimal(dialog, 1006);
        // Back from percentage to fraction: 75 is stored as 0.75.
        f.fMove = static_cast<float>(a) / 100.0f;
        f.fFace = static_cast<float>(b) / 100.0f;
        GetDlgItemTextA(dialog, 1008, comment, sizeof comment);
        vApply(g_Window.hDialog, static_cast<int>(start), f, comment);
        EndDialog(dialog, IDOK);
        return TRUE;
    }
    if (d.iKind == kMovieCameraOrbit) {
        f.fEndDist = fReadDecimal(dialog, 1006);
        f.fAngle = fReadDecimal(dialog, 1002);
        f.fStep = fReadDecimal(dialog, 1004);
        GetDlgItemTextA(dialog, 1008, comment, sizeof comment);
        vApply(g_Window.hDialog, static_cast<int>(start), f, comment);
        EndDialog(dialog, IDOK);
        return TRUE;
    }
    if (d.iKind == kMovieFade) {
        if (!bReadNumber(dialog, 1002, a) || a < 0) return vError(dialog, "Time to fade must be a positive integer."), TRUE;
        f.iDuration = static_cast<int>(a);
        f.bFadeIn = IsDlgButtonChecked(dialog, 1004) == BST_CHECKED;
        f.bNoisy = IsDlgButtonChecked(dialog, 1005) == BST_CHECKED;
    } else if (d.iKind == kMovieMatrix) {
        if (!bReadNumber(dialog, 1002, a) || a < 0) return vError(dialog, "Pause time must be a positive integer."), TRUE;
        if (!bReadNumber(dialog, 1004, b) || b < 0) return vError(dialog, "Pause speed must be a positive integer."), TRUE;
        f.iDuration = static_cast<int>(a);
        f.iSpeed = static_cast<int>(b);
    } else {
        long stay = 0, x = 0, y = 0, size = 0, color = 0;
        if (!bReadNumber(dialog, 1010, stay) || stay < 0) return vError(dialog, "Stay time must be a positive integer."), TRUE;
        if (!bReadNumber(dialog, 1002, x) || x < 0 || x > 1024)
            return vError(dialog, "XPos time must be an integer in range 0..1024"), TRUE;
        if (!bReadNumber(dialog, 1004, y) || y < 0 || y > 768)
            return vError(dialog, "YPos time must be an integer in range 0..768"), TRUE;
        if (!bReadNumber(dialog, 1008, size) || size <= 0) return vError(dialog, "Font size must be a positive integer"), TRUE;
        // Read in base 16, so "FF" gives 255. The result is not tested: a failed read leaves the 0
        // set above.
        bReadNumber(dialog, 1006, color, 16);
        char text[4096] = {};
        GetDlgItemTextA(dialog, 1007, text, sizeof text);
        if (!text[0]) return vError(dialog, "Type in some text"), TRUE;
        f.iStay = static_cast<int>(stay), f.iX = static_cast<int>(x), f.iY = static_cast<int>(y);
        f.iFontSize = static_cast<int>(size), f.iColor = static_cast<int>(color), f.sText = text;
    }
    // Shared ending for Fade, Pause Action and Funky Text. These have no comment field, so null is
    // passed and vApply leaves the command's text as it is.
    vApply(g_Window.hDialog, static_cast<int>(start), f, nullptr);
    EndDialog(dialog, IDOK);
    return TRUE;
}

// Modify Action (a command's frame and comment) and Shift Action(s) Time.
INT_PTR TimeDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM) {
    // Serves two templates, told apart by bShiftDialog; the comment field is used only when
    // modifying. It works on an existing command, and without one OK does nothing.
    cssMovieScript* s = Script();
    CUIAction* c = pSelectedCommand();
    MovieCommands& commands = Movie_Commands();
    if (msg == WM_INITDIALOG) {
        if (c) {
            SetDlgItemInt(dialog, 1000, static_cast<UINT>(commands.iFrame(*c)), FALSE);
            if (!g_Window.bShiftDialog) SetDlgItemTextA(dialog, 1002, commands.sText(*c).c_str());
        }
        return TRUE;
    }
    if (msg != WM_COMMAND) return FALSE;
    if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
        return TRUE;
    }
    if (LOWORD(wParam) != IDOK || !c) return FALSE;
    long start = 0;
    if (!bReadNumber(dialog, 1000, start) || start < 0) return vError(dialog, "Time must be a positive integer."), TRUE;
    int index = g_Window.iSelected;
    if (g_Window.bShiftDialog) {
        index = s->iShiftFrames(index, static_cast<int>(start));
    } else {
        char comment[256] = {};
        GetDlgItemTextA(dialog, 1002, comment, sizeof comment);
        // The comment is written before the frame, while `c` and `index` still refer to the
        // command the dialog was opened on.
        commands.vSetText(*c, comment[0] ? comment : nullptr);
        index = s->iSetCommandFrame(index, static_cast<int>(start));
    }
    // Both branches return the index to select, which need not be the row the dialog started from.
    vFillList(g_Window.hDialog, index);
    EndDialog(dialog, IDOK);
    return TRUE;
}

void vOpenCommandDialog(HWND owner, const CommandDialog& d, int selected) {
    if (g_Window.bSubOpen) return;
    g_Window.bSubOpen = true;
    g_Window.iSelected = selected;
    g_Window.pCommandDialog = &d;
    // Returns only after EndDialog, so everything the procedure reads from g_Window must be set
    // before this call and may be cleared right after it.
    DialogBoxParamA(DlgHost_hInstance(), d.pcTemplate, ModalOwner(owner), CommandDlgProc, 0);
    g_Window.pCommandDialog = nullptr;
    g_Window.bSubOpen = false;
}

void vOpenTimeDialog(HWND owner, bool shift, int selected) {
    // Unlike the command dialogs, this one cannot add, so it does not open without a selected row.
    if (g_Window.bSubOpen || selected < 0) return;
    g_Window.bSubOpen = true;
    g_Window.iSelected = selected;
    g_Window.bShiftDialog = shift;
    DialogBoxParamA(DlgHost_hInstance(), shift ? "MOVIESCRIPT_SHIFTTIME" : "MOVIESCRIPT_MODIFYTIME", ModalOwner(owner),
                    TimeDlgProc, 0);
    g_Window.bSubOpen = false;
}

// The dialog of a command, by its kind.
void vModify(HWND dialog, int row) {
    cssMovieScript* s = Script();
    CUIAction* c = s ? s->pCommand(row) : nullptr;
    if (!c) return;
    switch (Movie_Commands().iKind(*c)) {
    case kMovieCameraSet: vOpenCommandDialog(dialog, kCameraSetDialog, row); break;
    case kMovieCameraTrack: vOpenCommandDialog(dialog, kCameraTrackDialog, row); break;
    case kMovieCameraOrbit: vOpenCommandDialog(dialog, kCameraOrbitDialog, row); break;
    case kMovieFade: vOpenCommandDialog(dialog, kFadeDialog, row); break;
    case kMovieMatrix: vOpenCommandDialog(dialog, kMatrixDialog, row); break;
    case kMovieFunkyText: vOpenCommandDialog(dialog, kTextDialog, row); break;
    // Kinds without a dialog of their own can still have their frame and comment changed.
    default: vOpenTimeDialog(dialog, false, row); break;
    }
}

void vAdd(HWND dialog) {
    HWND combo = GetDlgItem(dialog, IDC_MS_KIND);
    // No choice in the combo box, or no combo box at all, gives -1, which falls to the default
    // case and opens nothing.
    const int entry = combo ? static_cast<int>(SendMessageA(combo, CB_GETCURSEL, 0, 0)) : -1;
    std::vector<cssBodyTransform*> selection;
    Players_Services().vGetSelection(selection);
    switch (entry) {
    case 0: vOpenCommandDialog(dialog, kCameraSetDialog, -1); break;
    case 1:
    case 2:
        // A track or an orbit follows the first selected body.
        if (selection.empty())
            vError(dialog, entry == 1 ? "Select body to track first." : "Select body to orbit first.");
        else
            vOpenCommandDialog(dialog, entry == 1 ? kCameraTrackDialog : kCameraOrbitDialog, -1);
        break;
    case 3: vOpenCommandDialog(dialog, kFadeDialog, -1); break;
    case 4: vOpenCommandDialog(dialog, kTextDialog, -1); break;
    case 5: vOpenCommandDialog(dialog, kMatrixDialog, -1); break;
    default: break;
    }
}

void vGoToFrame(HWND dialog, int frame) {
    {
        const WaitCursor wait;
        Script()->iGoToFrame(frame);
    }
    // The game is left paused at the frame reached, and the window is updated at once so that its
    // title, frame number and buttons agree with that.
    vPauseGame();
    vUpdateMovieScripterWindow();
    (void)dialog;
}

void vLoad(HWND dialog) {
    char file[260] = {};
    if (!bAskScriptFile(dialog, false, file, sizeof file)) return;
    {
        const WaitCursor wait;
        Script()->bLoadFile(file);
        Script()->vRewind();
    }
    vPauseGame();
    // Nothing is selected, since a row of the former script has no meaning in the loaded one.
    vFillList(dialog, -1);
}

// Returns true when the id belongs to the window, even if the action was refused or cancelled;
// false lets the dialog's default handling go on.
bool bHandleCommand(HWND dialog, int id, int code) {
    cssMovieScript* s = Script();
    switch (id) {
    case IDOK:
    case IDCANCEL: vCloseMovieScripter(); return true;
    case IDC_MS_REWIND: {
        {
            const WaitCursor wait;
            s->vRewind();
        }
        vPauseGame();
        return true;
    }
    case IDC_MS_PLAY:
        g_Settings.bPause = 0;
        g_Settings.Scenario.flag_scenario_edit_mode = 0;
        g_Settings.bScenarioEditorPause = 0;
        return true;
    case IDC_MS_PAUSE: vPauseGame(); return true;
    case IDC_MS_GOTO: {
        long frame = 0;
        if (!bReadNumber(dialog, IDC_MS_FRAME, frame)) {
            // A frame that is not a number brings no message; the focus just goes back to the
            // field.
            SetFocus(GetDlgItem(dialog, IDC_MS_FRAME));
            return true;
        }
        vGoToFrame(dialog, static_cast<int>(frame));
        return true;
    }
    case IDC_MS_ADD: vAdd(dialog); return true;
    case IDC_MS_MODIFY: vModify(dialog, iListSelection(dialog)); return true;
    case IDC_MS_SHIFT: vOpenTimeDialog(dialog, true, iListSelection(dialog)); return true;
    case IDC_MS_DELETE: {
        const int row = iListSelection(dialog);
        if (row < 0) return true;
        s->vDeleteCommand(row);
        // The same index now holds the command that followed the deleted one, so repeated deletes
        // work down the list.
        vFillList(dialog, row);
        return true;
    }
    case IDC_MS_NEW:
        // The question must come before vClear, because the changes are gone after it.
        if (!bMaySaveFirst(dialog)) return true;
        s->vClear();
        s->vStartRecording();
        vFillList(dialog, -1);
        vPauseGame();
        return true;
    case IDC_MS_LOAD: vLoad(dialog); return true;
    case IDC_MS_SAVE: bSave(dialog); return true;
    case IDC_MS_SAVE_AS: bSaveAs(dialog); return true;
    default: (void)code; return false;
    }
}

}  // namespace

bool bMovieScripterOpen() { return g_Window.hDialog != nullptr; }

INT_PTR MovieScripterDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_INITDIALOG) {
        // Stored here because CreateDialogParamA has not yet returned, while bMovieScripterOpen
        // and the functions that update the window depend on it.
        g_Window.hDialog = dialog;
        vSetSpin(dialog, IDC_MS_FRAME_SPIN, 0, kMaxFrame);
        HWND list = GetDlgItem(dialog, IDC_MS_LIST);
        const char* const headers[2] = {"Time", "Action"};
        const int widths[2] = {60, 200};
        // The columns must exist before vFillList writes the action into column 1 and sizes both.
        Dlg_vSetListColumns(list, headers, widths, 2);
        vFillList(dialog, -1);
        HWND combo = GetDlgItem(dialog, IDC_MS_KIND);
        for (const char* entry : kKindEntries) SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry));
        SendMessageA(combo, CB_SETCURSEL, 0, 0);
        // FALSE asks for the window's own copy of the system menu, so the added item appears in
        // this window only.
        if (HMENU menu = GetSystemMenu(dialog, FALSE)) {
            AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
            AppendMenuA(menu, MF_STRING, IDM_MS_REINIT, "Re-init environment");
        }
        return TRUE;
    }
    // The system's own menu items (closing, moving) go their usual way.
    if (msg == WM_SYSCOMMAND && wParam != IDM_MS_REINIT) return FALSE;
    if (g_Window.bBusy) return FALSE;  // a message that came while one is handled
    // Filling the list or showing a message box sends messages back into this procedure, and the
    // flag turns them away. The destructor clears it on every return. It writes to the global
    // state and not to the dialog, so it also works when the handler has just closed the window.
    struct Busy {
        Busy() { g_Window.bBusy = true; }
        ~Busy() { g_Window.bBusy = false; }
    } busy;
    switch (msg) {
    case WM_COMMAND: return bHandleCommand(dialog, LOWORD(wParam), HIWORD(wParam)) ? TRUE : FALSE;
    case WM_CLOSE:
        if (bMaySaveFirst(dialog)) vCloseMovieScripter();
        return TRUE;
    case WM_SYSCOMMAND:
        // Only the added menu item gets this far; other system commands were passed on above.
        if (Script()->iCurrentFrame != 0) {
            MessageBoxA(dialog, "Can only reinitialize on frame zero.\n(Rewind first)", "Movie Scripter", MB_OK | MB_ICONSTOP);
        } else {
            Script()->vReinitEnvironment();
            MessageBoxA(dialog, "Done. You may want to save now.", "Movie Scripter", MB_OK);
        }
        return TRUE;
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (!header || header->idFrom != IDC_MS_LIST) return FALSE;
        if (header->code == LVN_ITEMCHANGED) {
            // Asks the list itself, as the notification comes both when a row gains the selection
            // and when it loses it.
            vEnableRowButtons(dialog, iListSelection(dialog) >= 0);
        } else if (header->code == NM_DBLCLK) {
            const int row = iListSelection(dialog);
            if (row < 0) return TRUE;
            // A negative state means the key is down: Alt with a double click goes to the
            // command's frame, and a plain double click opens its dialog.
            if (GetKeyState(VK_MENU) < 0)
                vGoToFrame(dialog, Movie_Commands().iFrame(*Script()->pCommand(row)));
            else
                vModify(dialog, row);
        }
        return TRUE;
    }
    default: return FALSE;
    }
}

void vOpenMovieScripter() {
    if (g_Window.hDialog || !g_pMovieScript) return;
    // ShowCursor keeps a count, so each TRUE needs one FALSE: here if the window cannot be
    // created, otherwise in vCloseMovieScripter.
    ShowCursor(TRUE);
    if (!CreateDialogParamA(DlgHost_hInstance(), "MOVIESCRIPT_MAIN", DlgHost_hWindow(), MovieScripterDlgProc, 0)) {
        ShowCursor(FALSE);
        return;
    }
    g_pMovieScript->vStartRecording();
    g_pMovieScript->vRewind();
    // WM_INITDIALOG filled the list before recording was started and the script rewound, so it is
    // filled again.
    vFillList(g_Window.hDialog, -1);
}

void vOpenMovieScripterPaused() {
    vOpenMovieScripter();
    // Opening can fail or be refused, and the game must not be paused without the window.
    if (!g_Window.hDialog) return;
    g_Settings.bPause = 1;
    vUpdateMovieScripterWindow();
}

void vCloseMovieScripter() {
    if (!g_Window.hDialog) return;
    ShowCursor(FALSE);
    HWND dialog = g_Window.hDialog;
    // The state is reset before the window is destroyed, so anything that asks during destruction
    // finds the Movie Scripter closed. The handle is copied first because the reset clears it.
    g_Window = stcMovieScripterWindow{};
    DestroyWindow(dialog);
    // Closing empties the script, so a caller that wants to keep changes must ask through
    // bMaySaveFirst beforehand.
    if (g_pMovieScript) g_pMovieScript->vClear();
}

void vRefreshMovieScripterList() {
    if (g_Window.hDialog) vFillList(g_Window.hDialog, -1);
}

// Brings title, frame number, group caption and buttons in line with the script and the pause
// setting. Without an open window or a script it does nothing.
void vUpdateMovieScripterWindow() {
    HWND dialog = g_Window.hDialog;
    cssMovieScript* s = Script();
    if (!dialog || !s) return;
    const bool paused = g_Settings.bPause == 1;
    vSetTextIfChanged(dialog, "Movie Scripter - " + ScriptName(false) + (paused ? " - PAUSED" : " - RECORDING"));
    char frame[32];
    // The frame is padded to at least four digits: 7 shows as 0007, and 16959 in full.
    std::snprintf(frame, sizeof frame, "Current Frame # %04d", s->iCurrentFrame);
    vSetTextIfChanged(GetDlgItem(dialog, IDC_MS_CURRENT), frame);
    vSetTextIfChanged(GetDlgItem(dialog, IDC_MS_GROUP), s->bUntitled ? "Untitled Script" : BaseName(s->acFileName));
    vEnableIfChanged(dialog, IDC_MS_PLAY, paused);
    vEnableIfChanged(dialog, IDC_MS_PAUSE, !paused);
    vEnableIfChanged(dialog, IDC_MS_REWIND, s->iCurrentFrame != 0);
    vEnableIfChanged(dialog, IDC_MS_SAVE, s->bModified != 0);
    // While the game runs, the list follows it: when a command starts on the current frame, the
    // list is rebuilt with that row selected. If several share the frame, the first is taken. On
    // other frames the list is left as it is.
    if (g_Settings.bPause == 0) {
        MovieCommands& commands = Movie_Commands();
        for (int i = 0; i < s->iCommandCount(); ++i)
            if (commands.iFrame(*s->pCommand(i)) == s->iCurrentFrame) {
                vFillList(dialog, i);
                break;
            }
    }
}
