// The dialog manager: window classes of the dialogs and controls, dialog
// creation from templates, the modal loop, the dialog item helpers and the
// window longs of our windows.
#include "platform/base/strings.h"
#include "platform/time/time.h"
#include "platform/ui/internal.h"
#include "platform/ui/view.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

namespace qel::ui::detail {

LRESULT controlMessage(Control& c, UINT msg, WPARAM wp, LPARAM lp, bool* handled);  // controls.cpp
void installRepaintHook();                                                           // ownerdraw.cpp

namespace {

// Process-wide bookkeeping for the runtime's windows. controls owns the records, and order lists
// the same handles by creation, which child look-up, tab order and enumeration all follow.
// WM_CREATE adds to both and WM_NCDESTROY removes from both, so they must be changed together.
struct State {
    std::map<HWND, std::unique_ptr<Control>> controls;
    std::vector<HWND> order;  // creation order
    // Windows without a Control record have nowhere to keep an enabled flag, so the disabled ones
    // are listed here for EnableWindow and IsWindowEnabled.
    std::set<HWND> disabledForeign;
    int modalDepth = 0;
    uint64_t dialogOrder = 0;
    // Hands the control id from createChild or createDialog to the WM_CREATE handling inside
    // CreateWindowExA. It counts only while pendingSet is true, and the first record made uses it
    // up.
    int pendingId = 0;
    bool pendingSet = false;
    std::map<std::pair<HWND, int>, SCROLLINFO> windowScroll;  // SB_HORZ/SB_VERT of other windows
};

State& st() {
    static State s;
    return s;
}

struct ClassName {
    const char* name;
    Kind kind;
};
const ClassName kClasses[] = {
    {"#32770", Kind::Dialog},           {"BUTTON", Kind::Button},
    {"EDIT", Kind::Edit},               {"STATIC", Kind::Static},
    {"LISTBOX", Kind::ListBox},         {"COMBOBOX", Kind::ComboBox},
    {"SCROLLBAR", Kind::ScrollBar},     {"msctls_updown32", Kind::UpDown},
    {"SysListView32", Kind::ListView},  {"SysTreeView32", Kind::TreeView},
    {"SysTabControl32", Kind::Tab},     {"RichEdit20A", Kind::RichEdit},
    {"tooltips_class32", Kind::ToolTip}, {"msctls_trackbar32", Kind::Trackbar},
    {"msctls_progress32", Kind::Progress},
};

// Compares without regard to case. An unknown class returns false and leaves *kind untouched, so
// the caller's default stands.
bool kindOf(const std::string& cls, Kind* kind) {
    for (const ClassName& c : kClasses)
        if (qel::iequals(cls, c.name)) {
            *kind = c.kind;
            return true;
        }
    return false;
}

LRESULT CALLBACK_classProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

LRESULT defaultProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

}  // namespace

// The pointer stays good while other windows come and go, because the map holds unique_ptrs, but
// it dies with the window's WM_NCDESTROY. Code that sends a message or calls a procedure has to
// look the record up again before using it.
Control* control(HWND hwnd) {
    if (!hwnd) return nullptr;
    auto& m = st().controls;
    auto it = m.find(hwnd);
    return it == m.end() ? nullptr : it->second.get();
}

Dialog* dialog(HWND hwnd) {
    Control* c = control(hwnd);
    return c ? c->dialog.get() : nullptr;
}

// Returns direct children only, in creation order. The list is a copy, so a caller may send
// messages that create or destroy windows while walking it, but must then expect a handle in it to
// have lost its record.
std::vector<HWND> children(HWND parent) {
    std::vector<HWND> out;
    for (HWND h : st().order) {
        Control* c = control(h);
        // Owned dialogs are not children (GetDlgItem must not find them).
        // Tooltip windows are owned, not children, too.
        if (c && c->parent == parent && c->kind != Kind::ToolTip && (c->kind != Kind::Dialog || (c->style & WS_CHILD)))
            out.push_back(h);
    }
    return out;
}

std::vector<HWND> allWindows() { return st().order; }

// The id travels in 16 bits, so -1 arrives at the parent as 0xFFFF. The parent's handler may
// destroy the control, so c must not be relied on after this call.
void notifyCommand(Control& c, WORD code) {
    HWND parent = c.parent;
    if (!parent) return;
    SendMessageA(parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(c.id), code), reinterpret_cast<LPARAM>(c.hwnd));
}

// Fills in the sender fields; the notification code and any data after the header are the caller's
// to set. Without a parent the answer is 0, the same as from a parent that ignores the message.
LRESULT notify(Control& c, NMHDR* hdr) {
    hdr->hwndFrom = c.hwnd;
    hdr->idFrom = static_cast<UINT_PTR>(c.id);
    if (!c.parent) return 0;
    return SendMessageA(c.parent, WM_NOTIFY, static_cast<WPARAM>(c.id), reinterpret_cast<LPARAM>(hdr));
}

// Dialog units become pixels at a fixed 6 by 13 character cell: a quarter of the width across, an
// eighth of the height down. The added 2 and 4 are half the divisor and round to nearest, so 50
// units across give 302 / 4 = 75 pixels and 14 units down give 186 / 8 = 23.
int duToPixelsX(int du) { return (du * 6 + 2) / 4; }
int duToPixelsY(int du) { return (du * 13 + 4) / 8; }

