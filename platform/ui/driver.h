// The scripted test driver: runs dialogs headless the way a user would.
//
//   qel::ui::TestDriver driver;                   // installed while it lives
//   driver.on("SELECTION", [](qel::ui::Dlg& d) {  // keyed by template name
//       d.select(400, "Zone 2");
//       d.click(IDOK);
//   });
//   int r = Dlg_iOpenDialog("SELECTION", SelectionDlgProc, 0);
//
// When a modal dialog opens, its handler runs after WM_INITDIALOG inside the
// modal loop; a modal dialog without a handler is a failure (and ends with
// -1), as is a modal dialog its handler left open. Modeless dialogs run their
// handler (if any) once they are made, and stay open. Every action makes the
// notifications the user's action makes; an action on a control that is
// missing, disabled, hidden or of the wrong kind is a failure.
#pragma once

#include "platform/ui/ui.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qel::ui {

class Dlg {
public:
    explicit Dlg(HWND dialog) : hwnd_(dialog) {}
    HWND hwnd() const { return hwnd_; }
    // A control of the dialog, or one made inside a control (the rows of a
    // list box) when no control of the dialog has the id.
    HWND item(int id) const;
    std::string name() const { return templateNameOf(hwnd_); }
    bool isOpen() const;

    // Actions.
    bool click(int id);  // buttons, notifying statics, edit boxes (the press reaches the window)
    bool dblclick(int id, int index = 0);
    bool type(int id, const std::string& text);
    bool select(int id, int index);  // list box, combo box, list view, tab control
    bool select(int id, const std::string& text);  // list box, combo box (after its drop-down), tree view
    bool check(int id, bool on);  // clicks when the state differs
    bool scroll(int id, WORD code, int pos = 0);
    bool step(int id, int delta);  // up-down arrows
    bool expand(int id, const std::string& treeItemText);
    bool linkClick(int id, LONG charPosition);
    bool linkHover(int id, LONG charPosition);
    bool rclick(int id, int row, int column = 0);  // list view or tree view: NM_RCLICK
    bool columnClick(int id, int column);
    bool toggleRowCheck(int id, int row);
    bool key(int vk);  // Enter, Escape, Tab through the dialog manager
    bool close();      // the close box

    // Reading.
    std::string text(int id) const;
    bool checked(int id) const;
    bool enabled(int id) const;
    bool visible(int id) const;
    int selection(int id) const;  // list, combo, tab current; list view first selected
    std::vector<std::string> items(int id) const;  // list and combo box texts
    std::string cell(int id, int row, int column) const;
    std::string tooltip(int id) const;
    // A pixel of a control's own buffer (owner-drawn, or drawn through
    // GetDC); CLR_INVALID when it has none. Drawing happens in the paint
    // pass (pump, or qel::ui::paint), as on the screen.
    COLORREF pixel(int id, int x, int y) const;

private:
    bool fail(const std::string& what) const;
    HWND hwnd_;
};

class TestDriver {
public:
    using Handler = std::function<void(Dlg&)>;
    TestDriver();
    ~TestDriver();
    TestDriver(const TestDriver&) = delete;
    TestDriver& operator=(const TestDriver&) = delete;

    // The handler for dialogs of this template (replaces an earlier one).
    void on(const std::string& templateName, Handler handler);
    // The open dialog of this template made last.
    std::optional<Dlg> find(const std::string& templateName) const;
    // How many dialogs of this template were made while the driver lived.
    int opened(const std::string& templateName) const;

    // Delivers the messages waiting in the queue (posted ones, timers that
    // are due), through the dialog manager of the dialog they belong to,
    // then runs the paint pass (owner-drawn windows waiting to be drawn).
    static void pump();

    const std::vector<std::string>& failures() const { return failures_; }
    void clearFailures() { failures_.clear(); }

    // Internal: called by the runtime.
    bool run(HWND dialog, bool modal);
    void fail(const std::string& what) { failures_.push_back(what); }
    static TestDriver* current();

private:
    std::map<std::string, Handler> handlers_;
    std::map<std::string, int> opened_;
    std::vector<std::string> failures_;
    TestDriver* previous_ = nullptr;
};

}  // namespace qel::ui
