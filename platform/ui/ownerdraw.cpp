// Owner drawing: the pixel buffers of owner-drawn controls and of windows
// drawn through GetDC, the paint pass that has owners draw them
// (WM_DRAWITEM), item measuring of owner-drawn list boxes (WM_MEASUREITEM)
// and their background (WM_CTLCOLORLISTBOX).
#include "platform/ui/internal.h"

#include <algorithm>
#include <set>

namespace qel::ui::detail {

PixelBuffer::~PixelBuffer() {
    for (HDC dc : dcs) qel::gdi::deleteDC(dc);
}

bool isOwnerDrawnList(const Control& c) {
    return c.kind == Kind::ListBox && (c.style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0;
}

bool isOwnerDrawn(const Control& c) {
    if (c.kind == Kind::Button) return (c.style & BS_TYPEMASK) == BS_OWNERDRAW;
    return isOwnerDrawnList(c);
}

namespace {

constexpr int kDefaultItemHeight = 13;
constexpr int kMaxItemHeight = 32767;

// The client area (a bordered control's frame lies outside it).
int widthOf(const Control& c) {
    RECT r{};
    GetClientRect(c.hwnd, &r);
    return std::max(0, static_cast<int>(r.right));
}
int heightOf(const Control& c) {
    RECT r{};
    GetClientRect(c.hwnd, &r);
    return std::max(0, static_cast<int>(r.bottom));
}

// Marks the pixels changed. Versions are unique across all buffers, so a
// window handle that comes again never matches an old texture's version.
void touch(PixelBuffer& b) {
    static uint64_t next = 0;
    b.version = ++next;
}

// The buffer at the window's present size (a new size starts transparent).
PixelBuffer& bufferOf(Control& c) {
    if (!c.buffer) c.buffer = std::make_unique<PixelBuffer>();
    PixelBuffer& b = *c.buffer;
    const int w = widthOf(c), h = heightOf(c);
    if (b.width != w || b.height != h) {
        b.pixels.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0u);
        b.width = w;
        b.height = h;
        for (HDC dc : b.dcs) qel::gdi::retargetDC(dc, qel::gdi::rgbaPixels(b.pixels.data(), w, h));
        touch(b);
    }
    return b;
}

HDC newDC(PixelBuffer& b) {
    HDC dc = qel::gdi::createDC(qel::gdi::rgbaPixels(b.pixels.data(), b.width, b.height));
    b.dcs.push_back(dc);
    return dc;
}

bool dropDC(PixelBuffer& b, HDC dc) {
    auto it = std::find(b.dcs.begin(), b.dcs.end(), dc);
    if (it == b.dcs.end()) return false;
    b.dcs.erase(it);
    qel::gdi::deleteDC(dc);
    touch(b);
    return true;
}

// The context of a drawing message is released after it, unless the window
// went meanwhile (and took its contexts with it).
void endDraw(HWND h, HDC dc) {
    Control* c = control(h);
    if (c && c->buffer) dropDC(*c->buffer, dc);
}

// Shown on the screen: this window and every window of ours it lies in.
bool shown(HWND h) {
    for (HWND p = h; p; p = GetParent(p)) {
        if (!IsWindowVisible(p)) return false;
        if (!control(p)) break;
    }
    return true;
}

std::vector<HDC>& foreignDCs() {
    static std::vector<HDC> dcs;
    return dcs;
}

int itemHeightOf(const Control& c, int i) {
    if ((c.style & LBS_OWNERDRAWVARIABLE) && i >= 0 && i < static_cast<int>(c.items.size()))
        return c.items[static_cast<size_t>(i)].height;
    return c.itemHeight;
}

void drawButton(HWND h, UINT action) {
    Control* c = control(h);
    if (!c) return;
    PixelBuffer& b = bufferOf(*c);
    if (action & ODA_DRAWENTIRE) std::fill(b.pixels.begin(), b.pixels.end(), 0u);
    c->needsDraw = false;
    c->drawnOnce = true;
    DRAWITEMSTRUCT di{};
    di.CtlType = ODT_BUTTON;
    di.CtlID = static_cast<UINT>(c->id);
    di.itemAction = action;
    di.itemState = (c->pushed ? ODS_SELECTED : 0) | (GetFocus() == h ? ODS_FOCUS : 0) | (c->enabled ? 0 : ODS_DISABLED);
    di.hwndItem = h;
    di.hDC = newDC(b);
    di.rcItem = RECT{0, 0, b.width, b.height};
    touch(b);
    SendMessageA(c->parent, WM_DRAWITEM, static_cast<WPARAM>(c->id), reinterpret_cast<LPARAM>(&di));
    endDraw(h, di.hDC);
}

void drawList(HWND h) {
    Control* c = control(h);
    if (!c) return;
    PixelBuffer& b = bufferOf(*c);
    c->needsDraw = false;
    c->drawnOnce = true;
    touch(b);
    HDC dc = newDC(b);
    const HWND parent = c->parent;
    const int id = c->id;
    LRESULT answer = SendMessageA(parent, WM_CTLCOLORLISTBOX, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(h));
    HBRUSH brush = reinterpret_cast<HBRUSH>(answer);
    if (!qel::gdi::isBrush(brush)) brush = GetSysColorBrush(COLOR_WINDOW);
    c = control(h);
    if (!c) return;
    RECT all{0, 0, c->buffer->width, c->buffer->height};
    FillRect(dc, &all, brush);
    // Only the items that show, from the top index down.
    int y = 0;
    for (int i = c->top;; ++i) {
        c = control(h);
        if (!c || !c->buffer || i >= static_cast<int>(c->items.size()) || y >= c->buffer->height) break;
        const int ih = itemHeightOf(*c, i);
        const ListEntry& e = c->items[static_cast<size_t>(i)];
        DRAWITEMSTRUCT di{};
        di.CtlType = ODT_LISTBOX;
        di.CtlID = static_cast<UINT>(id);
        di.itemID = static_cast<UINT>(i);
        di.itemAction = ODA_DRAWENTIRE;
        di.itemState = (e.selected || c->cur == i ? ODS_SELECTED : 0) |
                       (GetFocus() == h && c->cur == i ? ODS_FOCUS : 0) | (c->enabled ? 0 : ODS_DISABLED);
        if ((c->style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) && !e.selected) di.itemState &= ~ODS_SELECTED;
        di.hwndItem = h;
        di.hDC = dc;
        di.rcItem = RECT{0, y, c->buffer->width, y + ih};
        di.itemData = static_cast<ULONG_PTR>(e.data);
        SendMessageA(parent, WM_DRAWITEM, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&di));
        y += ih;
    }
    endDraw(h, dc);
}

std::vector<HWND> windowAndInside(HWND h) {
    std::vector<HWND> out{h};
    for (size_t i = 0; i < out.size(); ++i)
        for (HWND ch : children(out[i])) out.push_back(ch);
    return out;
}

// A dialog asks its own procedure for its background (WM_CTLCOLORDLG), a
// static asks its parent for its background and text colour
// (WM_CTLCOLORSTATIC), as they do when painted.
void askColours(HWND h) {
    Control* c = control(h);
    if (!c) return;
    const bool isDialog = c->kind == Kind::Dialog;
    const HWND to = isDialog ? h : c->parent;
    if (!to) return;
    HDC dc = qel::gdi::createDC(qel::gdi::Pixels{});
    const COLORREF defaultText = GetSysColor(COLOR_WINDOWTEXT);
    SetTextColor(dc, defaultText);
    LRESULT answer = SendMessageA(to, isDialog ? WM_CTLCOLORDLG : WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                                  reinterpret_cast<LPARAM>(h));
    const COLORREF text = GetTextColor(dc);
    qel::gdi::deleteDC(dc);
    c = control(h);
    if (!c) return;
    COLORREF brush = 0;
    c->hasBackground = qel::gdi::isBrush(reinterpret_cast<HGDIOBJ>(answer), &brush);
    c->background = brush;
    c->hasTextColor = c->hasBackground && text != defaultText;
    c->textColorAsked = text;
}

void repaintHook(HWND h, UINT flags) {
    if (!control(h)) return;
    if (flags & RDW_INVALIDATE) invalidate(h, (flags & RDW_NOCHILDREN) == 0);
    if (flags & (RDW_UPDATENOW | RDW_ERASENOW)) paintPending(h);
}

}  // namespace