namespace {

// Reached through init() on every dialog creation, so it has to bear being repeated. All classes
// share one window procedure, which tells them apart by the Kind in the window's record.
void registerClasses() {
    for (const ClassName& c : kClasses) {
        WNDCLASSA wc{};
        wc.style = c.kind == Kind::Dialog ? CS_SAVEBITS | CS_DBLCLKS : CS_DBLCLKS;
        wc.lpfnWndProc = CALLBACK_classProc;
        wc.lpszClassName = c.name;
        RegisterClassA(&wc);  // fails harmlessly when it exists already
    }
    installRepaintHook();
}

// DefDlgProc and the text messages every window of ours answers.
LRESULT defaultProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    // Order matters: the control's own handler gets the message first, and the switch below sees
    // only what it left unhandled.
    Control* c = control(hwnd);
    if (!c) return DefWindowProcA(hwnd, msg, wp, lp);
    bool handled = false;
    LRESULT r = controlMessage(*c, msg, wp, lp, &handled);
    if (handled) return r;
    // controlMessage may have run code that destroyed this window, so the old pointer is dropped
    // and the record looked up afresh.
    c = control(hwnd);
    if (!c) return 0;
    switch (msg) {
        case WM_SETTEXT:
            if (c->kind == Kind::Static) c->needsDraw = true;  // painted (and its colours asked) again
            // Both copies of the text must change. classProc reloads c->text from the window title
            // on later messages, so a text stored only here would be overwritten by the old title.
            c->text = lp ? reinterpret_cast<const char*>(lp) : "";
            ::SetWindowTextA(hwnd, c->text.c_str());
            return TRUE;
        case WM_GETTEXT: {
            char* buf = reinterpret_cast<char*>(lp);
            if (!buf || wp == 0) return 0;
            // The returned length is measured in the buffer, not taken from c->text, so a text
            // shortened by the copy reports what the caller really received.
            qel::copyText(buf, wp, c->text.c_str());
            return static_cast<LRESULT>(std::strlen(buf));
        }
        case WM_GETTEXTLENGTH:
            return static_cast<LRESULT>(c->text.size());
        case WM_ENABLE:
            return 0;
        case WM_CLOSE:
            // Closing a dialog is turned into a press of Cancel, and the dialog procedure decides
            // what happens; nothing is destroyed here. A disabled Cancel button blocks closing,
            // while a dialog without one still gets the command, with a null control handle.
            if (c->kind == Kind::Dialog) {
                HWND cancel = GetDlgItem(hwnd, IDCANCEL);
                if (cancel && !IsWindowEnabled(cancel)) return 0;
                SendMessageA(hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
                return 0;
            }
            return DefWindowProcA(hwnd, msg, wp, lp);
        case DM_GETDEFID:
            // The id sits in the low word. The non-zero high word lets a caller tell a default id
            // of 0 from the plain 0 answered by a window that is no dialog.
            if (c->dialog) return MAKELPARAM(static_cast<WORD>(c->dialog->defId), 0x534B);
            return 0;
        case DM_SETDEFID:
            if (c->dialog) c->dialog->defId = static_cast<int>(wp);
            return TRUE;
        default:
            return DefWindowProcA(hwnd, msg, wp, lp);
    }
}

// Messages whose answer a dialog procedure returns itself (not through
// DWLP_MSGRESULT).
bool answersDirectly(UINT msg) {
    return msg == WM_INITDIALOG || (msg >= WM_CTLCOLOREDIT && msg <= WM_CTLCOLORSTATIC) || msg == 0x0019 ||
           msg == 0x0037 || msg == 0x0039 || msg == 0x002E || msg == 0x002F;
}

// Gives the dialog procedure the first say. A zero return passes the message on to defaultProc. A
// non-zero return ends it, and the sender gets either that value or the one stored under
// DWLP_MSGRESULT: a procedure that stores 5 and returns TRUE for WM_NOTIFY answers 5.
LRESULT dialogDispatch(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    Dialog* d = dialog(hwnd);
    if (d && d->proc) {
        DLGPROC proc = d->proc;
        // Cleared for each message so that an old answer cannot leak into this one. A nested
        // message to the same dialog clears it too, so a procedure should store its result after
        // any such sends.
        d->msgResult = 0;
        INT_PTR r = proc(hwnd, msg, wp, lp);
        d = dialog(hwnd);  // the procedure may have destroyed the dialog
        if (r) {
            if (answersDirectly(msg)) return r;
            return d ? d->msgResult : 0;
        }
        // The dialog is gone, so its handle must not go on to the default handling.
        if (!d) return 0;
    }
    return defaultProc(hwnd, msg, wp, lp);
}

// The window module keeps screen rectangles: ours are in the parent's client
// coordinates (or the screen's for windows without a parent).
void updateRect(Control& c) {
    // Only the top left corner is converted; the size is added to it afterwards. A window spanning
    // 110 to 160 on the screen, in a parent whose client area starts at 100, is recorded as 10 to
    // 60.
    RECT wr{};
    GetWindowRect(c.hwnd, &wr);
    POINT tl{wr.left, wr.top};
    if (c.parent && IsWindow(c.parent)) ScreenToClient(c.parent, &tl);
    c.rect = RECT{tl.x, tl.y, tl.x + (wr.right - wr.left), tl.y + (wr.bottom - wr.top)};
}

// Window procedure of all classes in kClasses. WM_CREATE builds the record, later messages refresh
// its rectangle and text, and then the message goes to the subclass, the dialog procedure or the
// default handling. Messages arriving before WM_CREATE find no record and end in DefWindowProcA.
LRESULT CALLBACK_classProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    State& s = st();
    if (msg == WM_CREATE) {  // a new window (a handle may come again after the window module restarts)
        const CREATESTRUCTA* cs = reinterpret_cast<const CREATESTRUCTA*>(lp);
        auto c = std::make_unique<Control>();
        c->hwnd = hwnd;
        // A class may be given as an atom, which is a small number in a pointer and must not be
        // read as a string. The name then comes from GetClassNameA below.
        c->className = cs && cs->lpszClass && !IS_INTRESOURCE(cs->lpszClass) ? cs->lpszClass : "";
        char cls[64] = {};
        GetClassNameA(hwnd, cls, sizeof cls);
        if (c->className.empty()) c->className = cls;
        kindOf(cls, &c->kind);
        c->parent = cs ? cs->hwndParent : nullptr;
        c->style = cs ? static_cast<DWORD>(cs->style) : 0;
        c->exStyle = cs ? cs->dwExStyle : 0;
        c->text = cs && cs->lpszName ? cs->lpszName : "";
        updateRect(*c);
        // The pending id is taken and switched off at once, so windows created later, while this
        // one is still being set up, do not inherit it. Otherwise hMenu holds an id for child
        // windows only; for others it is a real menu handle.
        if (s.pendingSet) {
            c->id = s.pendingId;
            s.pendingSet = false;
        } else if (cs && cs->hMenu && (c->style & WS_CHILD)) {
            c->id = static_cast<int>(reinterpret_cast<intptr_t>(cs->hMenu));
        }
        c->enabled = (c->style & WS_DISABLED) == 0;
        if (c->kind == Kind::Edit || c->kind == Kind::RichEdit) c->readOnly = (c->style & ES_READONLY) != 0;
        if (c->kind == Kind::Button) {
            DWORD type = c->style & BS_TYPEMASK;
            // Works only if the parent already has its Dialog record, which is why createDialog
            // attaches that before making the controls. With several default buttons the last one
            // created wins.
            if (type == BS_DEFPUSHBUTTON) {
                if (Dialog* d = dialog(c->parent)) d->defId = c->id;
            }
        }
        // Replaces any record left under a reused handle. Taking the handle out of the order list
        // before appending keeps it there once, at its new place.
        s.controls[hwnd] = std::move(c);
        s.order.erase(std::remove(s.order.begin(), s.order.end(), hwnd), s.order.end());
        s.order.push_back(hwnd);
    }
    // The local unique_ptr was moved into the map above, so the record has to be fetched through
    // the map from here on.
    Control* c = control(hwnd);
    if (c && msg == WM_CREATE) {
        ownerDrawCreated(*c);  // a fixed owner-drawn list measures its items now
        c = control(hwnd);
    }
    if (c && (msg == WM_MOVE || msg == WM_SIZE)) updateRect(*c);  // MoveWindow, SetWindowPos
    if (c && msg == WM_SIZE) ownerDrawResized(*c);
    if (c && c->kind != Kind::RichEdit) {
        // The window module's title is the text (SetWindowTextA may have set it).
        int n = GetWindowTextLengthA(hwnd);
        // One extra byte leaves room for the terminator that GetWindowTextA writes.
        std::string t(static_cast<size_t>(n) + 1, '\0');
        GetWindowTextA(hwnd, t.data(), n + 1);
        // Cuts the string to the characters actually delivered, dropping the terminator and any
        // unused tail, so that size() can answer WM_GETTEXTLENGTH.
        t.resize(std::strlen(t.c_str()));
        c->text = std::move(t);
    }
    LRESULT r = 0;
    // A subclass replaces the whole normal route, dialog procedure included. It gets back to that
    // route by passing the message to the procedure it was given as the old one, which is ownProc.
    if (c && c->subclass) {
        r = c->subclass(hwnd, msg, wp, lp);
    } else if (c && c->kind == Kind::Dialog) {
        r = dialogDispatch(hwnd, msg, wp, lp);
    } else {
        r = defaultProc(hwnd, msg, wp, lp);
    }
    // Comes after the handlers so that they can still use the record during WM_NCDESTROY. Erasing
    // it also frees the Dialog it owns, so c is dead from here on.
    if (msg == WM_NCDESTROY) {
        s.controls.erase(hwnd);
        s.order.erase(std::remove(s.order.begin(), s.order.end(), hwnd), s.order.end());
        s.disabledForeign.erase(hwnd);
    }
    return r;
}

