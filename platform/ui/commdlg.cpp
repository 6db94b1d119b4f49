// The common dialogs, built as dialogs of our own resources (so the test
// driver scripts them by template name like any other): "QEL_OPENFILE" for
// open and save, "QEL_CHOOSECOLOR", "QEL_PRINT" with a virtual printer.
#include "platform/base/strings.h"
#include "platform/ui/ui.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr DWORD CDERR_INITIALIZATION = 0x0002;
constexpr DWORD CDERR_STRUCTSIZE = 0x0001;
constexpr DWORD FNERR_BUFFERTOOSMALL = 0x3003;

// Shared by all the dialogs here. The entry points set it to 0 first, so CommDlgExtendedError
// describes the latest call, and a plain cancel leaves 0.
DWORD g_lastError = 0;

constexpr int IDC_FOLDER = 1090;
constexpr int IDC_FILES = 1120;
constexpr int IDC_NAME = 1152;
constexpr int IDC_TYPES = 1136;

// Matches the whole name without regard to case; '?' takes exactly one character. A '*' tries the
// rest of the pattern against every tail of the name, the empty one included: "*.scn" on
// "beta.SCN" fails at "beta.SCN", "eta.SCN" and so on, then succeeds at ".SCN".
bool wildMatch(const char* pat, const char* s) {
    for (; *pat; ++pat, ++s) {
        if (*pat == '*') {
            for (const char* t = s;; ++t) {
                if (wildMatch(pat + 1, t)) return true;
                if (!*t) return false;
            }
        }
        if (!*s) return false;
        // The casts matter: tolower is undefined for a negative char, which bytes above 127 can
        // be.
        if (*pat != '?' && std::tolower(static_cast<unsigned char>(*pat)) != std::tolower(static_cast<unsigned char>(*s)))
            return false;
    }
    return *s == 0;
}

// State of one open or save dialog. It lives on the stack of runFileDialog and reaches the dialog
// procedure through DWLP_USER, so it is valid only while the modal call runs.
struct FileDialog {
    OPENFILENAMEA* ofn = nullptr;
    bool save = false;
    fs::path folder;
    std::vector<std::pair<std::string, std::string>> filters;  // description, patterns
    // Row i of the list box is entries[i]. The selection handler relies on this, so the two must
    // be filled together and in the same order.
    std::vector<std::string> entries;                            // list rows ("[name]" for folders)
    // Set to true only once a path has been written to the caller's buffer. The dialog can also
    // end with IDOK while this is false, when the buffer is too small.
    bool ok = false;
};

