// Message boxes drawn by the runtime (a modal dialog "QEL_MESSAGEBOX" made
// for each box), so they show inside the game window and the test driver
// scripts them like any dialog.
#include "platform/base/strings.h"
#include "platform/ui/resource.h"
#include "platform/ui/ui.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Turns a message box call into dialog script text, registers it with addTemplates and runs it as
// a modal dialog. The type picks the button ids, and the text and button count set the size. The
// Box stays on messageBox's stack; its address travels as the init parameter and boxProc keeps it
// in DWLP_USER for later clicks, so it must outlive the dialog. The id passed to EndDialog becomes
// the answer.
struct Box {
    UINT type = 0;
    std::vector<int> buttons;
};

// The order is both the order on screen and the index for the default button. The list is never
// empty, which boxProc relies on when it falls back to entry 0.
std::vector<int> buttonsOf(UINT type) {
    switch (type & MB_TYPEMASK) {
        case MB_OKCANCEL: return {IDOK, IDCANCEL};
        case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
        case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
        case MB_YESNO: return {IDYES, IDNO};
        case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
        default: return {IDOK};
    }
}

const char* buttonText(int id) {
    switch (id) {
        case IDOK: return "OK";
        case IDCANCEL: return "Cancel";
        case IDABORT: return "&Abort";
        case IDRETRY: return "&Retry";
        case IDIGNORE: return "&Ignore";
        case IDYES: return "&Yes";
        case IDNO: return "&No";
        default: return "";
    }
}

// Makes a script string literal: a quote is doubled and a backslash escaped. Carriage returns are
// dropped, so CR LF becomes a single \n.
std::string quoted(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"') out += "\"\"";
        else if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') continue;
        else if (c == '\t') out += "\\t";
        else out += c;
    }
    return out + "\"";
}

INT_PTR boxProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_INITDIALOG) {
        SetWindowLongPtrA(dlg, DWLP_USER, lp);
        const Box* box = reinterpret_cast<const Box*>(lp);
        // MB_DEFBUTTON2 is 0x100, so the shift gives index 1, which is No in a Yes/No box. An
        // index past the last button falls back to the first.
        size_t def = ((box->type & MB_DEFMASK) >> 8);
        if (def >= box->buttons.size()) def = 0;
        SendMessageA(dlg, DM_SETDEFID, static_cast<WPARAM>(box->buttons[def]), 0);
        SetFocus(GetDlgItem(dlg, box->buttons[def]));
        // FALSE keeps the focus set above; TRUE would let the dialog manager choose it.
        return FALSE;
    }
    if (msg == WM_COMMAND && HIWORD(wp) == BN_CLICKED) {
        int id = LOWORD(wp);
        // The close box and Escape answer Cancel only where there is one (or
        // OK alone).
        const Box* box = reinterpret_cast<const Box*>(GetWindowLongPtrA(dlg, DWLP_USER));
        bool present = std::find(box->buttons.begin(), box->buttons.end(), id) != box->buttons.end();
        if (id == IDCANCEL && !present && box->buttons.size() == 1 && box->buttons[0] == IDOK) id = IDOK, present = true;
        // An id without a button leaves the box open, as Cancel does in a Yes/No box.
        if (present) EndDialog(dlg, id);
        return TRUE;
    }
    return FALSE;
}

}  // namespace

namespace qel::ui {

int messageBox(HWND owner, const char* text, const char* caption, UINT type) {
    Box box;
    box.type = type;
    box.buttons = buttonsOf(type);
    std::string body = text ? text : "";
    std::vector<std::string> lines;
    size_t start = 0;
    // With <= an empty text still gives one empty line, and a trailing newline adds an empty last
    // one.
    while (start <= body.size()) {
        size_t nl = body.find('\n', start);
        lines.push_back(body.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    int longest = 0;
    for (const std::string& l : lines) longest = std::max(longest, static_cast<int>(l.size()));
    int n = static_cast<int>(box.buttons.size());
    // In dialog units: 4 per byte of the longest line plus margins, but at least room for the
    // buttons. Two buttons need 2 * 54 + 14 = 122, so a 20-byte line, which asks for 100, gets
    // 122.
    int width = std::clamp(longest * 4 + 20, n * 54 + 14, 400);
    int textHeight = std::min(static_cast<int>(lines.size()), 30) * 9;
    // One line gives 9 + 42 = 51: text from 8 to 17, buttons from 30 to 44, 7 left below.
    int height = textHeight + 14 + 14 + 14;
    std::string t = "QEL_MESSAGEBOX DIALOGEX 0, 0, " + std::to_string(width) + ", " + std::to_string(height) +
                    "\nSTYLE DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU\nCAPTION " +
                    quoted(caption ? caption : "Error") + "\nBEGIN\n  LTEXT " + quoted(body) + ", 65535, 10, 8, " +
                    std::to_string(width - 20) + ", " + std::to_string(std::max(textHeight, 9)) + "\n";
    // The + 4 takes back the gap after the last button, so the row ends 7 units from the right
    // edge: at width 122 two buttons start at 11 and 65, and the second ends at 115.
    int x = width - 7 - n * 54 + 4;
    for (int id : box.buttons) {
        t += "  PUSHBUTTON " + quoted(buttonText(id)) + ", " + std::to_string(id) + ", " + std::to_string(x) + ", " +
             std::to_string(height - 21) + ", 50, 14\n";
        x += 54;
    }
    t += "END\n";
    std::string error;
    if (!addTemplates(t, "message box", &error)) return 0;
    INT_PTR r = DialogBoxParamA(nullptr, "QEL_MESSAGEBOX", owner, boxProc, reinterpret_cast<LPARAM>(&box));
    // A dialog that failed to run gives 0, as a refused template does; no button has that id.
    return r < 0 ? 0 : static_cast<int>(r);
}

}  // namespace qel::ui