// The window procedure that GWLP_WNDPROC reports for a window that is not
// subclassed: the runtime's own handling.
LRESULT ownProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    Control* c = control(hwnd);
    // Does not look at c->subclass, so a subclass that chains to this procedure is not called
    // again for the same message.
    if (c && c->kind == Kind::Dialog) return dialogDispatch(hwnd, msg, wp, lp);
    return defaultProc(hwnd, msg, wp, lp);
}

// Makes one control of a template. The pending id must be set before CreateWindowExA, because
// WM_CREATE runs inside that call; it is switched off afterwards too, in case the call failed
// before any record was made.
HWND createChild(HWND dlg, const ControlTemplate& ct, HINSTANCE inst) {
    State& s = st();
    int x = duToPixelsX(ct.x), y = duToPixelsY(ct.y), w = duToPixelsX(ct.cx), h = duToPixelsY(ct.cy);
    s.pendingId = ct.id;
    s.pendingSet = true;
    HWND ch = CreateWindowExA(ct.exStyle, ct.className.c_str(), ct.text.c_str(), ct.style | WS_CHILD, x, y, w, h,
                              dlg, reinterpret_cast<HMENU>(static_cast<intptr_t>(ct.id)), inst, nullptr);
    s.pendingSet = false;
    return ch;
}

// Turns a resource name into the form findTemplate expects: an integer resource 102 becomes
// "#102", and null becomes an empty name.
std::string nameOf(LPCSTR name) {
    if (!name) return "";
    if (IS_INTRESOURCE(name)) return "#" + std::to_string(reinterpret_cast<uintptr_t>(name));
    return name;
}