void installRepaintHook() {
    struct ControlRepaint final : qel::window::RepaintHook {
        void vRepaint(HWND hwnd, UINT flags) override { repaintHook(hwnd, flags); }
    };
    static ControlRepaint repaint;
    qel::Installed<qel::window::RepaintHook>::install(&repaint);
}

void invalidate(HWND hwnd, bool inside) {
    if (!control(hwnd)) return;
    for (HWND h : inside ? windowAndInside(hwnd) : std::vector<HWND>{hwnd})
        if (Control* c = control(h)) c->needsDraw = true;
}

void paintPending(HWND only) {
    // A window is drawn once per pass: an owner that invalidates what it
    // draws (and updates it) while drawing has it drawn in the next pass,
    // not again and again in this one (a paint inside a paint shares it).
    static std::set<HWND>* drawnThisPass = nullptr;
    std::set<HWND> mine;
    const bool outermost = drawnThisPass == nullptr;
    if (outermost) drawnThisPass = &mine;
    struct Reset {
        bool on;
        ~Reset() {
            if (on) drawnThisPass = nullptr;
        }
    } reset{outermost};
    // Drawing may make windows (the owner adds child buttons) or invalidate
    // others; a few rounds settle it.
    for (int round = 0; round < 8; ++round) {
        bool drew = false;
        for (HWND h : only ? windowAndInside(only) : allWindows()) {
            Control* c = control(h);
            if (!c || !c->needsDraw || !shown(h)) continue;
            if (isOwnerDrawn(*c)) {
                if (!drawnThisPass->insert(h).second) continue;
                drew = true;
                if (c->kind == Kind::Button)
                    drawButton(h, ODA_DRAWENTIRE);
                else
                    drawList(h);
            } else {
                // A window drawn through GetDC draws its own look again.
                c->needsDraw = false;
                if (c->kind == Kind::Dialog || c->kind == Kind::Static) askColours(h);
                c = control(h);
                if (!c) continue;
                if (c->buffer) {
                    std::fill(c->buffer->pixels.begin(), c->buffer->pixels.end(), 0u);
                    touch(*c->buffer);
                }
            }
        }
        if (!drew) break;
    }
    // Hidden owner-drawn windows are drawn again when they show.
    for (HWND h : only ? windowAndInside(only) : allWindows()) {
        Control* c = control(h);
        if (c && c->drawnOnce && isOwnerDrawn(*c) && !shown(h)) c->needsDraw = true;
    }
}