// Rebuilds the list from fd.folder and the file type now selected. It has to run after either of
// them changes.
void listFolder(HWND dlg, FileDialog& fd) {
    SetDlgItemTextA(dlg, IDC_FOLDER, fd.folder.string().c_str());
    SendDlgItemMessageA(dlg, IDC_FILES, LB_RESETCONTENT, 0, 0);
    fd.entries.clear();
    // Shows all files when the caller gave no filters or none is selected.
    std::string patterns = "*";
    LRESULT sel = SendDlgItemMessageA(dlg, IDC_TYPES, CB_GETCURSEL, 0, 0);
    if (sel >= 0 && sel < static_cast<LRESULT>(fd.filters.size())) patterns = fd.filters[static_cast<size_t>(sel)].second;
    std::vector<std::string> folders, files;
    std::error_code ec;
    // The error_code forms keep a folder that can't be read from throwing; the list then holds
    // just what was found so far.
    for (fs::directory_iterator it(fd.folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        std::error_code ec2;
        if (it->is_directory(ec2)) {
            // Folders bypass the filter, otherwise the user could not browse into them.
            folders.push_back(name);
            continue;
        }
        size_t start = 0;
        // Takes the patterns apart at the semicolons: "*.scn;*.txt" is tried as "*.scn", then as
        // "*.txt". The break after a match keeps a file that fits two patterns from being listed
        // twice.
        while (start <= patterns.size()) {
            size_t semi = patterns.find(';', start);
            std::string p = patterns.substr(start, semi == std::string::npos ? std::string::npos : semi - start);
            if (!p.empty() && wildMatch(p.c_str(), name.c_str())) {
                files.push_back(name);
                break;
            }
            if (semi == std::string::npos) break;
            start = semi + 1;
        }
    }
    auto byName = [](const std::string& a, const std::string& b) { return qel::stricmp(a.c_str(), b.c_str()) < 0; };
    std::stable_sort(folders.begin(), folders.end(), byName);
    std::stable_sort(files.begin(), files.end(), byName);
    // The root is its own parent, so it gets no "[..]" row.
    if (fd.folder.has_parent_path() && fd.folder.parent_path() != fd.folder) fd.entries.push_back("[..]");
    for (const std::string& f : folders) fd.entries.push_back("[" + f + "]");
    for (const std::string& f : files) fd.entries.push_back(f);
    for (const std::string& e : fd.entries)
        SendDlgItemMessageA(dlg, IDC_FILES, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(e.c_str()));
}

// More than two characters are required, so that a bare "[]" is not taken for a folder without a
// name.
bool isFolderEntry(const std::string& e) { return e.size() > 2 && e.front() == '[' && e.back() == ']'; }

// Takes the name without its brackets. If the target is not a folder, say because it was deleted
// since the listing, nothing changes.
void enterFolder(HWND dlg, FileDialog& fd, const std::string& name) {
    fs::path next = name == ".." ? fd.folder.parent_path() : fd.folder / name;
    std::error_code ec;
    if (!fs::is_directory(next, ec)) return;
    // Resolves ".." and symbolic links, so the folder shown does not grow with each step. On an
    // error the result is an empty path, hence the fallback to the unresolved one.
    fd.folder = fs::weakly_canonical(next, ec);
    if (ec) fd.folder = next;
    listFolder(dlg, fd);
}

// The chosen file: checked against the flags; the answer written back.
bool acceptName(HWND dlg, FileDialog& fd) {
    // A false return keeps the dialog open for another try; true tells the caller to end it, which
    // is not yet success: fd.ok decides that.
    char typed[MAX_PATH * 2] = {};
    GetDlgItemTextA(dlg, IDC_NAME, typed, sizeof typed);
    std::string name = typed;
    while (!name.empty() && name.back() == ' ') name.pop_back();
    if (name.empty()) return false;
    // Lets names typed with Windows separators work as paths here, such as "maps\a.scn".
    std::replace(name.begin(), name.end(), '\\', '/');
    fs::path p = fs::path(name).is_absolute() ? fs::path(name) : fd.folder / name;
    std::error_code ec;
    // A typed folder name browses there instead of being accepted as a file.
    if (fs::is_directory(p, ec)) {
        fd.folder = fs::weakly_canonical(p, ec);
        SetDlgItemTextA(dlg, IDC_NAME, "");
        listFolder(dlg, fd);
        return false;
    }
    OPENFILENAMEA* ofn = fd.ofn;
    // Comes before the existence checks so that they test the final name. With "scn" as default,
    // "Alpha" becomes "Alpha.scn", while "Alpha.txt" stays as typed. The += appends text to the
    // name; it adds no path component.
    if (!p.has_extension() && ofn->lpstrDefExt && *ofn->lpstrDefExt) p += std::string(".") + ofn->lpstrDefExt;
    std::string caption = fd.save ? "Save As" : "Open";
    if (ofn->lpstrTitle) caption = ofn->lpstrTitle;
    bool exists = fs::exists(p, ec);
    if (!fd.save && (ofn->Flags & OFN_FILEMUSTEXIST) && !exists) {
        std::string text = p.filename().string() + "\nFile not found.\nCheck the file name and try again.";
        MessageBoxA(dlg, text.c_str(), caption.c_str(), MB_OK | MB_ICONWARNING);
        return false;
    }
    // Saving needs an existing folder whatever the flags say; opening checks it only on request.
    if ((ofn->Flags & OFN_PATHMUSTEXIST) || fd.save) {
        if (!fs::is_directory(p.parent_path(), ec)) {
            std::string text = p.string() + "\nPath does not exist.\nCheck the path and try again.";
            MessageBoxA(dlg, text.c_str(), caption.c_str(), MB_OK | MB_ICONWARNING);
            return false;
        }
    }
    if (fd.save && (ofn->Flags & OFN_OVERWRITEPROMPT) && exists) {
        std::string text = p.filename().string() + " already exists.\nDo you want to replace it?";
        if (MessageBoxA(dlg, text.c_str(), caption.c_str(), MB_YESNO | MB_ICONWARNING) != IDYES) return false;
    }
    // Removes "." and ".." by text alone, without asking the file system.
    std::string full = p.lexically_normal().string();
    // The <= leaves room for the terminating NUL: a path of 20 characters needs nMaxFile of at
    // least 21.
    if (!ofn->lpstrFile || ofn->nMaxFile <= full.size()) {
        g_lastError = FNERR_BUFFERTOOSMALL;
        if (ofn->lpstrFile && ofn->nMaxFile >= 2) {  // the size it needs, as the system reports it
            // The size includes the NUL and is stored low byte first: 300 is written as 0x2C,
            // 0x01.
            size_t need = full.size() + 1;
            ofn->lpstrFile[0] = static_cast<char>(need & 0xFF);
            ofn->lpstrFile[1] = static_cast<char>((need >> 8) & 0xFF);
        }
        // Returning true closes the dialog, since no other choice by the user enlarges the buffer;
        // with ok false, runFileDialog then reports failure and the error code stays set.
        fd.ok = false;
        return true;
    }
    qel::copyText(ofn->lpstrFile, ofn->nMaxFile, full.c_str());
    size_t slash = full.find_last_of('/');
    size_t fileStart = slash == std::string::npos ? 0 : slash + 1;
    // Offsets count characters from the start of the path: "/tmp/a/b.scn" gives 7 for the file
    // name and 9 for the extension.
    ofn->nFileOffset = static_cast<WORD>(std::min<size_t>(fileStart, 0xFFFF));
    size_t dot = full.find_last_of('.');
    // Without an extension the offset points at the terminating NUL. A dot that starts the name,
    // as in ".profile", does not count as one, nor does a dot in a folder name.
    ofn->nFileExtension = static_cast<WORD>(dot != std::string::npos && dot > fileStart ? dot + 1 : full.size());
    if (ofn->lpstrFileTitle && ofn->nMaxFileTitle > 0)
        qel::copyText(ofn->lpstrFileTitle, ofn->nMaxFileTitle, full.c_str() + fileStart);
    LRESULT sel = SendDlgItemMessageA(dlg, IDC_TYPES, CB_GETCURSEL, 0, 0);
    // The combo box counts from 0 and nFilterIndex from 1. A negative result means no selection
    // and leaves the caller's value alone.
    if (sel >= 0) ofn->nFilterIndex = static_cast<DWORD>(sel + 1);
    fd.ok = true;
    return true;
}

INT_PTR fileDialogProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
    // Null until WM_INITDIALOG has stored the pointer, which is why WM_COMMAND checks it before
    // use.
    FileDialog* fd = reinterpret_cast<FileDialog*>(GetWindowLongPtrA(dlg, DWLP_USER));
    switch (msg) {
        case WM_INITDIALOG: {
            fd = reinterpret_cast<FileDialog*>(lp);
            SetWindowLongPtrA(dlg, DWLP_USER, lp);
            OPENFILENAMEA* ofn = fd->ofn;
            SendMessageA(dlg, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(ofn->lpstrTitle ? ofn->lpstrTitle : (fd->save ? "Save As" : "Open")));
            // "Scenarios\0*.scn\0" yields one pair. A description with no pattern after it ends
            // the list and is dropped.
            for (const char* f = ofn->lpstrFilter; f && *f;) {  // pairs ending in a double NUL
                std::string desc = f;
                f += desc.size() + 1;
                if (!*f) break;
                std::string pat = f;
                f += pat.size() + 1;
                fd->filters.push_back({desc, pat});
                SendDlgItemMessageA(dlg, IDC_TYPES, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(desc.c_str()));
            }
            if (!fd->filters.empty()) {
                // nFilterIndex counts from 1; 0 or a number past the end selects the first filter.
                DWORD index = ofn->nFilterIndex ? ofn->nFilterIndex - 1 : 0;
                if (index >= fd->filters.size()) index = 0;
                SendDlgItemMessageA(dlg, IDC_TYPES, CB_SETCURSEL, index, 0);
            }
            // The buffer's text is proposed as the name. strnlen stops at nMaxFile in case the
            // caller's buffer has no NUL.
            if (ofn->lpstrFile && ofn->nMaxFile > 0 && ofn->lpstrFile[0])
                SetDlgItemTextA(dlg, IDC_NAME, std::string(ofn->lpstrFile, strnlen(ofn->lpstrFile, ofn->nMaxFile)).c_str());
            // Runs last because it reads the selection made in the combo box above.
            listFolder(dlg, *fd);
            return TRUE;
        }
        case WM_COMMAND: {
            if (!fd) return FALSE;
            int id = LOWORD(wp), code = HIWORD(wp);
            if (id == IDC_TYPES && code == CBN_SELCHANGE) {
                listFolder(dlg, *fd);
                return TRUE;
            }
            if (id == IDC_FILES && (code == LBN_SELCHANGE || code == LBN_DBLCLK)) {
                LRESULT i = SendDlgItemMessageA(dlg, IDC_FILES, LB_GETCURSEL, 0, 0);
                if (i < 0 || i >= static_cast<LRESULT>(fd->entries.size())) return TRUE;
                std::string e = fd->entries[static_cast<size_t>(i)];
                if (isFolderEntry(e)) {
                    // A single click on a folder does nothing; a double click enters it, with
                    // "[maps]" cut down to "maps".
                    if (code == LBN_DBLCLK) enterFolder(dlg, *fd, e.substr(1, e.size() - 2));
                    return TRUE;
                }
                // The name box must be filled first, because acceptName reads the name from there
                // and not from the list.
                SetDlgItemTextA(dlg, IDC_NAME, e.c_str());
                if (code == LBN_DBLCLK && acceptName(dlg, *fd)) EndDialog(dlg, IDOK);
                return TRUE;
            }
            if (id == IDOK) {
                if (acceptName(dlg, *fd)) EndDialog(dlg, IDOK);
                return TRUE;
            }
            if (id == IDCANCEL) {
                EndDialog(dlg, IDCANCEL);
                return TRUE;
            }
            return FALSE;
        }
        default:
            return FALSE;
    }
}

