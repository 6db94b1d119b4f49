/*
 * Lets a script stand in for the user of a dialog and records whatever goes wrong. Constructing a
 * driver makes it the current one, and the detail functions pass dialogs and failures on to it.
 * Its run method counts the dialog, looks up the handler by template name and hands that handler a
 * Dlg, a thin wrapper round the window handle. Dlg actions find the control, call the matching
 * user function and report a refusal to the current driver. All of this shares one global pointer,
 * so nested drivers must be destroyed in reverse order of construction.
 */
#include "platform/ui/driver.h"

#include "platform/base/strings.h"
#include "platform/ui/internal.h"

#include <cctype>

namespace qel::ui {
namespace {
TestDriver* g_driver = nullptr;

std::string upper(std::string s) {
    // The cast to unsigned char is needed because toupper is undefined for negative values other
    // than EOF, which plain char can hold.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}
}  // namespace

namespace detail {
bool driverInstalled() { return g_driver != nullptr; }
// Without a driver the answer is false, the same as for a modeless dialog that has no handler.
bool runDriverFor(HWND dialog, bool modal) { return g_driver ? g_driver->run(dialog, modal) : false; }
void driverFail(const std::string& what) {
    if (g_driver) g_driver->fail(what);
}
}  // namespace detail

using namespace detail;

// The initializer saves the old pointer before the body overwrites it; the destructor puts it
// back, so an outer driver takes over again when an inner one ends.
TestDriver::TestDriver() : previous_(g_driver) { g_driver = this; }
TestDriver::~TestDriver() { g_driver = previous_; }
TestDriver* TestDriver::current() { return g_driver; }

void TestDriver::on(const std::string& templateName, Handler handler) {
    // Keys are upper-cased here and on lookup, so "Selection" and "SELECTION" share one handler
    // and one count.
    handlers_[upper(templateName)] = std::move(handler);
}

std::optional<Dlg> TestDriver::find(const std::string& templateName) const {
    std::optional<Dlg> found;
    // There is no early exit: each match replaces the one before, so the last in openDialogs()
    // order wins.
    for (HWND h : openDialogs())
        if (qel::iequals(templateNameOf(h), templateName)) found = Dlg(h);
    return found;
}

int TestDriver::opened(const std::string& templateName) const {
    auto it = opened_.find(upper(templateName));
    return it == opened_.end() ? 0 : it->second;
}

void TestDriver::pump() {
    MSG m;
    // The cap of 10000 messages keeps pump from looping for ever when handling one message keeps
    // posting another.
    for (int guard = 0; guard < 10000 && PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE); ++guard) {
        if (m.message == WM_QUIT) {
            // Taking WM_QUIT off the queue would hide it from the enclosing message loop, so it is
            // posted again with its exit code. This path returns without painting.
            PostQuitMessage(static_cast<int>(m.wParam));
            return;
        }
        HWND owner = nullptr;
        // With nested dialogs a message can match several; the last match in the list becomes the
        // owner.
        for (HWND d : openDialogs())
            if (m.hwnd == d || IsChild(d, m.hwnd)) owner = d;
        if (!owner || !IsDialogMessageA(owner, &m)) {
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
    }
    // The queue is empty: windows waiting to be drawn are drawn now.
    paint();
}

bool TestDriver::run(HWND dialog, bool modal) {
    std::string name = templateNameOf(dialog);
    // Counted before the handler lookup, so dialogs without a handler show up in opened() too.
    ++opened_[upper(name)];
    auto it = handlers_.find(upper(name));
    if (it == handlers_.end()) {
        if (modal) {
            fail("unexpected dialog " + name);
            EndDialog(dialog, -1);
        }
        // A modal dialog has been failed and ended by now, so true is returned; a modeless one is
        // left untouched and gives false.
        return modal;
    }
    Handler handler = it->second;  // the handler may replace itself
    paint();  // the user sees the dialog drawn before acting on it
    // Painting can run dialog code that destroys the window; the handler is then skipped.
    if (!IsWindow(dialog)) return true;
    Dlg d(dialog);
    handler(d);
    if (modal) {
        // Let posted messages (timers aside) reach the dialog first.
        MSG m;
        // All the conditions are tested again for each message, since the one just dispatched may
        // have ended or destroyed the dialog. Once it has ended, the remaining messages stay in
        // the queue.
        while (IsWindow(dialog) && detail::dialog(dialog) && !detail::dialog(dialog)->ended &&
               PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            if (m.message == WM_QUIT) {
                PostQuitMessage(static_cast<int>(m.wParam));
                break;
            }
            if (!IsDialogMessageA(dialog, &m)) {
                TranslateMessage(&m);
                DispatchMessageA(&m);
            }
        }
        // A null record means the dialog is already gone, which counts as finished and not as left
        // open.
        Dialog* dd = detail::dialog(dialog);
        if (dd && !dd->ended) {
            fail("dialog " + name + " left open by its script");
            EndDialog(dialog, -1);
        }
    }
    return true;
}

// ---- Dlg -------------------------------------------------------------------------

HWND Dlg::item(int id) const {
    if (HWND h = GetDlgItem(hwnd_, id)) return h;
    std::vector<HWND> inside = children(hwnd_);
    for (size_t i = 0; i < inside.size(); ++i) {
        Control* c = control(inside[i]);
        if (!c || c->kind == Kind::Dialog) continue;  // a child dialog's controls are its own
        for (HWND k : children(inside[i])) {
            if (GetDlgCtrlID(k) == id) return k;
            inside.push_back(k);
        }
    }
    return nullptr;
}

// A dialog can be marked ended while its record still exists, so both are tested.
bool Dlg::isOpen() const { return detail::dialog(hwnd_) != nullptr && !detail::dialog(hwnd_)->ended; }

// Returns false in every case, so callers can write "action || fail(...)" and get the action's
// result with the failure recorded. Without a driver the message is dropped but the result is
// still false.
bool Dlg::fail(const std::string& what) const {
    if (g_driver) g_driver->fail(name() + ": " + what);
    return false;
}

bool Dlg::click(int id) {
    HWND h = item(id);
    if (!h) return fail("no control " + std::to_string(id) + " to click");
    return userClick(h) || fail("control " + std::to_string(id) + " cannot be clicked");
}

bool Dlg::dblclick(int id, int index) {
    HWND h = item(id);
    if (!h) return fail("no control " + std::to_string(id) + " to double-click");
    return userDoubleClick(h, index) || fail("control " + std::to_string(id) + " cannot be double-clicked");
}

bool Dlg::type(int id, const std::string& text) {
    HWND h = item(id);
    if (!h) return fail("no control " + std::to_string(id) + " to type into");
    return userType(h, text) || fail("control " + std::to_string(id) + " takes no typing");
}

bool Dlg::select(int id, int index) {
    HWND h = item(id);
    if (!h) return fail("no control " + std::to_string(id) + " to select in");
    Control* c = control(h);
    if (c && c->kind == Kind::ComboBox) {
        // The list is dropped down before a row is picked, and a combo box that refuses this fails
        // the whole selection.
        if (!userDropDown(h)) return fail("combo box " + std::to_string(id) + " cannot drop down");
    }
    return userSelect(h, index) || fail("row " + std::to_string(index) + " of " + std::to_string(id) + " cannot be selected");
}

// Texts must match exactly, including case, and the first match is taken.
bool Dlg::select(int id, const std::string& text) {
    HWND h = item(id);
    if (!h) return fail("no control " + std::to_string(id) + " to select in");
    Control* c = control(h);
    if (!c) return fail("control " + std::to_string(id) + " is not one of ours");
    if (c->kind == Kind::TreeView) {
        for (auto& [node, n] : c->nodes)
            if (n.text == text) return userSelectTreeItem(h, node) || fail("tree item '" + text + "' refused");
        return fail("no tree item '" + text + "' in " + std::to_string(id));
    }
    if (c->kind == Kind::ComboBox && !userDropDown(h)) return fail("combo box cannot drop down");
    // Looked up again because the earlier pointer may be stale after the drop-down.
    c = control(h);
    if (!c) return fail("control went away");
    for (size_t i = 0; i < c->items.size(); ++i)
        if (c->items[i].text == text) return userSelect(h, static_cast<int>(i)) || fail("'" + text + "' refused");
    if (c->kind == Kind::ListView) {
        // List view rows are matched on column 0 only.
        int n = listViewCount(*c);
        for (int i = 0; i < n; ++i)
            if (listViewCellText(h, i, 0) == text) return userSelect(h, i) || fail("'" + text + "' refused");
    }
    if (c->kind == Kind::Tab) {
        for (size_t i = 0; i < c->tabs.size(); ++i)
            if (c->tabs[i].first == text) return userSelect(h, static_cast<int>(i)) || fail("tab refused");
    }
    return fail("no item '" + text + "' in " + std::to_string(id));
}

bool Dlg::check(int id, bool on) {
    // Nothing is clicked when the state already fits, so no notification is made either.
    if (checked(id) == on) return true;
    return click(id);
}

bool Dlg::scroll(int id, WORD code, int pos) {
    HWND h = item(id);
    if (!h) return fail("no control " + std::to_string(id) + " to scroll");
    return userScroll(h, code, pos) || fail("control " + std::to_string(id) + " cannot scroll");
}

bool Dlg::step(int id, int delta) {
    HWND h = item(id);
    if (!h) return fail("no up-down " + std::to_string(id));
    return userStepUpDown(h, delta) || fail("up-down " + std::to_string(id) + " refused");
}

bool Dlg::expand(int id, const std::string& text) {
    HWND h = item(id);
    Control* c = control(h);
    if (!c) return fail("no tree " + std::to_string(id));
    for (auto& [node, n] : c->nodes)
        if (n.text == text) return userExpand(h, node) || fail("tree item '" + text + "' refused to expand");
    return fail("no tree item '" + text + "'");
}

bool Dlg::linkClick(int id, LONG cp) {
    HWND h = item(id);
    if (!h) return fail("no rich edit " + std::to_string(id));
    return userClickLink(h, cp) || fail("no link at " + std::to_string(cp) + " in " + std::to_string(id));
}

bool Dlg::linkHover(int id, LONG cp) {
    HWND h = item(id);
    if (!h) return fail("no rich edit " + std::to_string(id));
    return userHoverLink(h, cp) || fail("no link at " + std::to_string(cp) + " in " + std::to_string(id));
}

bool Dlg::rclick(int id, int row, int column) {
    HWND h = item(id);
    // A missing control and a refused click give the same failure text.
    return (h && userRightClick(h, row, column)) || fail("right click on " + std::to_string(id));
}

bool Dlg::columnClick(int id, int column) {
    HWND h = item(id);
    return (h && userClickColumn(h, column)) || fail("column " + std::to_string(column) + " of " + std::to_string(id));
}

bool Dlg::toggleRowCheck(int id, int row) {
    HWND h = item(id);
    return (h && userToggleListCheck(h, row)) || fail("row check " + std::to_string(row) + " of " + std::to_string(id));
}

bool Dlg::key(int vk) {
    HWND target = GetFocus();
    // Focus outside this dialog is ignored and the key goes to the dialog window itself.
    if (!target || (target != hwnd_ && !IsChild(hwnd_, target))) target = hwnd_;
    // The message is built here and handed straight to the dialog manager without passing through
    // the queue, so its effect is complete when key returns.
    MSG m{target, WM_KEYDOWN, static_cast<WPARAM>(vk), 0, 0, POINT{0, 0}};
    return IsDialogMessageA(hwnd_, &m) ? true : fail("key not taken");
}

bool Dlg::close() {
    if (!IsWindow(hwnd_)) return fail("closed already");
    // SendMessageA returns after the dialog has handled WM_CLOSE. True means the request was
    // delivered; a dialog may decline it, so use isOpen() to see the outcome.
    SendMessageA(hwnd_, WM_CLOSE, 0, 0);
    return true;
}

std::string Dlg::text(int id) const {
    // Holds at most 4095 characters plus the terminator; longer text is cut. Zeroing it makes the
    // result empty if nothing is written.
    char buf[4096] = {};
    GetDlgItemTextA(hwnd_, id, buf, sizeof buf);
    return buf;
}

// An indeterminate box reads as not checked, so check(id, false) leaves it as it is.
bool Dlg::checked(int id) const { return IsDlgButtonChecked(hwnd_, id) == BST_CHECKED; }
bool Dlg::enabled(int id) const { return IsWindowEnabled(item(id)) != FALSE; }
bool Dlg::visible(int id) const { return IsWindowVisible(item(id)) != FALSE; }

int Dlg::selection(int id) const {
    Control* c = control(item(id));
    // -1 stands for a missing control and for a kind without a selection, as well as for no
    // selected list view row.
    if (!c) return -1;
    switch (c->kind) {
        case Kind::ListBox:
        case Kind::ComboBox: return c->cur;
        case Kind::Tab: return c->tabSel;
        // Starting at -1 makes the search include row 0.
        case Kind::ListView: return static_cast<int>(SendMessageA(c->hwnd, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
        default: return -1;
    }
}

std::vector<std::string> Dlg::items(int id) const {
    std::vector<std::string> out;
    if (Control* c = control(item(id)))
        for (const ListEntry& e : c->items) out.push_back(e.text);
    return out;
}

std::string Dlg::cell(int id, int row, int column) const { return listViewCellText(item(id), row, column); }

std::string Dlg::tooltip(int id) const { return tooltipTextFor(item(id)); }

COLORREF Dlg::pixel(int id, int x, int y) const { return windowPixel(item(id), x, y); }

}  // namespace qel::ui