// Builds a dialog in a fixed order: window, Dialog record, controls, up-down buddies,
// WM_INITDIALOG, focus, display. Null means that the template is unknown, a window could not be
// made, or the procedure destroyed the dialog during WM_INITDIALOG.
HWND createDialog(HINSTANCE inst, LPCSTR templateName, HWND owner, DLGPROC proc, LPARAM param, bool modal) {
    qel::ui::init();
    std::string name = nameOf(templateName);
    const DialogTemplate* t = findTemplate(name);
    if (!t) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    if (owner && !IsWindow(owner)) owner = nullptr;
    bool childDialog = (t->style & WS_CHILD) != 0;
    int w = duToPixelsX(t->cx), h = duToPixelsY(t->cy);
    int x = duToPixelsX(t->x), y = duToPixelsY(t->y);
    // The area to centre in: the owner's client area, or the whole screen without an owner.
    RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (owner) {
        GetClientRect(owner, &area);
    }
    // A position of 0, 0 counts as not given and is centred as DS_CENTER would be. In an area 800
    // wide, a dialog 300 wide starts at (800 - 300) / 2 = 250; one wider than the area starts at
    // its left edge. Child dialogs keep the template's position.
    if (!childDialog && ((t->style & DS_CENTER) || (t->x == 0 && t->y == 0))) {
        x = area.left + std::max(0, (static_cast<int>(area.right - area.left) - w) / 2);
        y = area.top + std::max(0, (static_cast<int>(area.bottom - area.top) - h) / 2);
    }
    // Owned dialogs live inside the owner's window (they are drawn into the
    // game window), so the window module keeps them as its children.
    DWORD layerStyle = owner ? WS_CHILD : WS_POPUP;
    State& s = st();
    s.pendingId = 0;
    s.pendingSet = true;
    HWND dlg = CreateWindowExA(t->exStyle, "#32770", t->caption.c_str(), layerStyle, x, y, w, h, owner, nullptr,
                               inst, nullptr);
    s.pendingSet = false;
    Control* c = control(dlg);
    if (!dlg || !c) return nullptr;
    // Records the template's style, not the WS_CHILD used above for layering. children() relies on
    // this to leave owned dialogs out of their owner's controls. WS_VISIBLE is dropped because
    // visibility is asked of the window itself.
    c->style = (t->style & ~WS_VISIBLE) | (childDialog ? WS_CHILD : 0);
    c->parent = owner;
    // Until this point the window has no Dialog, so messages sent during its creation went to the
    // default handling and not to proc.
    c->dialog = std::make_unique<Dialog>();
    c->dialog->templateName = t->name;
    c->dialog->proc = proc;
    c->dialog->owner = owner;
    c->dialog->modal = modal;
    c->dialog->order = ++s.dialogOrder;
    for (const ControlTemplate& ct : t->controls) {
        HWND ch = createChild(dlg, ct, inst);
        // One control that cannot be made gives up the whole dialog, so a procedure does not reach
        // WM_INITDIALOG with ids missing.
        if (!ch) {
            std::fprintf(stderr, "dialog %s: control %d of class %s could not be made\n", t->name.c_str(), ct.id,
                         ct.className.c_str());
            DestroyWindow(dlg);
            return nullptr;
        }
    }
    // Up-downs with UDS_AUTOBUDDY take the control made just before them.
    HWND previous = nullptr;
    for (HWND ch : children(dlg)) {
        Control* cc = control(ch);
        if (cc && cc->kind == Kind::UpDown && (cc->style & UDS_AUTOBUDDY) && previous)
            SendMessageA(ch, UDM_SETBUDDY, reinterpret_cast<WPARAM>(previous), 0);
        previous = ch;
    }
    HWND first = GetNextDlgTabItem(dlg, nullptr, FALSE);
    // Sent once all controls exist, so the procedure can fill them. A non-zero answer asks for the
    // focus to go to the first tab stop; zero leaves the focus where the procedure put it.
    LRESULT focus = SendMessageA(dlg, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param);
    if (!IsWindow(dlg)) return nullptr;
    if (focus && first) SetFocus(first);
    if (t->style & WS_VISIBLE) ShowWindow(dlg, SW_SHOW);
    return dlg;
}

}  // namespace
}  // namespace qel::ui::detail

using namespace qel::ui::detail;

namespace qel::ui {

void init() { registerClasses(); }

std::string templateNameOf(HWND dlg) {
    Dialog* d = dialog(dlg);
    return d ? d->templateName : std::string();
}

// Lists all windows with a Dialog record in creation order, child and hidden dialogs included;
// callers filter them.
std::vector<HWND> openDialogs() {
    std::vector<HWND> out;
    for (HWND h : st().order)
        if (dialog(h)) out.push_back(h);
    return out;
}

int modalDepth() { return st().modalDepth; }

// Offers a message to the modeless dialogs. TRUE means a dialog has dealt with it, dispatching
// included, so the caller must not dispatch it again. Modal dialogs are skipped since
// DialogBoxParamA runs its own loop for them, and child dialogs since they belong to their parent.
BOOL isModelessDialogMessage(MSG* msg) {
    if (!msg || !msg->hwnd) return FALSE;
    for (HWND d : openDialogs()) {
        Dialog* dd = dialog(d);
        Control* c = control(d);
        // dd is tested first: a Dialog lives inside a Control, so c is non-null wherever dd is.
        if (!dd || dd->modal || (c->style & WS_CHILD) || !IsWindowVisible(d)) continue;
        if ((msg->hwnd == d || IsChild(d, msg->hwnd)) && IsDialogMessageA(d, msg)) return TRUE;
    }
    return FALSE;
}

bool isModalDialog(HWND dlg) {
    Dialog* d = dialog(dlg);
    return d && d->modal;
}

}  // namespace qel::ui

