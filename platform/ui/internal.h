// Internal: the retained state of dialogs and controls, shared by the
// runtime, the ImGui view and the test driver.
#pragma once

#include "platform/ui/resource.h"
#include "platform/ui/ui.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qel::ui::detail {

enum class Kind { Dialog, Button, Edit, Static, ListBox, ComboBox, ScrollBar, UpDown, ListView, TreeView, Tab,
                  RichEdit, ToolTip, Trackbar, Progress };

struct ListEntry {
    std::string text;
    LPARAM data = 0;
    bool selected = false;
    int height = 0;  // owner-drawn variable list boxes: as measured
};

// The pixels of a window that has its own (owner-drawn controls, windows
// drawn through GetDC): RGBA, transparent where nothing was drawn.
struct PixelBuffer {
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    std::vector<HDC> dcs;  // handed out by GetDC and not yet released
    uint64_t version = 0;  // changes whenever the pixels may have changed
    PixelBuffer() = default;
    PixelBuffer(const PixelBuffer&) = delete;
    PixelBuffer& operator=(const PixelBuffer&) = delete;
    ~PixelBuffer();
};

struct LvRow {
    std::vector<std::string> cells;  // cell 0 is the item text
    std::vector<bool> callback;      // LPSTR_TEXTCALLBACK cells
    LPARAM param = 0;
    UINT state = 0;
};

struct LvColumn {
    std::string text;
    int width = 60;
    int fmt = LVCFMT_LEFT;
};

struct TreeNode {
    HTREEITEM parent = nullptr;
    std::string text;
    LPARAM param = 0;
    UINT state = 0;
    std::vector<HTREEITEM> children;
};

struct Tool {
    HWND owner = nullptr;
    UINT_PTR id = 0;
    UINT flags = 0;
    bool callback = false;
    std::string text;
};

struct LinkRun {
    LONG cpMin = 0;
    LONG cpMax = 0;
};

struct Dialog;

struct Control {
    HWND hwnd = nullptr;
    HWND parent = nullptr;
    Kind kind = Kind::Static;
    int id = 0;
    DWORD style = 0;
    DWORD exStyle = 0;
    std::string className;
    std::string text;
    bool enabled = true;
    RECT rect{};  // pixels, client coordinates of the parent
    WNDPROC subclass = nullptr;  // set through GWLP_WNDPROC
    LONG_PTR userData = 0;
    std::unique_ptr<Dialog> dialog;  // Kind::Dialog
    // Owner drawing and GetDC
    std::unique_ptr<PixelBuffer> buffer;
    bool needsDraw = false;  // waits for the paint pass
    bool drawnOnce = false;  // has been drawn while shown
    // Dialogs and statics: the colours their WM_CTLCOLORDLG / WM_CTLCOLORSTATIC
    // answer gave at the last paint (none: the view's own look).
    bool hasBackground = false;
    COLORREF background = 0;
    bool hasTextColor = false;
    COLORREF textColorAsked = 0;

    // Buttons
    int check = 0;
    bool pushed = false;
    LPARAM image = 0;
    // Edits and rich edits
    int selStart = 0, selEnd = 0;
    int limit = 0;  // 0: no limit (30000 for edits, as the system)
    bool readOnly = false;
    DWORD eventMask = 0;
    std::vector<LinkRun> links;
    // List boxes and combo boxes
    std::vector<ListEntry> items;
    int cur = -1;
    int top = 0;
    int itemHeight = 13;  // fixed item height (owner-drawn fixed lists: as measured)
    bool dropped = false;
    // Scroll bars, up-downs, track bars
    int minPos = 0, maxPos = 100, pos = 0;
    UINT page = 0;
    HWND buddy = nullptr;
    // List views
    std::vector<LvColumn> columns;
    std::vector<LvRow> rows;
    int ownerCount = 0;
    std::map<int, UINT> ownerState;  // owner data: states of the rows that have one
    DWORD lvExStyle = 0;
    // Tree views
    std::map<HTREEITEM, TreeNode> nodes;
    std::vector<HTREEITEM> roots;
    HTREEITEM selected = nullptr;
    uintptr_t nextNode = 0x10;
    // Tab controls
    std::vector<std::pair<std::string, LPARAM>> tabs;
    int tabSel = -1;
    // Rich edit character format (one for the whole text)
    LONG charHeight = 160;  // twips
    std::string faceName = "MS Sans Serif";
    COLORREF textColor = 0;
    bool autoColor = true;
    COLORREF backColor = 0;  // rich edit: with autoBackColor clear, behind the text
    bool autoBackColor = true;
    // Tooltip windows
    std::vector<Tool> tools;
    bool active = true;
};