BOOL runFileDialog(OPENFILENAMEA* ofn, bool save) {
    g_lastError = 0;
    if (!ofn) {
        g_lastError = CDERR_INITIALIZATION;
        return FALSE;
    }
    if (ofn->lStructSize != sizeof(OPENFILENAMEA)) {
        g_lastError = CDERR_STRUCTSIZE;
        return FALSE;
    }
    FileDialog fd;
    fd.ofn = ofn;
    fd.save = save;
    std::error_code ec;
    // The current directory serves when the caller names no initial folder or one that does not
    // exist.
    fd.folder = fs::current_path(ec);
    if (ofn->lpstrInitialDir && *ofn->lpstrInitialDir) {
        std::string dir = ofn->lpstrInitialDir;
        std::replace(dir.begin(), dir.end(), '\\', '/');
        if (fs::is_directory(dir, ec)) fd.folder = fs::weakly_canonical(dir, ec);
    }
    INT_PTR r = DialogBoxParamA(nullptr, "QEL_OPENFILE", ofn->hwndOwner, fileDialogProc, reinterpret_cast<LPARAM>(&fd));
    // A result of -1 means the dialog could not be run. An error already recorded is kept.
    if (r == -1 && g_lastError == 0) g_lastError = CDERR_INITIALIZATION;
    // Both are needed: IDOK alone also covers the buffer that was too small.
    return r == IDOK && fd.ok ? TRUE : FALSE;
}