HWND CreateDialogParamA(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc, LPARAM param) {
    HWND h = createDialog(instance, templateName, owner, proc, param, false);
    if (h) runDriverFor(h, false);
    // The dialog is checked again after the driver has run, and null is returned if it no longer
    // exists.
    return IsWindow(h) ? h : nullptr;
}

HWND CreateDialogA(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc) {
    return CreateDialogParamA(instance, templateName, owner, proc, 0);
}

// Runs a dialog until EndDialog marks it as ended, and returns that result. It returns -1 when the
// dialog could not be made, was destroyed without EndDialog, or was interrupted by WM_QUIT.
INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc, LPARAM param) {
    State& s = st();
    if (owner && !IsWindow(owner)) owner = nullptr;
    // Read before anything is changed, so that the owner can be put back as it was.
    bool ownerWasEnabled = owner && IsWindowEnabled(owner);
    // Raised before creation so that code running in WM_INITDIALOG already sees the new depth.
    // Both ways out of this function must lower it again.
    ++s.modalDepth;
    HWND h = createDialog(instance, templateName, owner, proc, param, true);
    if (!h) {
        --s.modalDepth;
        return -1;
    }
    if (owner) EnableWindow(owner, FALSE);
    // A procedure may call EndDialog already in WM_INITDIALOG. Such a dialog is neither shown nor
    // driven, and the loop below picks up its result on the first pass.
    if (Dialog* d = dialog(h); d && !d->ended) {
        ShowWindow(h, SW_SHOW);
        runDriverFor(h, true);
    }
    INT_PTR result = -1;
    for (;;) {
        // Looked up on each pass, because the message handled on the last one may have destroyed
        // the dialog.
        Dialog* d = dialog(h);
        if (!d) break;  // destroyed without EndDialog
        if (d->ended) {
            result = d->result;
            break;
        }
        MSG m;
        if (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            if (m.message == WM_QUIT) {
                PostQuitMessage(static_cast<int>(m.wParam));  // the outer loop sees it too
                break;
            }
            // Messages for windows outside the dialog are refused by IsDialogMessageA and
            // dispatched here, so the rest of the program keeps working.
            if (!IsDialogMessageA(h, &m)) {
                TranslateMessage(&m);
                DispatchMessageA(&m);
            }
            continue;
        }
        // Reached only with an empty message queue, so a posted answer is handled before the
        // dialog is cancelled. EndDialog only marks the dialog; the next pass leaves the loop with
        // -1.
        if (qel::window::isHeadless()) {
            // Nobody can answer: a script left the dialog open, or a headless
            // run met a dialog it has no script for.
            if (!driverInstalled())
                std::fprintf(stderr, "modal dialog %s waits for a user in a headless run: cancelled\n",
                             d->templateName.c_str());
            EndDialog(h, -1);
            continue;
        }
        qel::ui::view::modalIdle();
    }
    --s.modalDepth;
    // An owner that was disabled before, for instance by an outer modal dialog, stays disabled.
    if (owner && ownerWasEnabled) EnableWindow(owner, TRUE);
    if (IsWindow(h)) DestroyWindow(h);
    return result;
}

INT_PTR DialogBoxA(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc) {
    return DialogBoxParamA(instance, templateName, owner, proc, 0);
}

// Only stores the result and hides the window. The modal loop destroys it later, so a procedure
// may go on using the dialog and its controls after this call. A second call replaces the first
// result.
BOOL EndDialog(HWND dlg, INT_PTR result) {
    Dialog* d = dialog(dlg);
    if (!d) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    d->ended = true;
    d->result = result;
    ShowWindow(dlg, SW_HIDE);
    return TRUE;
}

LRESULT DefDlgProcA(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Goes straight to the default handling and does not call the dialog procedure, so a procedure
    // may call this without re-entering itself.
    return defaultProc(dlg, msg, wParam, lParam);
}

// TRUE means the message is used up: keys handled here, or the message translated and dispatched
// at the end. FALSE is returned only for a missing message, a handle that is no dialog, or a
// message for a window outside it; only then should the caller dispatch it.
BOOL IsDialogMessageA(HWND dlg, MSG* msg) {
    if (!msg || !dialog(dlg)) return FALSE;
    if (msg->hwnd != dlg && !IsChild(dlg, msg->hwnd)) return FALSE;
    if (msg->message == WM_KEYDOWN) {
        Control* focus = control(GetFocus());
        bool multiline = focus && (focus->kind == Kind::Edit || focus->kind == Kind::RichEdit) &&
                         (focus->style & ES_MULTILINE);
        switch (static_cast<int>(msg->wParam)) {
            case VK_RETURN: {
                // Return is tried in this order: a multi-line edit that wants it, the focused push
                // button, then the dialog's default id.
                if (multiline && (focus->style & ES_WANTRETURN)) break;
                // The two push button types have the lowest type values, so this test leaves check
                // boxes, radio buttons and group boxes to the default button.
                if (focus && focus->kind == Kind::Button && (focus->style & BS_TYPEMASK) <= BS_DEFPUSHBUTTON) {
                    SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(focus->id), BN_CLICKED),
                                 reinterpret_cast<LPARAM>(focus->hwnd));
                    return TRUE;
                }
                int def = dialog(dlg)->defId;
                HWND b = GetDlgItem(dlg, def);
                // A disabled default button swallows the key. If no control has the default id,
                // the command is still sent, with a null handle.
                if (b && !IsWindowEnabled(b)) return TRUE;
                SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(def), BN_CLICKED),
                             reinterpret_cast<LPARAM>(b));
                return TRUE;
            }
            case VK_ESCAPE:
                SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                             reinterpret_cast<LPARAM>(GetDlgItem(dlg, IDCANCEL)));
                return TRUE;
            case VK_TAB: {
                // The high bit of GetKeyState says that the key is down.
                bool back = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
                HWND next = GetNextDlgTabItem(dlg, GetFocus(), back ? TRUE : FALSE);
                if (next) SetFocus(next);
                return TRUE;
            }
            default:
                break;
        }
    }
    // Keeps the characters of Return, Escape and Tab away from the controls, as these keys steer
    // the dialog. Return still passes to a multi-line edit with ES_WANTRETURN, matching the
    // key-down case above.
    if (msg->message == WM_CHAR && (msg->wParam == '\r' || msg->wParam == 27 || msg->wParam == '\t')) {
        Control* focus = control(GetFocus());
        bool wantsReturn = focus && (focus->style & ES_MULTILINE) && (focus->style & ES_WANTRETURN);
        if (!(msg->wParam == '\r' && wantsReturn)) return TRUE;
    }
    TranslateMessage(msg);
    DispatchMessageA(msg);
    return TRUE;
}