void drawButtonState(HWND h, UINT action) {
    Control* c = control(h);
    if (!c || c->kind != Kind::Button || !isOwnerDrawn(*c)) return;
    if (c->drawnOnce && !c->needsDraw && shown(h))
        drawButton(h, action);
    else
        c->needsDraw = true;
}

void ownerDrawCreated(Control& c) {
    if (c.kind == Kind::Dialog || c.kind == Kind::Static) c.needsDraw = true;  // asks its colours when shown
    if (!isOwnerDrawn(c)) return;
    c.needsDraw = true;
    if (isOwnerDrawnList(c)) {
        c.itemHeight = kDefaultItemHeight;
        if (c.style & LBS_OWNERDRAWFIXED && !(c.style & LBS_OWNERDRAWVARIABLE)) {
            HWND h = c.hwnd;
            int height = measureListItem(h, 0, 0);
            if (Control* cc = control(h)) cc->itemHeight = height;
        }
    }
}

void ownerDrawResized(Control& c) {
    if (c.buffer && (c.buffer->width != widthOf(c) || c.buffer->height != heightOf(c))) {
        bufferOf(c);
        c.needsDraw = true;
    }
    if (isOwnerDrawn(c) && c.drawnOnce) c.needsDraw = true;
}

int measureListItem(HWND list, int index, LPARAM data) {
    Control* c = control(list);
    if (!c) return kDefaultItemHeight;
    MEASUREITEMSTRUCT mi{};
    mi.CtlType = ODT_LISTBOX;
    mi.CtlID = static_cast<UINT>(c->id);
    mi.itemID = static_cast<UINT>(index);
    mi.itemWidth = static_cast<UINT>(widthOf(*c));
    mi.itemHeight = kDefaultItemHeight;
    mi.itemData = static_cast<ULONG_PTR>(data);
    SendMessageA(c->parent, WM_MEASUREITEM, static_cast<WPARAM>(c->id), reinterpret_cast<LPARAM>(&mi));
    return static_cast<int>(std::clamp<UINT>(mi.itemHeight, 1, kMaxItemHeight));
}