// Edits a colour as three numbers. The caller's rgbResult is written only after all three have
// passed, so a cancel or a bad entry leaves it untouched.
INT_PTR colorDialogProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_INITDIALOG: {
            SetWindowLongPtrA(dlg, DWLP_USER, lp);
            CHOOSECOLORA* cc = reinterpret_cast<CHOOSECOLORA*>(lp);
            // Starts from black unless the caller asks for its own colour with CC_RGBINIT.
            COLORREF c = (cc->Flags & CC_RGBINIT) ? cc->rgbResult : 0;
            const int values[3] = {GetRValue(c), GetGValue(c), GetBValue(c)};
            for (int i = 0; i < 3; ++i) {
                // The spinners 1711 to 1713 belong to the number fields 1701 to 1703, in the order
                // red, green, blue.
                SendDlgItemMessageA(dlg, 1711 + i, UDM_SETRANGE32, 0, 255);
                SendDlgItemMessageA(dlg, 1711 + i, UDM_SETPOS32, 0, values[i]);
            }
            return TRUE;
        }
        case WM_COMMAND:
            if (LOWORD(wp) == IDOK) {
                CHOOSECOLORA* cc = reinterpret_cast<CHOOSECOLORA*>(GetWindowLongPtrA(dlg, DWLP_USER));
                int v[3];
                for (int i = 0; i < 3; ++i) {
                    BOOL ok = FALSE;
                    UINT x = GetDlgItemInt(dlg, 1701 + i, &ok, FALSE);
                    // An empty or non-numeric field clears ok. Returning without EndDialog keeps
                    // the dialog open for a correction.
                    if (!ok || x > 255) {
                        MessageBoxA(dlg, "Enter a value from 0 to 255.", "Color", MB_OK | MB_ICONWARNING);
                        return TRUE;
                    }
                    v[i] = static_cast<int>(x);
                }
                cc->rgbResult = RGB(static_cast<BYTE>(v[0]), static_cast<BYTE>(v[1]), static_cast<BYTE>(v[2]));
                EndDialog(dlg, IDOK);
                return TRUE;
            }
            if (LOWORD(wp) == IDCANCEL) {
                EndDialog(dlg, IDCANCEL);
                return TRUE;
            }
            return FALSE;
        default:
            return FALSE;
    }
}