// Searches direct children only and returns the first one created with the id. For a repeated id
// such as -1 the later controls cannot be reached this way.
HWND GetDlgItem(HWND dlg, int id) {
    for (HWND h : children(dlg)) {
        Control* c = control(h);
        if (c && c->id == id) return h;
    }
    return nullptr;
}

int GetDlgCtrlID(HWND hwnd) {
    Control* c = control(hwnd);
    return c ? c->id : 0;
}

UINT GetDlgItemTextA(HWND dlg, int id, LPSTR buffer, int maxCount) {
    if (!buffer || maxCount <= 0) return 0;
    // Emptied first, so a missing control leaves an empty string and not old contents.
    buffer[0] = 0;
    HWND h = GetDlgItem(dlg, id);
    if (!h) return 0;
    return static_cast<UINT>(SendMessageA(h, WM_GETTEXT, static_cast<WPARAM>(maxCount), reinterpret_cast<LPARAM>(buffer)));
}

BOOL SetDlgItemTextA(HWND dlg, int id, LPCSTR text) {
    HWND h = GetDlgItem(dlg, id);
    if (!h) return FALSE;
    return SendMessageA(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : "")) ? TRUE : FALSE;
}

// Accepts blanks, a minus sign if isSigned, digits and trailing blanks. Anything else, or a value
// outside 32 bits, returns 0 with *translated FALSE, which is the only way to tell a failure from
// a real 0.
UINT GetDlgItemInt(HWND dlg, int id, BOOL* translated, BOOL isSigned) {
    if (translated) *translated = FALSE;
    char buf[64];
    HWND h = GetDlgItem(dlg, id);
    if (!h) return 0;
    GetDlgItemTextA(dlg, id, buf, sizeof buf);
    const char* p = buf;
    while (*p == ' ' || *p == '\t') ++p;
    bool negative = false;
    if (*p == '-' && isSigned) {
        negative = true;
        ++p;
    }
    if (*p < '0' || *p > '9') return 0;
    unsigned long long v = 0;
    while (*p >= '0' && *p <= '9') {
        v = v * 10 + static_cast<unsigned>(*p - '0');
        // Tested after each digit, so v stays far below the 64-bit limit however long the text is.
        // The signed limit is 2147483648 because that is valid after a minus sign; the check after
        // the loop refuses it without one.
        if (v > (isSigned ? 0x80000000ull : 0xFFFFFFFFull)) return 0;
        ++p;
    }
    while (*p == ' ' || *p == '\t') ++p;
    if (*p) return 0;
    if (isSigned && !negative && v > 0x7FFFFFFFull) return 0;
    if (translated) *translated = TRUE;
    // The signed result is returned as its 32-bit pattern: "-5" gives 4294967291, which the caller
    // casts back to int.
    return negative ? static_cast<UINT>(-static_cast<long long>(v)) : static_cast<UINT>(v);
}

BOOL SetDlgItemInt(HWND dlg, int id, UINT value, BOOL isSigned) {
    char buf[32];
    // The same bits are written in two ways: 0xFFFFFFFF becomes "-1" when signed and "4294967295"
    // when not.
    if (isSigned)
        std::snprintf(buf, sizeof buf, "%d", static_cast<int>(value));
    else
        std::snprintf(buf, sizeof buf, "%u", value);
    return SetDlgItemTextA(dlg, id, buf);
}

BOOL CheckDlgButton(HWND dlg, int id, UINT check) {
    HWND h = GetDlgItem(dlg, id);
    if (!h) return FALSE;
    SendMessageA(h, BM_SETCHECK, check, 0);
    return TRUE;
}

UINT IsDlgButtonChecked(HWND dlg, int id) {
    HWND h = GetDlgItem(dlg, id);
    if (!h) return 0;
    return static_cast<UINT>(SendMessageA(h, BM_GETCHECK, 0, 0));
}

// Sends BM_SETCHECK to all direct children with an id in the range, whatever their class, so the
// range should hold just the one group. A checkId outside it clears the whole group.
BOOL CheckRadioButton(HWND dlg, int firstId, int lastId, int checkId) {
    BOOL any = FALSE;
    for (HWND h : children(dlg)) {
        Control* c = control(h);
        if (!c || c->id < firstId || c->id > lastId) continue;
        SendMessageA(h, BM_SETCHECK, c->id == checkId ? BST_CHECKED : BST_UNCHECKED, 0);
        any = TRUE;
    }
    return any;
}

LRESULT SendDlgItemMessageA(HWND dlg, int id, UINT msg, WPARAM wParam, LPARAM lParam) {
    HWND h = GetDlgItem(dlg, id);
    if (!h) return 0;
    return SendMessageA(h, msg, wParam, lParam);
}