bool listItemRect(const Control& c, int index, RECT* r) {
    if (!r || index < 0 || index >= static_cast<int>(c.items.size())) return false;
    int y = 0;
    if (index >= c.top)
        for (int i = c.top; i < index; ++i) y += itemHeightOf(c, i);
    else
        for (int i = index; i < c.top; ++i) y -= itemHeightOf(c, i);
    *r = RECT{0, y, widthOf(c), y + itemHeightOf(c, index)};
    return true;
}

int listMaxTop(const Control& c) {
    const int n = static_cast<int>(c.items.size());
    int sum = 0, i = n - 1;
    while (i >= 0 && sum + itemHeightOf(c, i) <= heightOf(c)) sum += itemHeightOf(c, i--);
    return std::clamp(i + 1, 0, std::max(0, n - 1));
}

int listItemAt(const Control& c, int y) {
    if (y < 0) return -1;
    int top = 0;
    for (int i = c.top; i < static_cast<int>(c.items.size()); ++i) {
        const int ih = itemHeightOf(c, i);
        if (y < top + ih) return i;
        top += ih;
    }
    return -1;
}

}  // namespace qel::ui::detail

using namespace qel::ui::detail;

HDC GetDC(HWND hwnd) {
    if (Control* c = control(hwnd)) {
        PixelBuffer& b = bufferOf(*c);
        touch(b);
        return newDC(b);
    }
    // The screen and other windows: a context without pixels of its own.
    if (hwnd && !IsWindow(hwnd)) return nullptr;
    HDC dc = qel::gdi::createDC(qel::gdi::Pixels{});
    foreignDCs().push_back(dc);
    return dc;
}

int ReleaseDC(HWND hwnd, HDC dc) {
    if (Control* c = control(hwnd); c && c->buffer && dropDC(*c->buffer, dc)) return 1;
    auto& f = foreignDCs();
    auto it = std::find(f.begin(), f.end(), dc);
    if (it == f.end()) return 0;
    f.erase(it);
    qel::gdi::deleteDC(dc);
    return 1;
}

BOOL InvalidateRect(HWND hwnd, const RECT*, BOOL) {
    if (!hwnd) {  // every window
        for (HWND h : allWindows()) invalidate(h, false);
        return TRUE;
    }
    if (!IsWindow(hwnd)) return FALSE;
    invalidate(hwnd, true);
    return TRUE;
}

namespace qel::ui {

COLORREF windowPixel(HWND hwnd, int x, int y) {
    Control* c = control(hwnd);
    if (!c || !c->buffer || x < 0 || y < 0 || x >= c->buffer->width || y >= c->buffer->height) return CLR_INVALID;
    return c->buffer->pixels[static_cast<size_t>(y) * static_cast<size_t>(c->buffer->width) + static_cast<size_t>(x)] &
           0x00FFFFFFu;
}

uint64_t windowPixelsVersion(HWND hwnd) {
    Control* c = control(hwnd);
    return c && c->buffer ? c->buffer->version : 0;
}

}  // namespace qel::ui