INT_PTR printDialogProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_INITDIALOG: {
            SetWindowLongPtrA(dlg, DWLP_USER, lp);
            PRINTDLGA* pd = reinterpret_cast<PRINTDLGA*>(lp);
            SendDlgItemMessageA(dlg, 1155, UDM_SETRANGE32, 1, 999);
            // A caller that left nCopies at 0 starts with one copy.
            SendDlgItemMessageA(dlg, 1155, UDM_SETPOS32, 0, pd->nCopies ? pd->nCopies : 1);
            return TRUE;
        }
        case WM_COMMAND:
            if (LOWORD(wp) == IDOK) {
                PRINTDLGA* pd = reinterpret_cast<PRINTDLGA*>(GetWindowLongPtrA(dlg, DWLP_USER));
                BOOL ok = FALSE;
                UINT copies = GetDlgItemInt(dlg, 1154, &ok, FALSE);
                // The field is checked again because a number can be typed past the spinner's
                // range; the limit also makes the cast to WORD lossless.
                if (!ok || copies < 1 || copies > 999) {
                    MessageBoxA(dlg, "Enter a number of copies from 1 to 999.", "Print", MB_OK | MB_ICONWARNING);
                    return TRUE;
                }
                pd->nCopies = static_cast<WORD>(copies);
                EndDialog(dlg, IDOK);
                return TRUE;
            }
            if (LOWORD(wp) == IDCANCEL) {
                EndDialog(dlg, IDCANCEL);
                return TRUE;
            }
            return FALSE;
        default:
            return FALSE;
    }
}

}  // namespace

BOOL GetOpenFileNameA(OPENFILENAMEA* ofn) { return runFileDialog(ofn, false); }
BOOL GetSaveFileNameA(OPENFILENAMEA* ofn) { return runFileDialog(ofn, true); }

BOOL ChooseColorA(CHOOSECOLORA* cc) {
    g_lastError = 0;
    // Unlike the file dialogs, a null pointer gets the same code as a wrong size.
    if (!cc || cc->lStructSize != sizeof(CHOOSECOLORA)) {
        g_lastError = CDERR_STRUCTSIZE;
        return FALSE;
    }
    INT_PTR r = DialogBoxParamA(nullptr, "QEL_CHOOSECOLOR", cc->hwndOwner, colorDialogProc, reinterpret_cast<LPARAM>(cc));
    if (r == -1) g_lastError = CDERR_INITIALIZATION;
    return r == IDOK ? TRUE : FALSE;
}

BOOL PrintDlgA(PRINTDLGA* pd) {
    g_lastError = 0;
    if (!pd || pd->lStructSize != sizeof(PRINTDLGA)) {
        g_lastError = CDERR_STRUCTSIZE;
        return FALSE;
    }
    INT_PTR r = DialogBoxParamA(nullptr, "QEL_PRINT", pd->hwndOwner, printDialogProc, reinterpret_cast<LPARAM>(pd));
    if (r == -1) g_lastError = CDERR_INITIALIZATION;
    if (r != IDOK) return FALSE;
    // Reached only after OK, so a cancel leaves hDC as the caller had it.
    pd->hDC = (pd->Flags & PD_RETURNDC) ? qel::ui::virtualPrinterDC() : nullptr;
    return TRUE;
}

DWORD CommDlgExtendedError() { return g_lastError; }

namespace qel::ui {
// A fixed non-null value that can be compared but points to no object, so it must not be
// dereferenced.
HDC virtualPrinterDC() { return reinterpret_cast<HDC>(static_cast<uintptr_t>(0x50524E54)); }
}  // namespace qel::ui