// Tab order is creation order, limited to visible, enabled controls with WS_TABSTOP. If from is
// null or no tab stop, the search starts at the first one, or at the last when going back.
HWND GetNextDlgTabItem(HWND dlg, HWND from, BOOL previous) {
    std::vector<HWND> stops;
    for (HWND h : children(dlg)) {
        Control* c = control(h);
        if (c && (c->style & WS_TABSTOP) && c->enabled && IsWindowVisible(h) && c->kind != Kind::Dialog)
            stops.push_back(h);
    }
    if (stops.empty()) return nullptr;
    auto it = std::find(stops.begin(), stops.end(), from);
    if (it == stops.end()) return previous ? stops.back() : stops.front();
    size_t i = static_cast<size_t>(it - stops.begin());
    size_t n = stops.size();
    // Wraps at both ends. Adding n before subtracting keeps the unsigned index from going below
    // zero: with three stops, going back from 0 gives (0 + 3 - 1) % 3 = 2.
    return stops[previous ? (i + n - 1) % n : (i + 1) % n];
}

// The dialog is not needed, as one scale serves all. Edges are converted, not sizes, so rounding
// can shift a width by a pixel: 1 to 2 units becomes 2 to 3 pixels, a width of 1, while
// duToPixelsX(1) is 2.
BOOL MapDialogRect(HWND, RECT* r) {
    if (!r) return FALSE;
    r->left = duToPixelsX(r->left);
    r->right = duToPixelsX(r->right);
    r->top = duToPixelsY(r->top);
    r->bottom = duToPixelsY(r->bottom);
    return TRUE;
}