struct Dialog {
    std::string templateName;
    DLGPROC proc = nullptr;
    HWND owner = nullptr;
    bool modal = false;
    bool ended = false;
    INT_PTR result = 0;
    LONG_PTR msgResult = 0;
    LONG_PTR user = 0;
    int defId = IDOK;
    HWND focus = nullptr;
    bool scripted = false;  // the test driver has run its handler
    uint64_t order = 0;
};

// The record of a window of this runtime (null for others).
Control* control(HWND hwnd);
Dialog* dialog(HWND hwnd);
// Children of a window in creation order.
std::vector<HWND> children(HWND parent);
// Every window of this runtime in creation order.
std::vector<HWND> allWindows();

// Sends WM_COMMAND (notification, id) from a control to its parent.
void notifyCommand(Control& c, WORD code);
// Sends WM_NOTIFY from a control to its parent; returns the answer.
LRESULT notify(Control& c, NMHDR* hdr);

// Acts as the user does on controls; each makes the notifications a user's
// action makes. False when the control cannot take the action (disabled,
// hidden, wrong kind, out of range).
bool userClick(HWND control);
bool userDoubleClick(HWND control, int index);
bool userType(HWND control, const std::string& text);
bool userSelect(HWND control, int index);
bool userDropDown(HWND control);
bool userExpand(HWND control, HTREEITEM item);
bool userSelectTreeItem(HWND control, HTREEITEM item);
bool userScroll(HWND control, WORD code, int pos);
bool userStepUpDown(HWND control, int delta);
bool userClickLink(HWND control, LONG cp);
bool userHoverLink(HWND control, LONG cp);
bool userRightClick(HWND control, int row, int column);
bool userClickColumn(HWND control, int column);
bool userToggleListCheck(HWND control, int row);

// Owner drawing (ownerdraw.cpp).
bool isOwnerDrawn(const Control& c);
bool isOwnerDrawnList(const Control& c);
// Marks a window (and, with `children`, everything inside it) to be drawn in
// the next paint pass.
void invalidate(HWND hwnd, bool children);
// Draws the windows that wait for it: every window of this runtime, or one
// window and what lies inside it.
void paintPending(HWND only = nullptr);
// A button's state change (pressed, focus) drawn at once when it is shown.
void drawButtonState(HWND button, UINT action);
// Called when a window of this runtime is made and when it changes size.
void ownerDrawCreated(Control& c);
void ownerDrawResized(Control& c);
// Owner-drawn list boxes: measuring, the rectangle of an item, the first
// top index that shows the last item whole, the item at a client point.
int measureListItem(HWND list, int index, LPARAM data);
bool listItemRect(const Control& c, int index, RECT* r);
int listMaxTop(const Control& c);
int listItemAt(const Control& c, int y);

// A list view's row count (owner data or own rows).
int listViewCount(const Control& c);

// Dialog units to pixels for the default dialog font.
int duToPixelsX(int du);
int duToPixelsY(int du);

// Test driver entry, called by the modal loop after WM_INITDIALOG: true
// when a driver ran (or refused) the dialog.
bool runDriverFor(HWND dialog, bool modal);
bool driverInstalled();
void driverFail(const std::string& what);

}  // namespace qel::ui::detail