// Returns whether the window was disabled before, not whether the call worked. WM_ENABLE is sent
// only when the state really changes, and after the new state is stored, so its handler already
// sees it.
BOOL EnableWindow(HWND hwnd, BOOL enable) {
    Control* c = control(hwnd);
    if (!c) {
        if (!IsWindow(hwnd)) return FALSE;
        bool wasDisabled = st().disabledForeign.count(hwnd) != 0;
        if (enable)
            st().disabledForeign.erase(hwnd);
        else
            st().disabledForeign.insert(hwnd);
        if (wasDisabled != !enable) SendMessageA(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
        return wasDisabled ? TRUE : FALSE;
    }
    bool wasDisabled = !c->enabled;
    c->enabled = enable != FALSE;
    // Equal values mean a change: disabled before and enabled now, or the reverse.
    if (wasDisabled == c->enabled) SendMessageA(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
    // A disabled window must not keep receiving keys. Only hwnd is used here, since the WM_ENABLE
    // handler may have removed the record.
    if (!enable && GetFocus() == hwnd) SetFocus(nullptr);
    return wasDisabled ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND hwnd) {
    if (Control* c = control(hwnd)) return c->enabled ? TRUE : FALSE;
    if (!IsWindow(hwnd)) return FALSE;
    return st().disabledForeign.count(hwnd) ? FALSE : TRUE;
}

BOOL IsChild(HWND parent, HWND hwnd) {
    if (!parent || !hwnd) return FALSE;
    HWND p = GetParent(hwnd);
    // The step limit ends the walk even if the parent links should form a circle. A window does
    // not count as its own child.
    for (int guard = 0; p && guard < 64; ++guard) {
        if (p == parent) return TRUE;
        p = GetParent(p);
    }
    return FALSE;
}

// Gathers the whole subtree before calling proc, so changes made by proc cannot upset the walk.
// Each parent comes before its children: A with children A1 and A2, then B, is visited as A, A1,
// A2, B. The lists are pushed reversed because the stack hands back the last entry first.
BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM param) {
    if (!proc) return FALSE;
    std::vector<HWND> all;
    std::vector<HWND> stack = children(parent);
    std::reverse(stack.begin(), stack.end());
    while (!stack.empty()) {
        HWND h = stack.back();
        stack.pop_back();
        all.push_back(h);
        std::vector<HWND> sub = children(h);
        for (auto it = sub.rbegin(); it != sub.rend(); ++it) stack.push_back(*it);
    }
    for (HWND h : all) {
        // An earlier call of proc may have destroyed this window.
        if (!IsWindow(h)) continue;
        if (!proc(h, param)) break;
    }
    return TRUE;
}

// Since 0 can be a real value, a failure shows only in the last error code. The DWLP indexes work
// only on windows that carry a Dialog.
LONG_PTR GetWindowLongPtrA(HWND hwnd, int index) {
    Control* c = control(hwnd);
    if (!c) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    switch (index) {
        case GWLP_WNDPROC:
            return reinterpret_cast<LONG_PTR>(c->subclass ? c->subclass : &ownProc);
        case GWLP_USERDATA:
            return c->userData;
        case GWLP_ID:
            return c->id;
        case GWLP_HWNDPARENT:
            return reinterpret_cast<LONG_PTR>(c->parent);
        case GWL_STYLE:
            // The visible and disabled bits are worked out at the time of asking; those in the
            // stored style are ignored because ShowWindow and EnableWindow do not update it.
            return static_cast<LONG_PTR>((c->style & ~(WS_VISIBLE | WS_DISABLED)) |
                                         (IsWindowVisible(hwnd) ? WS_VISIBLE : 0) | (c->enabled ? 0 : WS_DISABLED));
        case GWL_EXSTYLE:
            return static_cast<LONG_PTR>(c->exStyle);
        default:
            break;
    }
    if (c->dialog) {
        if (index == DWLP_MSGRESULT) return c->dialog->msgResult;
        if (index == DWLP_USER) return c->dialog->user;
        if (index == DWLP_DLGPROC) return reinterpret_cast<LONG_PTR>(c->dialog->proc);
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
}

LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value) {
    Control* c = control(hwnd);
    if (!c) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // Read through the getter so that the returned value has the same form, including ownProc for
    // a window without a subclass. A caller can therefore save it and restore it later.
    LONG_PTR old = GetWindowLongPtrA(hwnd, index);
    switch (index) {
        case GWLP_WNDPROC: {
            WNDPROC p = reinterpret_cast<WNDPROC>(value);
            // Putting ownProc back removes the subclass, and classProc routes messages directly
            // again.
            c->subclass = (p == &ownProc) ? nullptr : p;
            return old;
        }
        case GWLP_USERDATA:
            c->userData = value;
            return old;
        case GWLP_ID:
            c->id = static_cast<int>(value);
            return old;
        case GWL_STYLE:
            // Changes the record only. The visible and disabled bits given here have no effect on
            // the getter; ShowWindow and EnableWindow change those states.
            c->style = static_cast<DWORD>(value);
            return old;
        case GWL_EXSTYLE:
            c->exStyle = static_cast<DWORD>(value);
            return old;
        default:
            break;
    }
    if (c->dialog) {
        // This is the value dialogDispatch returns to the sender once the procedure answers
        // non-zero.
        if (index == DWLP_MSGRESULT) c->dialog->msgResult = value;
        else if (index == DWLP_USER) c->dialog->user = value;
        else if (index == DWLP_DLGPROC) c->dialog->proc = reinterpret_cast<DLGPROC>(value);
        else {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        return old;
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
}

LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return proc ? proc(hwnd, msg, wParam, lParam) : 0;
}

// A scroll bar control keeps its own position and is asked by message. The bars of other windows
// live in windowScroll, one entry for each window and bar, created with all zeros at first use.
int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw) {
    if (bar == SB_CTL) return static_cast<int>(SendMessageA(hwnd, SBM_SETPOS, static_cast<WPARAM>(pos), redraw));
    SCROLLINFO& si = st().windowScroll[{hwnd, bar}];
    int old = si.nPos;
    // Raising the upper limit to at least nMin keeps std::clamp defined for a reversed range: with
    // 10 to 5, position 7 becomes 10. A new entry has the range 0 to 0, so the range must be set
    // before a position can hold.
    si.nPos = std::clamp(pos, si.nMin, std::max(si.nMin, si.nMax));
    return old;
}

int GetScrollPos(HWND hwnd, int bar) {
    if (bar == SB_CTL) return static_cast<int>(SendMessageA(hwnd, SBM_GETPOS, 0, 0));
    return st().windowScroll[{hwnd, bar}].nPos;
}

BOOL SetScrollRange(HWND hwnd, int bar, int minPos, int maxPos, BOOL redraw) {
    if (bar == SB_CTL) {
        SendMessageA(hwnd, redraw ? SBM_SETRANGEREDRAW : SBM_SETRANGE, static_cast<WPARAM>(minPos), maxPos);
        return TRUE;
    }
    SCROLLINFO& si = st().windowScroll[{hwnd, bar}];
    si.nMin = minPos;
    si.nMax = maxPos;
    return TRUE;
}

BOOL GetScrollRange(HWND hwnd, int bar, int* minPos, int* maxPos) {
    if (bar == SB_CTL) {
        SendMessageA(hwnd, SBM_GETRANGE, reinterpret_cast<WPARAM>(minPos), reinterpret_cast<LPARAM>(maxPos));
        return TRUE;
    }
    SCROLLINFO& si = st().windowScroll[{hwnd, bar}];
    if (minPos) *minPos = si.nMin;
    if (maxPos) *maxPos = si.nMax;
    return TRUE;
}

int SetScrollInfo(HWND hwnd, int bar, const SCROLLINFO* info, BOOL redraw) {
    if (!info) return 0;
    if (bar == SB_CTL)
        return static_cast<int>(SendMessageA(hwnd, SBM_SETSCROLLINFO, redraw, reinterpret_cast<LPARAM>(info)));
    SCROLLINFO& si = st().windowScroll[{hwnd, bar}];
    // Only the parts named in fMask are taken over, so a caller can move the position without
    // knowing the range.
    if (info->fMask & SIF_RANGE) si.nMin = info->nMin, si.nMax = info->nMax;
    if (info->fMask & SIF_PAGE) si.nPage = info->nPage;
    if (info->fMask & SIF_POS) si.nPos = info->nPos;
    return si.nPos;
}

BOOL GetScrollInfo(HWND hwnd, int bar, SCROLLINFO* info) {
    if (!info) return FALSE;
    if (bar == SB_CTL) return SendMessageA(hwnd, SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(info)) ? TRUE : FALSE;
    const SCROLLINFO& si = st().windowScroll[{hwnd, bar}];
    if (info->fMask & SIF_RANGE) info->nMin = si.nMin, info->nMax = si.nMax;
    if (info->fMask & SIF_PAGE) info->nPage = si.nPage;
    if (info->fMask & SIF_POS) info->nPos = si.nPos;
    // No separate drag position is kept for these bars, so the current position is reported.
    if (info->fMask & SIF_TRACKPOS) info->nTrackPos = si.nPos;
    return TRUE;
}

void InitCommonControls() { qel::ui::init(); }
// The requested class set is ignored: init registers all classes of the runtime.
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX*) {
    qel::ui::init();
    return TRUE;
}

// The rich edit class is built in, so asking for its library only registers the classes. The
// returned value is just a non-null token, not the address of a loaded module, and must not be
// dereferenced.
HMODULE LoadLibraryA(LPCSTR name) {
    if (name && qel::iequals(name, "Riched20.dll")) {
        qel::ui::init();
        return reinterpret_cast<HMODULE>(static_cast<uintptr_t>(0x20200000));
    }
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
}

// No load count is kept; any non-null handle is accepted and the classes stay registered.
BOOL FreeLibrary(HMODULE module) { return module ? TRUE : FALSE; }
