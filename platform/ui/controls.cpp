// The controls: their messages, the notifications those send, and the
// user's actions on them (clicks, typing, selection) with the notifications
// a user's action makes.
#include "platform/base/strings.h"
#include "platform/ui/internal.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace qel::ui::detail {
namespace {

// rowsPerPage divides by this to turn the control's height into a row count, so the paging,
// scrolling and visibility code for list views rests on it.
constexpr int kRowHeight = 14;     // list view row, pixels
constexpr int kHeaderHeight = 18;  // list view header, pixels
// textWidth multiplies this by the byte count, so a column width set by autosizing is an estimate
// and not a measurement of a font.
constexpr int kCharWidth = 6;      // average character width, pixels

// Six pixels for a byte plus 12 of padding: "Name" gives 4 * 6 + 12 = 36. An empty string gives
// 12, which is also the smallest width autoSizeColumn sets.
int textWidth(const std::string& s) { return static_cast<int>(s.size()) * kCharWidth + 12; }

// A strict "less than": two texts that differ just in case are not less than each other either
// way. The sorted inserts below rely on that to put a new item after its equals.
bool lessNoCase(const std::string& a, const std::string& b) { return qel::stricmp(a.c_str(), b.c_str()) < 0; }

// An empty prefix matches every string. The bytes are cast to unsigned char because std::tolower
// is undefined for the negative values a plain char above 127 can have.
bool startsNoCase(const std::string& s, const char* prefix) {
    size_t n = std::strlen(prefix);
    if (s.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

// A null buffer is a request for the length alone. The returned length leaves out the terminator,
// although size() + 1 bytes are written: "abc" writes 4 bytes and returns 3.
LRESULT copyOut(const std::string& s, char* buf) {
    if (!buf) return static_cast<LRESULT>(s.size());
    std::memcpy(buf, s.c_str(), s.size() + 1);  // LB_GETTEXT: the caller's buffer holds LB_GETTEXTLEN + 1
    return static_cast<LRESULT>(s.size());
}

// The text is held twice, in c.text and as the window's own text, and both have to change
// together. This sends no notification; callers acting for the user send their own afterwards.
void setWindowText(Control& c, const std::string& text) {
    c.text = text;
    ::SetWindowTextA(c.hwnd, text.c_str());
}

// ---- list and combo boxes ------------------------------------------------------
bool sortedList(const Control& c) {
    // The kind has to be tested with the flag, because the two sort flags are different bits. On a
    // combo box the LBS_SORT bit is part of the box type, so testing it there would call a plain
    // drop-down sorted.
    return (c.kind == Kind::ListBox && (c.style & LBS_SORT)) || (c.kind == Kind::ComboBox && (c.style & CBS_SORT));
}

// Circular search that begins after `start` and looks at `start` itself last. With 5 items and
// start 3 the order is 4, 0, 1, 2, 3. A negative or too large start begins at item 0. Case is
// ignored both for the exact match and for the prefix match. Null text or an empty list gives -1.
int findItem(const Control& c, WPARAM start, const char* text, bool exact) {
    if (!text) return -1;
    int n = static_cast<int>(c.items.size());
    if (n == 0) return -1;
    int s = static_cast<int>(static_cast<intptr_t>(start));
    // For start == n - 1 this yields n, which the modulo below turns into 0, so the search wraps
    // without a case of its own.
    int first = (s < 0 || s >= n) ? 0 : s + 1;
    for (int k = 0; k < n; ++k) {
        int i = (first + k) % n;
        const std::string& t = c.items[static_cast<size_t>(i)].text;
        if (exact ? qel::iequals(t, text) : startsNoCase(t, text)) return i;
    }
    return -1;
}

// Inserts a string item and returns where it ended up, which in a sorted list can differ from the
// index asked for. A negative index or one beyond the end means "append"; null text is stored as
// an empty string.
int insertItem(Control& c, int index, const char* text) {
    ListEntry e;
    e.text = text ? text : "";
    e.height = c.itemHeight;
    int n = static_cast<int>(c.items.size());
    if (index < 0 || index > n) index = n;
    // Only an append is placed by sort order. An explicit index inside the list is obeyed even
    // when the list has the sort style.
    if (sortedList(c) && index == n) {
        // The binary search presumes that the items already follow the same case-blind order.
        // upper_bound returns the place after equal texts, so duplicates stay in the order they
        // were added.
        auto it = std::upper_bound(c.items.begin(), c.items.end(), e,
                                   [](const ListEntry& a, const ListEntry& b) { return lessNoCase(a.text, b.text); });
        index = static_cast<int>(it - c.items.begin());
    }
    c.items.insert(c.items.begin() + index, e);
    // Keeps the selection on the same item, not on the same number. With "a", "c" and cur 1,
    // inserting "b" at 1 moves cur to 2, still "c". With no selection cur is -1, which is below
    // any index and stays.
    if (c.cur >= index) ++c.cur;
    return index;
}

// One handler serves list boxes and combo boxes. Combo messages are first renamed to their list
// equivalents, then owner-drawn inserts and lists without strings are dealt with, and what remains
// goes through the two general switches. `*handled` starts as true and is cleared on the paths
// that leave the message to the caller.
LRESULT listMessage(Control& c, UINT msg, WPARAM wp, LPARAM lp, bool* handled) {
    bool combo = c.kind == Kind::ComboBox;
    // LB_ERR and CB_ERR are both -1, so one value answers for either kind of control.
    const LRESULT err = -1;
    // This is the count before the message takes effect. Code that adds or removes an item must
    // read items.size() again when it needs the new count.
    int n = static_cast<int>(c.items.size());
    // Going through intptr_t keeps the sign, so a caller's (WPARAM)-1 arrives here as -1.
    int idx = static_cast<int>(static_cast<intptr_t>(wp));
    auto valid = [&](int i) { return i >= 0 && i < n; };
    *handled = true;
    UINT m = msg;
    if (combo) {  // map the combo messages onto the list ones
        switch (msg) {
            case CB_ADDSTRING: m = LB_ADDSTRING; break;
            case CB_INSERTSTRING: m = LB_INSERTSTRING; break;
            case CB_DELETESTRING: m = LB_DELETESTRING; break;
            case CB_RESETCONTENT: m = LB_RESETCONTENT; break;
            case CB_GETCOUNT: m = LB_GETCOUNT; break;
            case CB_GETCURSEL: m = LB_GETCURSEL; break;
            case CB_SETCURSEL: m = LB_SETCURSEL; break;
            case CB_GETLBTEXT: m = LB_GETTEXT; break;
            case CB_GETLBTEXTLEN: m = LB_GETTEXTLEN; break;
            case CB_FINDSTRING: m = LB_FINDSTRING; break;
            case CB_FINDSTRINGEXACT: m = LB_FINDSTRINGEXACT; break;
            case CB_SELECTSTRING: m = LB_SELECTSTRING; break;
            case CB_GETITEMDATA: m = LB_GETITEMDATA; break;
            case CB_SETITEMDATA: m = LB_SETITEMDATA; break;
            // The program's request changes the flag and sends nothing, unlike userDropDown, which
            // also sends CBN_DROPDOWN.
            case CB_SHOWDROPDOWN: c.dropped = wp != 0; return TRUE;
            case CB_LIMITTEXT: c.limit = static_cast<int>(wp); return TRUE;
            case CB_GETEDITSEL: return MAKELPARAM(static_cast<WORD>(c.selStart), static_cast<WORD>(c.selEnd));
            case CB_SETEDITSEL:
                // The cast to SHORT sign-extends the 16-bit halves, so a word of 0xFFFF is stored
                // as -1 and not as 65535.
                c.selStart = static_cast<SHORT>(LOWORD(static_cast<uintptr_t>(lp)));
                c.selEnd = static_cast<SHORT>(HIWORD(static_cast<uintptr_t>(lp)));
                return TRUE;
            case WM_SETTEXT: {
                // The edit part of a drop-down takes any text; a drop-down list
                // only selects a matching item.
                const char* t = lp ? reinterpret_cast<const char*>(lp) : "";
                // The low two style bits hold the box type as a number (simple 1, drop-down 2,
                // drop-down list 3). The bits have to be compared as a whole, since 3 contains the
                // bit of 2.
                if ((c.style & 3) == CBS_DROPDOWNLIST) {
                    int i = findItem(c, static_cast<WPARAM>(-1), t, true);
                    if (i < 0) return CB_ERR;
                    c.cur = i;
                }
                setWindowText(c, t);
                return TRUE;
            }
            default:
                // Without this test a list box message sent to a combo box would pass through
                // unchanged in `m` and be carried out by the switches below.
                if (msg >= LB_ADDSTRING && msg <= LB_FINDSTRINGEXACT) {  // not combo messages
                    *handled = false;
                    return 0;
                }
                break;
        }
    }
    const bool ownerDrawn = !combo && isOwnerDrawnList(c);
    // Such a list keeps no text: an item is just the value the owner supplied, and the LPARAM of
    // the add, find and select messages is that value and not a string pointer.
    const bool noStrings = ownerDrawn && !(c.style & LBS_HASSTRINGS);
    if (ownerDrawn && (m == LB_ADDSTRING || m == LB_INSERTSTRING)) {
        // Without strings lParam is the item's data; a variable list asks
        // the owner for the new item's height.
        const char* text = noStrings ? "" : reinterpret_cast<const char*>(lp);
        int at;
        // Only an added string can need sorting, so only this case goes through insertItem. Items
        // without strings are appended, and LB_INSERTSTRING keeps the position the caller gave.
        if (m == LB_ADDSTRING && !noStrings) {
            at = insertItem(c, -1, text);
        } else {
            // With 3 items, index 3 appends, index -1 appends as well, and index 4 is an error.
            if (m == LB_INSERTSTRING && idx > n) return err;
            at = (m == LB_ADDSTRING || idx < 0) ? n : idx;
            ListEntry e;
            e.text = text ? text : "";
            c.items.insert(c.items.begin() + at, e);
            // The same shift as in insertItem, needed here because this branch inserts into the
            // vector directly.
            if (c.cur >= at) ++c.cur;
        }
        // The reference is good until the list can change again, so data and height are stored
        // before the owner is asked to measure.
        ListEntry& added = c.items[static_cast<size_t>(at)];
        added.data = noStrings ? lp : 0;
        added.height = c.itemHeight;
        // The handle is copied because the owner's code runs during measuring and may change or
        // destroy the list. From there on the control is found through the handle and `c` is not
        // used.
        HWND h = c.hwnd;
        if (c.style & LBS_OWNERDRAWVARIABLE) {
            int height = measureListItem(h, at, lp);
            Control* cc = control(h);
            // The item may be gone after the owner's answer, so its index is checked against the
            // present size before the height is stored.
            if (cc && at < static_cast<int>(cc->items.size())) cc->items[static_cast<size_t>(at)].height = height;
        }
        return at;
    }
    if (noStrings) {  // the item data stands for the text
        switch (m) {
            case LB_GETTEXT:
                if (!valid(idx)) return err;
                // The caller's buffer receives the bytes of the data value, 8 on a 64-bit build,
                // with no terminator. memcpy is used because that buffer need not be aligned for
                // an LPARAM.
                if (lp) std::memcpy(reinterpret_cast<void*>(lp), &c.items[static_cast<size_t>(idx)].data, sizeof(LPARAM));
                return static_cast<LRESULT>(sizeof(LPARAM));
            case LB_GETTEXTLEN:
                if (!valid(idx)) return err;
                return static_cast<LRESULT>(sizeof(LPARAM));
            // Without strings the three searches all compare the item data for equality, so prefix
            // and exact search do the same thing here. The start and wrap-around rules are those
            // of findItem.
            case LB_FINDSTRING:
            case LB_FINDSTRINGEXACT:
            case LB_SELECTSTRING: {
                int s = static_cast<int>(static_cast<intptr_t>(wp));
                int first = (s < 0 || s >= n) ? 0 : s + 1;
                for (int k = 0; k < n; ++k) {
                    int i = (first + k) % n;
                    if (c.items[static_cast<size_t>(i)].data != lp) continue;
                    if (m == LB_SELECTSTRING) {
                        c.cur = i;
                        // Selecting one item clears the flag of the others, so `cur` and the
                        // `selected` flags describe the same selection.
                        for (int j = 0; j < n; ++j) c.items[static_cast<size_t>(j)].selected = j == i;
                    }
                    return i;
                }
                return err;
            }
            default:
                break;
        }
    }
    // Height and rectangle messages come first. Whatever breaks out of this switch continues in
    // the next one.
    switch (m) {
        case LB_GETITEMHEIGHT:
            // Only a variable-height list has a height for each item and needs a valid index. In
            // the others one height serves the whole list and the index is ignored.
            if ((c.style & LBS_OWNERDRAWVARIABLE) && !combo) {
                if (!valid(idx)) return err;
                return c.items[static_cast<size_t>(idx)].height;
            }
            return c.itemHeight;
        case LB_SETITEMHEIGHT: {
            int height = static_cast<int>(LOWORD(static_cast<uintptr_t>(lp)));
            // Heights from 1 to 255 are accepted. Zero is refused, as is 256 or more.
            if (height < 1 || height > 255) return err;
            if ((c.style & LBS_OWNERDRAWVARIABLE) && !combo) {
                if (!valid(idx)) return err;
                c.items[static_cast<size_t>(idx)].height = height;
            } else {
                c.itemHeight = height;
                // The entries carry a copy of the height, so existing items have to follow when
                // the common one changes.
                for (ListEntry& e : c.items) e.height = height;
            }
            return 0;
        }
        case LB_GETITEMRECT:
            if (combo) break;
            return listItemRect(c, idx, reinterpret_cast<RECT*>(lp)) ? 0 : err;
        default:
            break;
    }
    switch (m) {
        case LB_ADDSTRING:
            return insertItem(c, -1, reinterpret_cast<const char*>(lp));
        // An explicit insert does not sort, even in a list with the sort style. A negative index
        // appends and an index beyond the count is an error: with 3 items, -1 and 3 both append
        // and 4 fails.
        case LB_INSERTSTRING: {
            ListEntry e;
            int at = (idx < 0 || idx > n) ? n : idx;
            if (idx > n) return err;
            e.text = lp ? reinterpret_cast<const char*>(lp) : "";
            c.items.insert(c.items.begin() + at, e);
            if (c.cur >= at) ++c.cur;
            return at;
        }
        case LB_DELETESTRING:
            if (!valid(idx)) return err;
            c.items.erase(c.items.begin() + idx);
            // Deleting the selected item leaves no selection; deleting one before it moves the
            // index down. With cur 3, deleting item 1 gives cur 2, deleting item 3 gives -1, and
            // deleting item 4 changes nothing.
            if (c.cur == idx) c.cur = -1;
            else if (c.cur > idx) --c.cur;
            // Keeps the first shown row inside the shortened list: after the last of 5 items goes
            // while top is 4, top becomes 3. An emptied list goes back to 0.
            if (c.top >= static_cast<int>(c.items.size())) c.top = std::max(0, static_cast<int>(c.items.size()) - 1);
            // The text of a drop-down list is that of its selected item, so it goes with the item.
            // A drop-down with an edit part keeps what it shows.
            if (combo && c.cur < 0 && (c.style & 3) == CBS_DROPDOWNLIST) setWindowText(c, "");
            return static_cast<LRESULT>(c.items.size());
        case LB_RESETCONTENT:
            c.items.clear();
            c.cur = -1;
            c.top = 0;
            if (combo) setWindowText(c, "");
            return 0;
        case LB_GETCOUNT:
            return n;
        case LB_GETCURSEL:
            return c.cur;
        case LB_SETCURSEL:  // no notification
            // An invalid index, -1 by custom, clears the selection. The answer is still the error
            // value, so a caller who clears on purpose must not read it as a failure.
            if (!valid(idx)) {
                c.cur = -1;
                for (ListEntry& e : c.items) e.selected = false;
                if (combo) setWindowText(c, "");
                return err;
            }
            c.cur = idx;
            for (int i = 0; i < n; ++i) c.items[static_cast<size_t>(i)].selected = i == idx;
            if (combo) setWindowText(c, c.items[static_cast<size_t>(idx)].text);
            // The view follows only upwards: a newly selected row above the first shown one
            // becomes the first. A row further down leaves the view where it is.
            if (idx < c.top) c.top = idx;
            return idx;
        case LB_GETTEXT:
            if (!valid(idx)) return err;
            return copyOut(c.items[static_cast<size_t>(idx)].text, reinterpret_cast<char*>(lp));
        case LB_GETTEXTLEN:
            if (!valid(idx)) return err;
            return static_cast<LRESULT>(c.items[static_cast<size_t>(idx)].text.size());
        case LB_FINDSTRING:
            return findItem(c, wp, reinterpret_cast<const char*>(lp), false);
        case LB_FINDSTRINGEXACT:
            return findItem(c, wp, reinterpret_cast<const char*>(lp), true);
        // Matches by prefix, starting after wp, and then selects like LB_SETCURSEL, without a
        // notification. When nothing matches, the old selection stays.
        case LB_SELECTSTRING: {
            int i = findItem(c, wp, reinterpret_cast<const char*>(lp), false);
            if (i < 0) return err;
            c.cur = i;
            for (int k = 0; k < n; ++k) c.items[static_cast<size_t>(k)].selected = k == i;
            if (combo) setWindowText(c, c.items[static_cast<size_t>(i)].text);
            return i;
        }
        case LB_GETITEMDATA:
            if (!valid(idx)) return err;
            return c.items[static_cast<size_t>(idx)].data;
        case LB_SETITEMDATA:
            if (!valid(idx)) return err;
            c.items[static_cast<size_t>(idx)].data = lp;
            return TRUE;
        // The parameters are the other way round from the usual: wp is the new state and lp the
        // index, where -1 stands for the whole list.
        case LB_SETSEL: {
            int i = static_cast<int>(lp);
            if (i == -1) {
                for (ListEntry& e : c.items) e.selected = wp != 0;
                return 0;
            }
            if (!valid(i)) return err;
            c.items[static_cast<size_t>(i)].selected = wp != 0;
            // `cur` follows an item that gets selected. Deselecting an item leaves `cur` where it
            // was.
            if (wp) c.cur = i;
            return 0;
        }
        case LB_GETSEL:
            if (!valid(idx)) return err;
            return c.items[static_cast<size_t>(idx)].selected ? 1 : 0;
        case LB_GETSELCOUNT: {
            // A list with single selection answers the multi-selection queries with an error, not
            // with a count of 0 or 1.
            if (!(c.style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL))) return err;
            int k = 0;
            for (const ListEntry& e : c.items) k += e.selected ? 1 : 0;
            return k;
        }
        case LB_GETSELITEMS: {
            if (!(c.style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL))) return err;
            int* out = reinterpret_cast<int*>(lp);
            int k = 0;
            // wp is the room in the caller's array, counted in ints, and the loop stops when it is
            // full. With items 1, 3 and 4 selected and wp 2, it writes 1 and 3 and returns 2.
            for (int i = 0; i < n && k < idx; ++i)
                if (c.items[static_cast<size_t>(i)].selected) {
                    if (out) out[k] = i;
                    ++k;
                }
            return k;
        }
        case LB_GETTOPINDEX:
            return c.top;
        case LB_SETTOPINDEX:
            // Index 0 is let through so that an empty list can be scrolled to its top without an
            // error.
            if (!valid(idx) && idx != 0) return err;
            // An owner-drawn list scrolls no further than its last item shows.
            c.top = ownerDrawn ? std::min(idx, listMaxTop(c)) : idx;
            return 0;
        case WM_GETTEXT:
            if (combo) {
                *handled = false;  // the text record serves
                return 0;
            }
            break;
        default:
            break;
    }
    *handled = false;
    return 0;
}

// ---- rich edit text: paragraphs are one CR inside, CR LF outside ------------
std::string richFromOutside(const char* t) {
    // CR LF and a lone LF both become one CR, and a lone CR stays as it is: "a\r\nb\nc" turns into
    // "a\rb\rc". Null gives an empty text.
    std::string out;
    if (!t) return out;
    for (const char* p = t; *p; ++p) {
        // Looking one ahead stays within the string, because p[1] is at worst the terminator. The
        // extra ++p skips the LF, which would otherwise start a second paragraph.
        if (*p == '\r' && p[1] == '\n') {
            out += '\r';
            ++p;
        } else if (*p == '\n') {
            out += '\r';
        } else {
            out += *p;
        }
    }
    return out;
}

// The reverse of richFromOutside, and the result is longer: "a\rb" has 3 characters inside and 4
// outside. Selections and link runs count inside characters, so their positions do not fit the
// text returned here.
std::string richToOutside(const std::string& s) {
    std::string out;
    for (char ch : s) {
        if (ch == '\r')
            out += "\r\n";
        else
            out += ch;
    }
    return out;
}

// Brings both ends into 0..size and then into order. For a text of 5 characters, start 9 and end 2
// become 2 and 5. Code that indexes the text with the selection calls this first, because the
// stored ends can come from a caller or from an earlier, longer text.
void clampSel(Control& c) {
    int n = static_cast<int>(c.text.size());
    c.selStart = std::clamp(c.selStart, 0, n);
    c.selEnd = std::clamp(c.selEnd, 0, n);
    if (c.selStart > c.selEnd) std::swap(c.selStart, c.selEnd);
}

// Publishes c.text as the window text and then tells the owner. The owner's code runs in the
// notifications and may destroy the control, so callers have to finish with `c` before this call
// and return soon after it.
void textChanged(Control& c, bool byUser) {
    bool rich = c.kind == Kind::RichEdit;
    ::SetWindowTextA(c.hwnd, rich ? richToOutside(c.text).c_str() : c.text.c_str());
    // A rich edit reports changes only when the program has asked for them with EM_SETEVENTMASK.
    // The window text above is updated either way.
    if (rich && !(c.eventMask & ENM_CHANGE)) return;
    // A plain edit sends EN_UPDATE and then EN_CHANGE; a rich edit sends just EN_CHANGE.
    if (!rich) notifyCommand(c, EN_UPDATE);
    // The EN_UPDATE handler may have destroyed the window, in which case `c` no longer refers to a
    // living control.
    if (!control(c.hwnd)) return;
    notifyCommand(c, EN_CHANGE);
    (void)byUser;
}

// Replaces the selected characters and leaves the caret after the inserted text. It neither checks
// the length limit nor notifies; both are left to the callers.
void replaceSelection(Control& c, const std::string& insert) {
    clampSel(c);
    // Links after the change shift with it; links inside the replaced range go.
    LONG a = c.selStart, b = c.selEnd, delta = static_cast<LONG>(insert.size()) - (b - a);
    std::vector<LinkRun> kept;
    for (LinkRun r : c.links) {
        // Replacing [2, 4) with 5 characters gives a delta of 3: a run [0, 2) stays, a run [6, 8)
        // becomes [9, 11), and a run [3, 6), which overlaps the change, is dropped whole.
        if (r.cpMax <= a) kept.push_back(r);
        else if (r.cpMin >= b) kept.push_back(LinkRun{r.cpMin + delta, r.cpMax + delta});
    }
    c.links = kept;
    c.text.replace(static_cast<size_t>(a), static_cast<size_t>(b - a), insert);
    c.selStart = c.selEnd = a + static_cast<int>(insert.size());
}

// A limit of zero or less means "not set" and gives the default for the kind, so EM_LIMITTEXT with
// 0 restores that default.
int effectiveLimit(const Control& c) { return c.limit > 0 ? c.limit : (c.kind == Kind::RichEdit ? 32767 : 30000); }

// Handles what both edit kinds share first and then the messages of rich edits alone. The text is
// kept in its inside form, so text crossing the border through WM_SETTEXT, WM_GETTEXT and
// EM_REPLACESEL is converted for a rich edit.
LRESULT editMessage(Control& c, UINT msg, WPARAM wp, LPARAM lp, bool* handled) {
    bool rich = c.kind == Kind::RichEdit;
    *handled = true;
    switch (msg) {
        case WM_LBUTTONDOWN:  // a press in the box takes the focus
            if (c.enabled) SetFocus(c.hwnd);
            return 0;
        case WM_SETTEXT: {
            const char* t = lp ? reinterpret_cast<const char*>(lp) : "";
            c.text = rich ? richFromOutside(t) : std::string(t);
            c.selStart = c.selEnd = 0;
            // The runs are positions in the old text and mean nothing in the new one.
            c.links.clear();
            textChanged(c, false);  // a program's text change notifies too
            return TRUE;
        }
        case WM_GETTEXT: {
            char* buf = reinterpret_cast<char*>(lp);
            // wp is the buffer size with room for the terminator, so with 0 not even an empty
            // string could be written.
            if (!buf || wp == 0) return 0;
            std::string out = rich ? richToOutside(c.text) : c.text;
            qel::copyText(buf, wp, out.c_str());
            // The length comes from what was really copied, so a text cut to fit the buffer
            // reports its shortened length.
            return static_cast<LRESULT>(std::strlen(buf));
        }
        case WM_GETTEXTLENGTH:
            // Counts a paragraph end in a rich edit as two characters, the form in which
            // WM_GETTEXT hands it out. A buffer of this length plus one holds the whole text.
            return static_cast<LRESULT>(rich ? richToOutside(c.text).size() : c.text.size());
        case EM_GETSEL:
            clampSel(c);
            if (wp) *reinterpret_cast<DWORD*>(wp) = static_cast<DWORD>(c.selStart);
            if (lp) *reinterpret_cast<DWORD*>(lp) = static_cast<DWORD>(c.selEnd);
            // The packed result has 16 bits for each end. In a text longer than 65535 characters
            // only the two pointers carry the full positions.
            return MAKELPARAM(static_cast<WORD>(c.selStart), static_cast<WORD>(c.selEnd));
        case EM_SETSEL: {
            int a = static_cast<int>(static_cast<intptr_t>(wp)), b = static_cast<int>(lp);
            int n = static_cast<int>(c.text.size());
            // A start of -1 removes the selection and leaves the caret at its former end.
            if (a == -1) {
                c.selStart = c.selEnd = std::clamp(c.selEnd, 0, n);
                return TRUE;
            }
            // An end of -1 is the end of the text, so 0 and -1 select everything. Ends given in
            // reverse are put in order by clampSel.
            if (b == -1) b = n;
            c.selStart = a;
            c.selEnd = b;
            clampSel(c);
            return TRUE;
        }
        // A program's replacement is tested neither against the length limit nor against the
        // read-only state; those tests belong to typing in WM_CHAR.
        case EM_REPLACESEL: {
            const char* t = lp ? reinterpret_cast<const char*>(lp) : "";
            replaceSelection(c, rich ? richFromOutside(t) : std::string(t));
            textChanged(c, false);
            return 0;
        }
        case EM_LIMITTEXT:
            c.limit = static_cast<int>(wp);
            return 0;
        case EM_GETLIMITTEXT:
            return effectiveLimit(c);
        case EM_SETREADONLY:
            c.readOnly = wp != 0;
            // The state is held twice, as the flag the typing code reads and as the style bit, and
            // the two are set together here.
            if (c.readOnly) c.style |= ES_READONLY;
            else c.style &= ~ES_READONLY;
            return TRUE;
        case EM_GETLINECOUNT: {
            // A rich edit separates paragraphs with CR alone, a plain one with CR LF, where
            // counting the LF counts the pair once. The text "a\r\nb" has 2 lines and an empty
            // text has 1.
            char sep = rich ? '\r' : '\n';
            return 1 + static_cast<LRESULT>(std::count(c.text.begin(), c.text.end(), sep));
        }
        case WM_CHAR: {
            if (c.readOnly || !c.enabled) return 0;
            char ch = static_cast<char>(wp);
            if (ch == '\b') {
                clampSel(c);
                // Backspace without a selection selects the character before the caret and lets
                // replaceSelection remove it. At position 0 nothing is selected, and the next line
                // returns without a notification.
                if (c.selStart == c.selEnd && c.selStart > 0) --c.selStart;
                if (c.selStart == c.selEnd) return 0;
                replaceSelection(c, "");
                textChanged(c, true);
                return 0;
            }
            // Enter starts a new line only in a multi-line box; elsewhere the character is
            // swallowed.
            if (ch == '\r' && !(c.style & ES_MULTILINE)) return 0;
            // Drops the remaining control characters. The cast matters because a char above 127
            // may be negative and would otherwise count as less than 32.
            if (static_cast<unsigned char>(ch) < 32 && ch != '\r') return 0;
            if ((c.style & ES_NUMBER) && !(ch >= '0' && ch <= '9')) return 0;
            if (c.style & ES_UPPERCASE) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            if (c.style & ES_LOWERCASE) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            clampSel(c);
            // Computes the length after typing, with the selected characters already gone. At a
            // limit of 10, a full text with 1 selected character gives 10 - 1 + 1 = 10 and passes;
            // with none selected it gives 11, and EN_MAXTEXT is sent instead.
            if (static_cast<int>(c.text.size()) - (c.selEnd - c.selStart) + 1 > effectiveLimit(c)) {
                notifyCommand(c, EN_MAXTEXT);
                return 0;
            }
            std::string ins(1, ch);
            // A plain edit stores a line end as CR LF, so Enter inserts two characters there and
            // one in a rich edit.
            if (ch == '\r' && !rich) ins = "\r\n";
            replaceSelection(c, ins);
            textChanged(c, true);
            return 0;
        }
        default:
            break;
    }
    if (rich) {
        switch (msg) {
            // The mask decides which notifications go out: textChanged tests ENM_CHANGE, and the
            // link actions test ENM_LINK. The previous mask is returned so that a caller can put
            // it back.
            case EM_SETEVENTMASK: {
                DWORD old = c.eventMask;
                c.eventMask = static_cast<DWORD>(lp);
                return old;
            }
            case EM_GETEVENTMASK:
                return c.eventMask;
            case EM_EXSETSEL: {
                const CHARRANGE* r = reinterpret_cast<const CHARRANGE*>(lp);
                if (!r) return 0;
                int n = static_cast<int>(c.text.size());
                // A negative end stands for the end of the text: {0, -1} selects everything and
                // {-1, -1} puts the caret at the end.
                c.selStart = r->cpMin < 0 ? n : r->cpMin;
                c.selEnd = r->cpMax < 0 ? n : r->cpMax;
                if (r->cpMin == 0 && r->cpMax == -1) c.selStart = 0;
                clampSel(c);
                return c.selEnd;
            }
            case EM_EXGETSEL: {
                CHARRANGE* r = reinterpret_cast<CHARRANGE*>(lp);
                clampSel(c);
                if (r) *r = CHARRANGE{c.selStart, c.selEnd};
                return 0;
            }
            // Two scopes meet here. The link effect belongs to a range of characters and is kept
            // as runs, while size, face and colours belong to the whole control, even when the
            // caller names the selection.
            case EM_SETCHARFORMAT: {
                const CHARFORMATA* cf = reinterpret_cast<const CHARFORMATA*>(lp);
                if (!cf) return 0;
                if (cf->dwMask & CFM_LINK) {
                    LONG a = 0, b = static_cast<LONG>(c.text.size());
                    if (wp & SCF_SELECTION) {
                        clampSel(c);
                        a = c.selStart;
                        b = c.selEnd;
                    } else if (!(wp & SCF_ALL)) {
                        return TRUE;  // the default format: no text changes
                    }
                    std::vector<LinkRun> kept;
                    for (LinkRun r : c.links) {  // cut [a, b) out of the runs
                        // Runs are half-open, so one that only touches the range at either side is
                        // kept whole.
                        if (r.cpMax <= a || r.cpMin >= b) {
                            kept.push_back(r);
                            continue;
                        }
                        // A run can leave a piece on both sides. Cutting [4, 6) out of [2, 10)
                        // keeps [2, 4) and [6, 10).
                        if (r.cpMin < a) kept.push_back(LinkRun{r.cpMin, a});
                        if (r.cpMax > b) kept.push_back(LinkRun{b, r.cpMax});
                    }
                    // The range was cut out above in either case, so leaving out CFE_LINK is how a
                    // link is removed. An empty selection adds no run.
                    if ((cf->dwEffects & CFE_LINK) && b > a) kept.push_back(LinkRun{a, b});
                    // The runs do not overlap after the cut, so ordering them by their start is
                    // enough.
                    std::sort(kept.begin(), kept.end(),
                              [](const LinkRun& x, const LinkRun& y) { return x.cpMin < y.cpMin; });
                    c.links = kept;
                }
                // One format serves the whole text: size, face and colour.
                if (!(wp & (SCF_SELECTION | SCF_ALL)) && wp != SCF_DEFAULT) return TRUE;
                if ((cf->dwMask & CFM_SIZE) && cf->yHeight > 0) c.charHeight = cf->yHeight;
                // The bounded length covers a face name that fills the array and leaves no room
                // for a terminator.
                if (cf->dwMask & CFM_FACE) c.faceName.assign(cf->szFaceName, strnlen(cf->szFaceName, sizeof cf->szFaceName));
                if (cf->dwMask & CFM_COLOR) {
                    c.autoColor = (cf->dwEffects & CFE_AUTOCOLOR) != 0;
                    // Keeps the three colour bytes and clears the top one.
                    c.textColor = cf->crTextColor & 0x00FFFFFFu;
                }
                // cbSize tells which structure the caller passed. The background colour lies
                // beyond the end of CHARFORMATA and may be read only when the larger size is
                // stated.
                if (cf->cbSize >= sizeof(CHARFORMAT2A) && (cf->dwMask & CFM_BACKCOLOR)) {
                    const auto* cf2 = reinterpret_cast<const CHARFORMAT2A*>(cf);
                    c.autoBackColor = (cf2->dwEffects & CFE_AUTOBACKCOLOR) != 0;
                    c.backColor = cf2->crBackColor & 0x00FFFFFFu;
                }
                return TRUE;
            }
            case EM_GETCHARFORMAT: {
                CHARFORMATA* cf = reinterpret_cast<CHARFORMATA*>(lp);
                if (!cf) return 0;
                // The answer reports all the fields it knows, whatever mask the caller put in.
                cf->dwMask = CFM_LINK | CFM_SIZE | CFM_FACE | CFM_COLOR;
                cf->dwEffects = c.autoColor ? CFE_AUTOCOLOR : 0;
                cf->crTextColor = c.textColor;
                clampSel(c);
                // The link effect is reported when the whole selection lies in one run. For a bare
                // caret in a run [2, 6), positions 2 to 5 count as inside and 6 does not.
                for (const LinkRun& r : c.links)
                    if (r.cpMin <= c.selStart && c.selEnd <= r.cpMax && c.selStart < r.cpMax) cf->dwEffects |= CFE_LINK;
                cf->yHeight = c.charHeight;
                qel::copyText(cf->szFaceName, sizeof cf->szFaceName, c.faceName.c_str());
                if (cf->cbSize >= sizeof(CHARFORMAT2A)) {  // only a caller who gave room for it
                    auto* cf2 = reinterpret_cast<CHARFORMAT2A*>(cf);
                    cf2->dwMask |= CFM_BACKCOLOR;
                    if (c.autoBackColor) cf2->dwEffects |= CFE_AUTOBACKCOLOR;
                    cf2->crBackColor = c.backColor;
                }
                return static_cast<LRESULT>(cf->dwMask);
            }
            // Searches forward for the first match that lies inside the given range, and returns
            // its position in inside characters or -1. Of the flags in wp, only FR_MATCHCASE is
            // looked at.
            case EM_FINDTEXT: {
                const FINDTEXTA* ft = reinterpret_cast<const FINDTEXTA*>(lp);
                if (!ft || !ft->lpstrText || !*ft->lpstrText) return -1;
                std::string hay = c.text, needle = ft->lpstrText;
                if (!(wp & FR_MATCHCASE)) {
                    // Both strings are copies, so the control's text keeps its case. Lowering byte
                    // by byte keeps the length, so a position found in the copy is good for the
                    // original.
                    for (char& ch : hay) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
                    for (char& ch : needle) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
                }
                LONG from = std::max<LONG>(0, ft->chrg.cpMin);
                // A negative cpMax means the end of the text; a larger one is cut back to it.
                LONG to = ft->chrg.cpMax < 0 ? static_cast<LONG>(hay.size()) : std::min<LONG>(ft->chrg.cpMax, static_cast<LONG>(hay.size()));
                size_t at = hay.find(needle, static_cast<size_t>(from));
                // Checking the first match is enough, since a later one would end later still.
                // Searching "abcabc" for "abc" in the range 1 to 5 finds position 3, which ends at
                // 6, past 5, so the answer is -1.
                if (at == std::string::npos || static_cast<LONG>(at + needle.size()) > to) return -1;
                return static_cast<LRESULT>(at);
            }
            // The caller's buffer must hold the range plus a terminator; no size is passed that
            // could be checked. The text is copied in its inside form, with one CR for a paragraph
            // end.
            case EM_GETTEXTRANGE: {
                TEXTRANGEA* tr = reinterpret_cast<TEXTRANGEA*>(lp);
                if (!tr || !tr->lpstrText) return 0;
                LONG n = static_cast<LONG>(c.text.size());
                LONG a = std::clamp<LONG>(tr->chrg.cpMin, 0, n);
                // The end is held between the start and the text's end, so a reversed range gives
                // an empty string and not a negative length. An end below zero takes the rest of
                // the text.
                LONG b = tr->chrg.cpMax < 0 ? n : std::clamp<LONG>(tr->chrg.cpMax, a, n);
                std::string part = c.text.substr(static_cast<size_t>(a), static_cast<size_t>(b - a));
                std::memcpy(tr->lpstrText, part.c_str(), part.size() + 1);
                return static_cast<LRESULT>(part.size());
            }
            case EM_SETOPTIONS: {
                DWORD opts = c.readOnly ? static_cast<DWORD>(ECO_READONLY) : 0;
                if (wp == ECOOP_SET) opts = static_cast<DWORD>(lp);
                else if (wp == ECOOP_OR) opts |= static_cast<DWORD>(lp);
                // Of the options only the read-only bit outlasts the call; other bits the caller
                // passes are returned but not stored.
                c.readOnly = (opts & ECO_READONLY) != 0;
                return opts;
            }
            default:
                break;
        }
    }
    *handled = false;
    return 0;
}

// ---- scroll bars and up-downs ---------------------------------------------------
LRESULT scrollMessage(Control& c, UINT msg, WPARAM wp, LPARAM lp, bool* handled) {
    *handled = true;
    // Accepts a range given in either order. A page takes its size off the top: for 0 to 100 with
    // a page of 10 the highest position is 100 - 10 + 1 = 91, where the last page shows the end.
    // Without a page it is 100.
    auto clampPos = [&](int p) {
        int lo = std::min(c.minPos, c.maxPos), hi = std::max(c.minPos, c.maxPos);
        int top = c.page > 0 ? std::max(lo, hi - static_cast<int>(c.page) + 1) : hi;
        return std::clamp(p, lo, top);
    };
    switch (msg) {
        case SBM_SETPOS: {  // no WM_HSCROLL/WM_VSCROLL
            int old = c.pos;
            c.pos = clampPos(static_cast<int>(static_cast<intptr_t>(wp)));
            return old;
        }
        case SBM_GETPOS:
            return c.pos;
        case SBM_SETRANGE:
        case SBM_SETRANGEREDRAW:
            c.minPos = static_cast<int>(static_cast<intptr_t>(wp));
            c.maxPos = static_cast<int>(lp);
            // A new range can leave the old position outside: position 80 becomes 50 when the
            // range shrinks to 0 to 50 and no page is set.
            c.pos = clampPos(c.pos);
            return c.pos;
        case SBM_GETRANGE:
            if (wp) *reinterpret_cast<int*>(wp) = c.minPos;
            if (lp) *reinterpret_cast<int*>(lp) = c.maxPos;
            return 0;
        case SBM_SETSCROLLINFO: {
            const SCROLLINFO* si = reinterpret_cast<const SCROLLINFO*>(lp);
            if (!si) return c.pos;
            if (si->fMask & SIF_RANGE) c.minPos = si->nMin, c.maxPos = si->nMax;
            if (si->fMask & SIF_PAGE) c.page = si->nPage;
            if (si->fMask & SIF_POS) c.pos = si->nPos;
            // Clamped once, after all the parts are stored, so a position is judged by the range
            // and page that came in the same call and not by the old ones.
            c.pos = clampPos(c.pos);
            return c.pos;
        }
        case SBM_GETSCROLLINFO: {
            SCROLLINFO* si = reinterpret_cast<SCROLLINFO*>(lp);
            if (!si) return FALSE;
            if (si->fMask & SIF_RANGE) si->nMin = c.minPos, si->nMax = c.maxPos;
            if (si->fMask & SIF_PAGE) si->nPage = c.page;
            if (si->fMask & SIF_POS) si->nPos = c.pos;
            // No separate drag position is kept, so the track position is the current one.
            if (si->fMask & SIF_TRACKPOS) si->nTrackPos = c.pos;
            return TRUE;
        }
        default:
            break;
    }
    *handled = false;
    return 0;
}

// Reads the number shown in the buddy window. `*ok` is true only when the whole text was a number;
// otherwise, and with no buddy, the stored position is returned. "1,250" gives 1250, while "12a"
// and an empty text fall back.
int upDownBuddyValue(Control& c, bool* ok) {
    *ok = false;
    if (!c.buddy) return c.pos;
    // Zeroed so that a buddy which does not answer leaves an empty string.
    char buf[64] = {};
    SendMessageA(c.buddy, WM_GETTEXT, sizeof buf, reinterpret_cast<LPARAM>(buf));
    // Commas and spaces are taken as digit grouping and removed, since strtol would stop at the
    // first of them.
    std::string digits;
    for (const char* p = buf; *p; ++p)
        if (*p != ',' && *p != ' ') digits += *p;
    char* end = nullptr;
    long v = std::strtol(digits.c_str(), &end, 10);
    // Both tests are needed: strtol gives 0 for an empty string without complaint, and `end` shows
    // whether something was left over after the number.
    if (digits.empty() || (end && *end)) return c.pos;
    *ok = true;
    return static_cast<int>(v);
}

// Writes the position into the buddy when the style asks for it. The owner's code may run during
// the send, so a caller that goes on needs to look its control up again.
void upDownSetBuddyText(Control& c) {
    if (!c.buddy || !(c.style & UDS_SETBUDDYINT)) return;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d", c.pos);
    SendMessageA(c.buddy, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(buf));  // the buddy's EN_CHANGE follows
}

LRESULT upDownMessage(Control& c, UINT msg, WPARAM wp, LPARAM lp, bool* handled) {
    *handled = true;
    // A range may run backwards, with the minimum above the maximum, so both bounds are sorted
    // before clamping, which std::clamp requires.
    auto clampPos = [&](int p) { return std::clamp(p, std::min(c.minPos, c.maxPos), std::max(c.minPos, c.maxPos)); };
    switch (msg) {
        case UDM_SETRANGE:
            // The maximum is in the low word and the minimum in the high word, both signed 16-bit
            // values: MAKELPARAM(100, 0) is a range from 0 to 100.
            c.maxPos = static_cast<SHORT>(LOWORD(static_cast<uintptr_t>(lp)));
            c.minPos = static_cast<SHORT>(HIWORD(static_cast<uintptr_t>(lp)));
            return 0;
        case UDM_GETRANGE:
            return MAKELPARAM(static_cast<WORD>(c.maxPos), static_cast<WORD>(c.minPos));
        case UDM_SETRANGE32:
            c.minPos = static_cast<int>(static_cast<intptr_t>(wp));
            c.maxPos = static_cast<int>(lp);
            return 0;
        case UDM_GETRANGE32:
            if (wp) *reinterpret_cast<int*>(wp) = c.minPos;
            if (lp) *reinterpret_cast<int*>(lp) = c.maxPos;
            return 0;
        case UDM_SETPOS:
        case UDM_SETPOS32: {
            // Taken before the change because it is the answer, and because nothing of `c` has to
            // be read after the buddy's text is set.
            int old = c.pos;
            // The older message carries a signed 16-bit position, the newer one the full value.
            int v = msg == UDM_SETPOS ? static_cast<SHORT>(LOWORD(static_cast<uintptr_t>(lp))) : static_cast<int>(lp);
            c.pos = clampPos(v);
            upDownSetBuddyText(c);
            return old;
        }
        case UDM_GETPOS:
        case UDM_GETPOS32: {
            bool ok = true;
            // The buddy's text is read back first, so a number the user typed there counts as the
            // position. Text that is not a number leaves the old position and sets the error mark
            // in the result.
            if (c.buddy && (c.style & UDS_SETBUDDYINT)) {
                int v = upDownBuddyValue(c, &ok);
                if (ok) c.pos = clampPos(v);
            }
            if (msg == UDM_GETPOS32) {
                // The flag reports an error, so it is the reverse of `ok`. The older message puts
                // the same mark into the high word of its result.
                if (lp) *reinterpret_cast<BOOL*>(lp) = ok ? FALSE : TRUE;
                return c.pos;
            }
            return MAKELPARAM(static_cast<WORD>(c.pos), ok ? 0 : 1);
        }
        case UDM_SETBUDDY: {
            HWND old = c.buddy;
            // Only the link is stored. The buddy's text is first written by a later change of
            // position.
            c.buddy = reinterpret_cast<HWND>(wp);
            return reinterpret_cast<LRESULT>(old);
        }
        case UDM_GETBUDDY:
            return reinterpret_cast<LRESULT>(c.buddy);
        default:
            break;
    }
    *handled = false;
    return 0;
}

// ---- list views ------------------------------------------------------------------------
bool ownerData(const Control& c) { return (c.style & LVS_OWNERDATA) != 0; }

// Owner-data lists keep states in a sparse map, where a missing row means 0. Other lists read the
// row itself, so the caller must have checked the index against listViewCount.
UINT rowState(const Control& c, int row) {
    if (ownerData(c)) {
        auto it = c.ownerState.find(row);
        return it == c.ownerState.end() ? 0 : it->second;
    }
    return c.rows[static_cast<size_t>(row)].state;
}

// Stores the state without a notification. A zero state is erased from the map, so the map holds
// just the rows that have some bit set, and a loop over it must not be running while this is
// called.
void setRowStateRaw(Control& c, int row, UINT state) {
    if (ownerData(c)) {
        if (state)
            c.ownerState[row] = state;
        else
            c.ownerState.erase(row);
    } else {
        c.rows[static_cast<size_t>(row)].state = state;
    }
}

// The owner's value for a row, or 0 when the row is out of range or the list stores no rows of its
// own.
LPARAM rowParam(const Control& c, int row) {
    if (ownerData(c) || row < 0 || row >= static_cast<int>(c.rows.size())) return 0;
    return c.rows[static_cast<size_t>(row)].param;
}

// Sets the state bits of a row and sends LVN_ITEMCHANGED when they changed.
void changeRowState(HWND hwnd, int row, UINT state, UINT mask) {
    // The control is found by its handle and not passed in, because callers loop over rows and a
    // notification for one row may destroy the list before the next.
    Control* c = control(hwnd);
    if (!c || row < 0 || row >= listViewCount(*c)) return;
    UINT old = rowState(*c, row);
    // Bits outside the mask are kept. A focused row (1) given state 2 with mask 2 becomes 3; given
    // state 0 with mask 1 it becomes 0.
    UINT now = (old & ~mask) | (state & mask);
    if (now == old) return;
    // Stored before the notification, so an owner who asks for the state in its handler gets the
    // new one.
    setRowStateRaw(*c, row, now);
    NMLISTVIEW nm{};
    nm.hdr.code = LVN_ITEMCHANGED;
    nm.iItem = row;
    nm.uNewState = now;
    nm.uOldState = old;
    nm.uChanged = LVIF_STATE;
    nm.lParam = rowParam(*c, row);
    notify(*c, &nm.hdr);
}

// Sets state bits on one row, or on all rows when `row` is negative. Other rows give up selection
// or focus first, so by the time the row itself changes, the owner has already heard about the
// ones that lost it.
void setItemState(HWND hwnd, int row, UINT state, UINT mask) {
    Control* c = control(hwnd);
    if (!c) return;
    int n = listViewCount(*c);
    bool single = (c->style & LVS_SINGLESEL) != 0;
    // Only setting the selection in a single-selection list has to clear other rows. Clearing it,
    // or changing other bits, affects no neighbour.
    if ((mask & LVIS_SELECTED) && (state & LVIS_SELECTED) && single && row >= 0) {
        for (int i = 0; i < n; ++i) {
            // Looked up on every turn, because the notification sent for an earlier row may have
            // destroyed the list.
            c = control(hwnd);
            if (!c) return;
            if (i != row && (rowState(*c, i) & LVIS_SELECTED)) changeRowState(hwnd, i, 0, LVIS_SELECTED);
        }
    }
    // One row has the focus at a time, whatever the selection style, so setting it takes it from
    // the row that had it.
    if ((mask & LVIS_FOCUSED) && (state & LVIS_FOCUSED)) {
        for (int i = 0; i < n; ++i) {
            c = control(hwnd);
            if (!c) return;
            if (i != row && (rowState(*c, i) & LVIS_FOCUSED)) changeRowState(hwnd, i, 0, LVIS_FOCUSED);
        }
    }
    if (row >= 0) {
        changeRowState(hwnd, row, state, mask);
        return;
    }
    c = control(hwnd);
    if (!c) return;
    if (ownerData(*c)) {  // one notification for all rows, as the system sends
        bool any = false;
        // The keys are copied first because clearing a row's state erases its map entry, which
        // would upset a loop over the map itself.
        std::vector<int> keys;
        for (auto& [r, s] : c->ownerState) keys.push_back(r);
        // Setting bits has to visit every row, since rows without an entry change too. Clearing
        // needs just the rows that have an entry; the others are already 0.
        if ((state & mask) != 0) {
            for (int i = 0; i < n; ++i) {
                UINT old = rowState(*c, i);
                UINT now = (old & ~mask) | (state & mask);
                if (now != old) any = true;
                setRowStateRaw(*c, i, now);
            }
        } else {
            for (int r : keys) {
                UINT old = rowState(*c, r);
                UINT now = old & ~mask;
                if (now != old) any = true;
                setRowStateRaw(*c, r, now);
            }
        }
        if (any) {
            NMLISTVIEW nm{};
            nm.hdr.code = LVN_ITEMCHANGED;
            // An index of -1 tells the owner that the change covers all rows. One old state could
            // not describe them all, so uOldState stays 0.
            nm.iItem = -1;
            nm.uNewState = state & mask;
            nm.uChanged = LVIF_STATE;
            notify(*c, &nm.hdr);
        }
        return;
    }
    for (int i = 0; i < n; ++i) changeRowState(hwnd, i, state, mask);
}

// Asks the owner for a cell's text with LVN_GETDISPINFO. The owner may write into the buffer
// offered or point pszText at text of its own; both answers are read through pszText. The owner's
// code runs here, so callers look the control up again before they go on with it.
std::string dispInfoText(Control& c, int row, int col) {
    // Zeroed so that an owner which does not answer yields an empty string. The buffer is a little
    // larger than the 260 announced below.
    char buf[264] = {};
    NMLVDISPINFOA di{};
    di.hdr.code = LVN_GETDISPINFOA;
    di.item.mask = LVIF_TEXT;
    di.item.iItem = row;
    di.item.iSubItem = col;
    di.item.pszText = buf;
    di.item.cchTextMax = 260;
    di.item.lParam = rowParam(c, row);
    notify(c, &di.hdr);
    // An owner may answer with no text, or hand the callback marker back. The marker is not a
    // readable address, so it must be caught before the string is built.
    if (!di.item.pszText || di.item.pszText == LPSTR_TEXTCALLBACKA) return std::string();
    // A procedure may point pszText at its own text; read it with a bound.
    return std::string(di.item.pszText, strnlen(di.item.pszText, 1024));
}

// Returns the text of a cell from wherever it lives: the owner for owner-data lists and callback
// cells, the stored row otherwise. A row out of range or a cell that was not set gives an empty
// string.
std::string cellText(Control& c, int row, int col) {
    if (row < 0 || row >= listViewCount(c)) return std::string();
    if (ownerData(c)) return dispInfoText(c, row, col);
    LvRow& r = c.rows[static_cast<size_t>(row)];
    size_t k = static_cast<size_t>(col);
    // The vectors grow only as far as a cell was set, so a column beyond their end is an ordinary
    // case and means an empty cell.
    if (k < r.callback.size() && r.callback[k]) return dispInfoText(c, row, col);
    return k < r.cells.size() ? r.cells[k] : std::string();
}

// Grows both vectors to the same reach, so a cell's text and its callback mark exist together. A
// negative column is taken as column 0, and null text as an empty string.
void setCell(LvRow& r, int col, LPCSTR text) {
    size_t k = static_cast<size_t>(std::max(0, col));
    if (r.cells.size() <= k) r.cells.resize(k + 1);
    if (r.callback.size() <= k) r.callback.resize(k + 1);
    // LPSTR_TEXTCALLBACKA is a marker value in place of a pointer. It is compared and not read,
    // and the text is stored as empty.
    r.callback[k] = text == LPSTR_TEXTCALLBACKA;
    r.cells[k] = (text && text != LPSTR_TEXTCALLBACKA) ? text : "";
}

// Whole rows that fit under the header, with 4 pixels taken off for the border. A height of 200
// gives (200 - 18 - 4) / 14 = 12 rows, or 196 / 14 = 14 without a header. At least 1 is returned,
// so a page step moves even in a tiny control.
int rowsPerPage(const Control& c) {
    int h = static_cast<int>(c.rect.bottom - c.rect.top) - ((c.style & LVS_NOCOLUMNHEADER) ? 0 : kHeaderHeight) - 4;
    return std::max(1, h / kRowHeight);
}

// Sets a column to the width of its widest text, starting from the header's width when that is
// wanted. Cells may be supplied by the owner, so the owner's code can run once for each row.
void autoSizeColumn(Control& c, int col, bool useHeader) {
    if (col < 0 || col >= static_cast<int>(c.columns.size())) return;
    int w = useHeader ? textWidth(c.columns[static_cast<size_t>(col)].text) : 0;
    int n = listViewCount(c);
    int from = 0, to = n;
    if (ownerData(c)) {  // only what is shown is asked for
        // Both ends are cut to the count, so a first row beyond the end makes the loop empty.
        from = std::min(c.top, n);
        to = std::min(n, c.top + rowsPerPage(c));
    }
    for (int i = from; i < to; ++i) {
        Control* cc = control(c.hwnd);
        if (!cc) return;
        w = std::max(w, textWidth(cellText(*cc, i, col)));
    }
    // Looked up once more because the last cell's text may have come from the owner. Widths below
    // 12 are raised to 12.
    if (Control* cc = control(c.hwnd)) cc->columns[static_cast<size_t>(col)].width = std::max(w, 12);
}

// Serves all list view messages. Text of owner-data lists and callback cells comes from the owner
// by notification, so the branches that read text or set states take a fresh look at the control
// before using it again.
LRESULT listViewMessage(Control& c, UINT msg, WPARAM wp, LPARAM lp, bool* handled) {
    *handled = true;
    int n = listViewCount(c);
    int idx = static_cast<int>(static_cast<intptr_t>(wp));
    switch (msg) {
        case LVM_INSERTCOLUMNA: {
            const LVCOLUMNA* col = reinterpret_cast<const LVCOLUMNA*>(lp);
            if (!col) return -1;
            LvColumn lc;
            if ((col->mask & LVCF_TEXT) && col->pszText) lc.text = col->pszText;
            if (col->mask & LVCF_WIDTH) lc.width = col->cx;
            if (col->mask & LVCF_FMT) lc.fmt = col->fmt;
            int at = std::clamp(idx, 0, static_cast<int>(c.columns.size()));
            c.columns.insert(c.columns.begin() + at, lc);
            // Cells move along with their columns: in rows with cells up to column 2, a column
            // inserted at 1 pushes the old cells 1 and 2 to 2 and 3. Rows too short to reach the
            // new column need nothing, and an insert at 0 leaves the item's own text in place.
            for (LvRow& r : c.rows) {
                if (static_cast<int>(r.cells.size()) > at && at > 0) r.cells.insert(r.cells.begin() + at, "");
                if (static_cast<int>(r.callback.size()) > at && at > 0) r.callback.insert(r.callback.begin() + at, false);
            }
            return at;
        }
        // Both directions share the structure and the mask: the mask names the fields to store or
        // to fill in, and the rest are left alone.
        case LVM_SETCOLUMNA:
        case LVM_GETCOLUMNA: {
            LVCOLUMNA* col = reinterpret_cast<LVCOLUMNA*>(lp);
            if (!col || idx < 0 || idx >= static_cast<int>(c.columns.size())) return FALSE;
            LvColumn& lc = c.columns[static_cast<size_t>(idx)];
            if (msg == LVM_SETCOLUMNA) {
                if ((col->mask & LVCF_TEXT) && col->pszText) lc.text = col->pszText;
                if (col->mask & LVCF_WIDTH) lc.width = col->cx;
                if (col->mask & LVCF_FMT) lc.fmt = col->fmt;
            } else {
                if ((col->mask & LVCF_TEXT) && col->pszText && col->cchTextMax > 0)
                    qel::copyText(col->pszText, static_cast<size_t>(col->cchTextMax), lc.text.c_str());
                if (col->mask & LVCF_WIDTH) col->cx = lc.width;
                if (col->mask & LVCF_FMT) col->fmt = lc.fmt;
                if (col->mask & LVCF_SUBITEM) col->iSubItem = idx;
            }
            return TRUE;
        }
        case LVM_DELETECOLUMN:
            if (idx < 0 || idx >= static_cast<int>(c.columns.size())) return FALSE;
            c.columns.erase(c.columns.begin() + idx);
            return TRUE;
        case LVM_GETCOLUMNWIDTH:
            if (idx < 0 || idx >= static_cast<int>(c.columns.size())) return 0;
            return c.columns[static_cast<size_t>(idx)].width;
        case LVM_SETCOLUMNWIDTH: {
            if (idx < 0 || idx >= static_cast<int>(c.columns.size())) return FALSE;
            // The automatic widths are the negative values -1 and -2. The cast to SHORT restores
            // the sign that the 16-bit word lost, so that they can be recognised.
            int w = static_cast<int>(static_cast<SHORT>(LOWORD(static_cast<uintptr_t>(lp))));
            if (w == LVSCW_AUTOSIZE || w == LVSCW_AUTOSIZE_USEHEADER)
                autoSizeColumn(c, idx, w == LVSCW_AUTOSIZE_USEHEADER);
            else
                c.columns[static_cast<size_t>(idx)].width = std::max(0, w);
            return TRUE;
        }
        case LVM_GETITEMCOUNT:
            return n;
        case LVM_SETITEMCOUNT:
            if (ownerData(c)) {
                // In an owner-data list the count is all there is to a row. Other lists ignore the
                // message, since their count is that of the rows stored.
                c.ownerCount = std::max(0, idx);
                // States of rows beyond the new count are dropped. Otherwise they would still be
                // counted as selected, and would come back if the list grew again.
                for (auto it = c.ownerState.begin(); it != c.ownerState.end();)
                    it = it->first >= c.ownerCount ? c.ownerState.erase(it) : std::next(it);
                if (c.top >= c.ownerCount) c.top = std::max(0, c.ownerCount - 1);
            }
            return TRUE;
        case LVM_INSERTITEMA: {
            const LVITEMA* it = reinterpret_cast<const LVITEMA*>(lp);
            // An item is inserted through its first column; further columns are set afterwards. An
            // owner-data list has no rows to insert into.
            if (!it || ownerData(c) || it->iSubItem != 0) return -1;
            LvRow r;
            setCell(r, 0, (it->mask & LVIF_TEXT) ? it->pszText : "");
            if (it->mask & LVIF_PARAM) r.param = it->lParam;
            if (it->mask & LVIF_STATE) r.state = it->state & it->stateMask;
            // An index beyond the end appends, which is how callers pass a very large number to
            // add at the end.
            int at = std::clamp(it->iItem, 0, n);
            c.rows.insert(c.rows.begin() + at, r);
            return at;
        }
        case LVM_SETITEMA: {
            const LVITEMA* it = reinterpret_cast<const LVITEMA*>(lp);
            if (!it || it->iItem < 0 || it->iItem >= n) return FALSE;
            // Text and value of an owner-data list belong to the owner, so they are not stored
            // here. Its row states are, and the part below applies to both sorts of list.
            if (!ownerData(c)) {
                LvRow& r = c.rows[static_cast<size_t>(it->iItem)];
                if (it->mask & LVIF_TEXT) setCell(r, it->iSubItem, it->pszText);
                if ((it->mask & LVIF_PARAM) && it->iSubItem == 0) r.param = it->lParam;
            }
            if ((it->mask & LVIF_STATE) && it->iSubItem == 0) {
                // The state comes last because setting it notifies the owner, after which `c` may
                // be gone.
                HWND h = c.hwnd;
                setItemState(h, it->iItem, it->state, it->stateMask);
            }
            return TRUE;
        }
        case LVM_GETITEMA: {
            LVITEMA* it = reinterpret_cast<LVITEMA*>(lp);
            if (!it || it->iItem < 0 || it->iItem >= n) return FALSE;
            if ((it->mask & LVIF_TEXT) && it->pszText && it->cchTextMax > 0) {
                std::string t = cellText(c, it->iItem, it->iSubItem);
                qel::copyText(it->pszText, static_cast<size_t>(it->cchTextMax), t.c_str());
            }
            // Reading the text may have run the owner's code, so the control is looked up again
            // before the value and state are read.
            Control* cc = control(c.hwnd);
            if (!cc) return FALSE;
            if (it->mask & LVIF_PARAM) it->lParam = rowParam(*cc, it->iItem);
            if (it->mask & LVIF_STATE) it->state = rowState(*cc, it->iItem) & it->stateMask;
            return TRUE;
        }
        // The row is taken from wp; the structure supplies only the column and the text.
        case LVM_SETITEMTEXTA: {
            const LVITEMA* it = reinterpret_cast<const LVITEMA*>(lp);
            if (!it || idx < 0 || idx >= n || ownerData(c)) return FALSE;
            setCell(c.rows[static_cast<size_t>(idx)], it->iSubItem, it->pszText);
            return TRUE;
        }
        case LVM_GETITEMTEXTA: {
            LVITEMA* it = reinterpret_cast<LVITEMA*>(lp);
            if (!it || !it->pszText || it->cchTextMax <= 0) return 0;
            std::string t = cellText(c, idx, it->iSubItem);
            qel::copyText(it->pszText, static_cast<size_t>(it->cchTextMax), t.c_str());
            return static_cast<LRESULT>(std::strlen(it->pszText));
        }
        // The rows below move up by one, together with their states and values, which are stored
        // in the rows themselves.
        case LVM_DELETEITEM:
            if (ownerData(c) || idx < 0 || idx >= n) return FALSE;
            c.rows.erase(c.rows.begin() + idx);
            return TRUE;
        case LVM_DELETEALLITEMS:
            c.rows.clear();
            c.ownerState.clear();
            if (ownerData(c)) c.ownerCount = 0;
            c.top = 0;
            return TRUE;
        case LVM_SETITEMSTATE: {
            const LVITEMA* it = reinterpret_cast<const LVITEMA*>(lp);
            if (!it) return FALSE;
            // Only the upper bound is refused. A negative index goes through and means all rows in
            // setItemState.
            if (idx >= n) return FALSE;
            setItemState(c.hwnd, idx, it->state, it->stateMask);
            return TRUE;
        }
        case LVM_GETITEMSTATE:
            if (idx < 0 || idx >= n) return 0;
            return static_cast<LRESULT>(rowState(c, idx) & static_cast<UINT>(lp));
        case LVM_GETNEXTITEM: {
            UINT flags = static_cast<UINT>(lp) & 0xFF;
            // The search starts after the given row, so -1 starts at row 0. Passing the last
            // answer back in walks through the matching rows until -1 comes back.
            for (int i = std::max(0, idx + 1); i < n; ++i) {
                UINT s = rowState(c, i);
                // Conditions add up: with both flags set a row must be selected and focused. With
                // neither, the next row of any state is the answer.
                if ((flags & LVNI_SELECTED) && !(s & LVIS_SELECTED)) continue;
                if ((flags & LVNI_FOCUSED) && !(s & LVIS_FOCUSED)) continue;
                return i;
            }
            return -1;
        }
        case LVM_GETSELECTEDCOUNT: {
            int k = 0;
            if (ownerData(c)) {
                // Walking the map is enough, since rows without an entry are not selected.
                for (auto& [r, s] : c.ownerState) k += (s & LVIS_SELECTED) ? 1 : 0;
            } else {
                for (const LvRow& r : c.rows) k += (r.state & LVIS_SELECTED) ? 1 : 0;
            }
            return k;
        }
        case LVM_ENSUREVISIBLE: {
            if (idx < 0 || idx >= n) return FALSE;
            int per = rowsPerPage(c);
            // Scrolls by the least that shows the row. With 12 rows to a page and top 0, row 15
            // gives 15 - 12 + 1 = 4, so rows 4 to 15 show. A row already in view moves nothing.
            if (idx < c.top) c.top = idx;
            else if (idx >= c.top + per) c.top = idx - per + 1;
            return TRUE;
        }
        case LVM_GETTOPINDEX:
            return c.top;
        case LVM_GETCOUNTPERPAGE:
            return rowsPerPage(c);
        case LVM_SETEXTENDEDLISTVIEWSTYLE: {
            DWORD old = c.lvExStyle;
            // A mask of 0 means that all the bits are replaced; otherwise bits outside the mask
            // keep their value.
            DWORD mask = wp ? static_cast<DWORD>(wp) : 0xFFFFFFFFu;
            c.lvExStyle = (c.lvExStyle & ~mask) | (static_cast<DWORD>(lp) & mask);
            return old;
        }
        case LVM_GETEXTENDEDLISTVIEWSTYLE:
            return c.lvExStyle;
        case LVM_REDRAWITEMS:
            return TRUE;
        default:
            break;
    }
    *handled = false;
    return 0;
}

// ---- tree views ------------------------------------------------------------------------
HTREEITEM newNode(Control& c) {
    // Item handles are numbers from a rising counter and not addresses. They are keys into
    // c.nodes, so the handle of a deleted item fails the lookup and is not taken for a newer item.
    // They must not be dereferenced.
    c.nextNode += 0x10;
    return reinterpret_cast<HTREEITEM>(c.nextNode);
}

// The list a parent's children are kept in. A null parent is the invisible root; an unknown one
// gives null. The pointer leads into c.nodes, so fetch it again after adding to or erasing from
// the map.
std::vector<HTREEITEM>* siblingsOf(Control& c, HTREEITEM parent) {
    if (!parent) return &c.roots;
    auto it = c.nodes.find(parent);
    return it == c.nodes.end() ? nullptr : &it->second.children;
}

// Fills an item for a notification. For a null or unknown handle the value and state stay 0, which
// is how "no item" looks as the old or new selection.
void fillTvItem(Control& c, HTREEITEM h, TVITEMA* out) {
    *out = TVITEMA{};
    out->mask = TVIF_HANDLE | TVIF_PARAM | TVIF_STATE;
    out->hItem = h;
    auto it = c.nodes.find(h);
    if (it == c.nodes.end()) return;
    out->lParam = it->second.param;
    out->state = it->second.state;
}

// Removes an item with everything below it, children first, and takes it out of its parent's list,
// so that no list holds a handle missing from c.nodes.
void eraseNode(Control& c, HTREEITEM h) {
    auto it = c.nodes.find(h);
    if (it == c.nodes.end()) return;
    // A copy is needed because each child erased in the loop removes itself from the original
    // vector.
    std::vector<HTREEITEM> kids = it->second.children;
    for (HTREEITEM k : kids) eraseNode(c, k);
    // Found again because the recursion has erased entries from the map since the first lookup.
    it = c.nodes.find(h);
    if (std::vector<HTREEITEM>* sib = siblingsOf(c, it->second.parent))
        sib->erase(std::remove(sib->begin(), sib->end(), h), sib->end());
    // The selection is dropped silently; no TVN_SELCHANGED is sent for a deleted item.
    if (c.selected == h) c.selected = nullptr;
    c.nodes.erase(h);
}

// Selects an item the way the system does: TVN_SELCHANGING (a non-zero
// answer keeps the old selection), then TVN_SELCHANGED.
bool selectTreeItem(HWND hwnd, HTREEITEM item, UINT action) {
    Control* c = control(hwnd);
    if (!c) return false;
    // Null is let through and clears the selection; a handle that is not in the tree is refused.
    if (item && !c->nodes.count(item)) return false;
    // Selecting the selected item succeeds without bothering the owner.
    if (c->selected == item) return true;
    NMTREEVIEWA nm{};
    nm.action = action;
    fillTvItem(*c, c->selected, &nm.itemOld);
    fillTvItem(*c, item, &nm.itemNew);
    nm.hdr.code = TVN_SELCHANGINGA;
    if (notify(*c, &nm.hdr)) return false;
    c = control(hwnd);
    if (!c) return false;
    // The handler of the first notification may have deleted the old item, so it is looked for
    // before its mark is removed. Writing through operator[] without the test would create an
    // empty node.
    if (c->selected && c->nodes.count(c->selected)) c->nodes[c->selected].state &= ~TVIS_SELECTED;
    c->selected = item;
    if (item) {
        c->nodes[item].state |= TVIS_SELECTED;
        // A selected item must be visible, so all its ancestors are opened. This sends no
        // expanding notifications.
        for (HTREEITEM p = c->nodes[item].parent; p; p = c->nodes[p].parent) c->nodes[p].state |= TVIS_EXPANDED;
    }
    // Filled again so that the second notification shows the new item with its selected bit and
    // with any change the first handler made.
    fillTvItem(*c, item, &nm.itemNew);
    nm.hdr.code = TVN_SELCHANGEDA;
    notify(*c, &nm.hdr);
    return true;
}

LRESULT treeMessage(Control& c, UINT msg, WPARAM wp, LPARAM lp, bool* handled) {
    *handled = true;
    // For some messages lParam is an item handle, for others a pointer to a structure. `item` has
    // meaning only in the cases where it is a handle.
    HTREEITEM item = reinterpret_cast<HTREEITEM>(lp);
    switch (msg) {
        case TVM_INSERTITEMA: {
            const TVINSERTSTRUCTA* is = reinterpret_cast<const TVINSERTSTRUCTA*>(lp);
            if (!is) return 0;
            // TVI_ROOT and null both name the top level. Inside, it is null, the form siblingsOf
            // expects.
            HTREEITEM parent = (is->hParent == TVI_ROOT) ? nullptr : is->hParent;
            std::vector<HTREEITEM>* sib = siblingsOf(c, parent);
            if (!sib) return 0;
            HTREEITEM h = newNode(c);
            TreeNode node;
            node.parent = parent;
            if ((is->item.mask & TVIF_TEXT) && is->item.pszText && is->item.pszText != LPSTR_TEXTCALLBACKA)
                node.text = is->item.pszText;
            if (is->item.mask & TVIF_PARAM) node.param = is->item.lParam;
            // The selected bit is held back because the selection has to go through
            // selectTreeItem, which keeps c.selected and the bits in step.
            if (is->item.mask & TVIF_STATE) node.state = is->item.state & is->item.stateMask & ~TVIS_SELECTED;
            size_t at = sib->size();
            if (is->hInsertAfter == TVI_FIRST) {
                at = 0;
            } else if (is->hInsertAfter == TVI_SORT) {
                // Walks past every sibling that is not greater, so equal texts keep their order of
                // arrival. Inserting "b" among "a", "B", "c" stops at index 2. The siblings are
                // presumed to be in order already.
                at = 0;
                while (at < sib->size() && !lessNoCase(node.text, c.nodes[(*sib)[at]].text)) ++at;
            } else if (is->hInsertAfter != TVI_LAST && is->hInsertAfter) {
                // Goes in right after the named sibling. A handle that is not among the siblings
                // leaves `at` at the end, so the item is appended.
                auto pos = std::find(sib->begin(), sib->end(), is->hInsertAfter);
                if (pos != sib->end()) at = static_cast<size_t>(pos - sib->begin()) + 1;
            }
            c.nodes[h] = node;
            // Adding the node may have moved the storage of the others, so the pointer fetched
            // earlier is not used again.
            sib = siblingsOf(c, parent);
            sib->insert(sib->begin() + static_cast<long>(at), h);
            return reinterpret_cast<LRESULT>(h);
        }
        case TVM_DELETEITEM:
            // Null and TVI_ROOT both empty the whole tree, so a caller holding a null handle
            // deletes everything.
            if (item == TVI_ROOT || !item) {
                c.nodes.clear();
                c.roots.clear();
                c.selected = nullptr;
                return TRUE;
            }
            if (!c.nodes.count(item)) return FALSE;
            eraseNode(c, item);
            return TRUE;
        case TVM_EXPAND: {  // no notifications when the program expands
            auto it = c.nodes.find(item);
            if (it == c.nodes.end()) return FALSE;
            // The action is in the low two bits (collapse 1, expand 2, toggle 3); further flags in
            // wp are ignored.
            UINT code = static_cast<UINT>(wp) & 3;
            if (code == TVE_EXPAND) it->second.state |= TVIS_EXPANDED;
            else if (code == TVE_COLLAPSE) it->second.state &= ~TVIS_EXPANDED;
            else if (code == TVE_TOGGLE) it->second.state ^= TVIS_EXPANDED;
            return TRUE;
        }
        case TVM_GETCOUNT:
            return static_cast<LRESULT>(c.nodes.size());
        case TVM_GETNEXTITEM: {
            switch (wp) {
                case TVGN_ROOT:
                    return c.roots.empty() ? 0 : reinterpret_cast<LRESULT>(c.roots.front());
                case TVGN_CARET:
                    return reinterpret_cast<LRESULT>(c.selected);
                case TVGN_CHILD: {
                    if (!item || item == TVI_ROOT)
                        return c.roots.empty() ? 0 : reinterpret_cast<LRESULT>(c.roots.front());
                    auto it = c.nodes.find(item);
                    if (it == c.nodes.end() || it->second.children.empty()) return 0;
                    return reinterpret_cast<LRESULT>(it->second.children.front());
                }
                case TVGN_PARENT: {
                    auto it = c.nodes.find(item);
                    return it == c.nodes.end() ? 0 : reinterpret_cast<LRESULT>(it->second.parent);
                }
                case TVGN_NEXT:
                case TVGN_PREVIOUS: {
                    auto it = c.nodes.find(item);
                    if (it == c.nodes.end()) return 0;
                    std::vector<HTREEITEM>* sib = siblingsOf(c, it->second.parent);
                    // The search succeeds because inserting and erasing keep every node in its
                    // parent's list.
                    auto pos = std::find(sib->begin(), sib->end(), item);
                    // The first and last siblings answer 0 and do not wrap round.
                    if (wp == TVGN_NEXT) return (pos + 1 < sib->end()) ? reinterpret_cast<LRESULT>(*(pos + 1)) : 0;
                    return pos == sib->begin() ? 0 : reinterpret_cast<LRESULT>(*(pos - 1));
                }
                default:
                    return 0;
            }
        }
        case TVM_SELECTITEM:
            // Only the caret is kept here. Other selection kinds report success and change
            // nothing.
            if (wp != TVGN_CARET) return TRUE;
            return selectTreeItem(c.hwnd, item, TVC_UNKNOWN) ? TRUE : FALSE;
        case TVM_GETITEMA:
        case TVM_SETITEMA: {
            TVITEMA* ti = reinterpret_cast<TVITEMA*>(lp);
            if (!ti) return FALSE;
            auto it = c.nodes.find(ti->hItem);
            if (it == c.nodes.end()) return FALSE;
            TreeNode& node = it->second;
            if (msg == TVM_SETITEMA) {
                if ((ti->mask & TVIF_TEXT) && ti->pszText && ti->pszText != LPSTR_TEXTCALLBACKA) node.text = ti->pszText;
                if (ti->mask & TVIF_PARAM) node.param = ti->lParam;
                if (ti->mask & TVIF_STATE)
                    node.state = (node.state & ~ti->stateMask) | (ti->state & ti->stateMask & ~TVIS_SELECTED);
                return TRUE;
            }
            if ((ti->mask & TVIF_TEXT) && ti->pszText && ti->cchTextMax > 0)
                qel::copyText(ti->pszText, static_cast<size_t>(ti->cchTextMax), node.text.c_str());
            if (ti->mask & TVIF_PARAM) ti->lParam = node.param;
            // A caller who leaves the state mask at 0 gets all the bits.
            if (ti->mask & TVIF_STATE) ti->state = node.state & (ti->stateMask ? ti->stateMask : 0xFFFFFFFFu);
            if (ti->mask & TVIF_CHILDREN) ti->cChildren = node.children.empty() ? 0 : 1;
            return TRUE;
        }
        case TVM_ENSUREVISIBLE: {
            auto it = c.nodes.find(item);
            if (it == c.nodes.end()) return FALSE;
            // Opens the ancestors so that the item shows. The item's own expansion stays as it is.
            for (HTREEITEM p = it->second.parent; p; p = c.nodes[p].parent) c.nodes[p].state |= TVIS_EXPANDED;
            return TRUE;
        }
        default:
            break;
    }
    *handled = false;
    return 0;
}

// ---- tab controls -------------------------------------------------------------------------
LRESULT tabMessage(Control& c, UINT msg, WPARAM wp, LPARAM lp, bool* handled) {
    *handled = true;
    int n = static_cast<int>(c.tabs.size());
    int idx = static_cast<int>(static_cast<intptr_t>(wp));
    switch (msg) {
        case TCM_INSERTITEMA: {
            const TCITEMA* ti = reinterpret_cast<const TCITEMA*>(lp);
            if (!ti || idx < 0) return -1;
            // An index beyond the last tab appends; a negative one was refused above.
            int at = std::min(idx, n);
            std::string text = (ti->mask & TCIF_TEXT) && ti->pszText ? ti->pszText : "";
            c.tabs.insert(c.tabs.begin() + at, {text, (ti->mask & TCIF_PARAM) ? ti->lParam : 0});
            // An insert while no tab is selected selects tab 0, so the first tab added is the
            // current one. Otherwise the selection stays with its tab: with tabSel 1, an insert at
            // 0 makes it 2.
            if (c.tabSel < 0) c.tabSel = 0;
            else if (c.tabSel >= at && n > 0) ++c.tabSel;
            return at;
        }
        case TCM_DELETEITEM:
            if (idx < 0 || idx >= n) return FALSE;
            c.tabs.erase(c.tabs.begin() + idx);
            // Deleting the current tab leaves none selected, and the program has to choose
            // another. Deleting an earlier one moves the index down.
            if (c.tabSel == idx) c.tabSel = -1;
            else if (c.tabSel > idx) --c.tabSel;
            return TRUE;
        case TCM_DELETEALLITEMS:
            c.tabs.clear();
            c.tabSel = -1;
            return TRUE;
        case TCM_GETITEMCOUNT:
            return n;
        case TCM_GETCURSEL:
            return c.tabSel;
        case TCM_SETCURSEL: {  // no notification
            if (idx < 0 || idx >= n) return -1;
            int old = c.tabSel;
            c.tabSel = idx;
            return old;
        }
        case TCM_GETITEMA:
        case TCM_SETITEMA: {
            TCITEMA* ti = reinterpret_cast<TCITEMA*>(lp);
            if (!ti || idx < 0 || idx >= n) return FALSE;
            auto& tab = c.tabs[static_cast<size_t>(idx)];
            if (msg == TCM_SETITEMA) {
                if ((ti->mask & TCIF_TEXT) && ti->pszText) tab.first = ti->pszText;
                if (ti->mask & TCIF_PARAM) tab.second = ti->lParam;
            } else {
                if ((ti->mask & TCIF_TEXT) && ti->pszText && ti->cchTextMax > 0)
                    qel::copyText(ti->pszText, static_cast<size_t>(ti->cchTextMax), tab.first.c_str());
                if (ti->mask & TCIF_PARAM) ti->lParam = tab.second;
            }
            return TRUE;
        }
        case TCM_ADJUSTRECT: {
            RECT* r = reinterpret_cast<RECT*>(lp);
            if (!r) return 0;
            // The tab row is taken as 20 pixels high with an edge of 4 all round. A window of 0,
            // 0, 200, 100 has the display area 4, 24, 196, 96, and a non-zero wp reverses exactly
            // that.
            constexpr int kTabRow = 20, kEdge = 4;
            if (wp) {  // display area to window rectangle
                r->left -= kEdge;
                r->right += kEdge;
                r->top -= kTabRow + kEdge;
                r->bottom += kEdge;
            } else {
                r->left += kEdge;
                r->right -= kEdge;
                r->top += kTabRow + kEdge;
                r->bottom -= kEdge;
            }
            return 0;
        }
        default:
            break;
    }
    *handled = false;
    return 0;
}

// ---- tooltip windows ------------------------------------------------------------------------
LRESULT toolTipMessage(Control& c, UINT msg, WPARAM wp, LPARAM lp, bool* handled) {
    *handled = true;
    const TOOLINFOA* ti = reinterpret_cast<const TOOLINFOA*>(lp);
    switch (msg) {
        case TTM_ADDTOOLA: {
            if (!ti) return FALSE;
            Tool t;
            t.owner = ti->hwnd;
            t.id = ti->uId;
            t.flags = ti->uFlags;
            // The marker means that the owner supplies the text on demand; tooltipTextFor asks for
            // it then.
            t.callback = ti->lpszText == LPSTR_TEXTCALLBACKA;
            // A small number in place of a pointer is a string resource id. It cannot be read as
            // text, so such a tool is stored with an empty one.
            if (!t.callback && ti->lpszText && !IS_INTRESOURCE(ti->lpszText)) t.text = ti->lpszText;
            c.tools.push_back(t);
            return TRUE;
        }
        case TTM_DELTOOLA:
            if (!ti) return 0;
            // A tool is known by its owner and id together. If it was added twice, both entries
            // go.
            c.tools.erase(std::remove_if(c.tools.begin(), c.tools.end(),
                                         [&](const Tool& t) { return t.owner == ti->hwnd && t.id == ti->uId; }),
                          c.tools.end());
            return 0;
        case TTM_ACTIVATE:
            // tooltipTextFor passes over a tooltip window that is not active.
            c.active = wp != 0;
            return 0;
        case TTM_RELAYEVENT:
            return 0;
        case TTM_GETTOOLCOUNT:
            return static_cast<LRESULT>(c.tools.size());
        default:
            break;
    }
    *handled = false;
    return 0;
}

// Serves the button messages. The program's own changes of state send no click; BM_CLICK is the
// exception, as it runs the same path as a user's click.
LRESULT buttonMessage(Control& c, UINT msg, WPARAM wp, LPARAM lp, bool* handled) {
    *handled = true;
    // The type is a number in the low bits and not a set of flags, so it is masked out and
    // compared as a whole.
    DWORD type = c.style & BS_TYPEMASK;
    bool checkable = type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_RADIOBUTTON ||
                     type == BS_3STATE || type == BS_AUTO3STATE || type == BS_AUTORADIOBUTTON;
    switch (msg) {
        case BM_GETCHECK:
            return checkable ? c.check : 0;
        case BM_SETCHECK:  // no BN_CLICKED
            if (checkable) c.check = static_cast<int>(wp) & 3;
            // A radio button becomes a tab stop when it is checked, which lets the keyboard reach
            // the chosen button of the group.
            if (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON) {
                if (c.check) c.style |= WS_TABSTOP;
            }
            return 0;
        case BM_GETSTATE:
            // The parts occupy separate bits: the check state is 0 to 2, BST_PUSHED is 4 and
            // BST_FOCUS is 8. A checked, pressed button with the focus answers 1 + 4 + 8 = 13.
            return (checkable ? c.check : 0) | (c.pushed ? BST_PUSHED : 0) | (GetFocus() == c.hwnd ? BST_FOCUS : 0);
        case BM_SETSTATE: {
            bool was = c.pushed;
            c.pushed = wp != 0;
            // Redrawn only when the state really changed, so repeating the message does not make
            // the owner draw again.
            if (was != c.pushed) drawButtonState(c.hwnd, ODA_SELECT);
            return 0;
        }
        case BM_SETSTYLE:
            // Only the low word, which holds the button styles, is replaced. The window styles in
            // the high word, such as WS_GROUP and WS_TABSTOP, stay.
            c.style = (c.style & 0xFFFF0000u) | (static_cast<DWORD>(wp) & 0xFFFF);
            return 0;
        case BM_CLICK:
            // Subject to the same conditions as a real click, so a disabled or hidden button does
            // nothing. The owner's handler may destroy the button, so `c` is not touched
            // afterwards.
            userClick(c.hwnd);
            return 0;
        case BM_SETIMAGE: {
            LPARAM old = c.image;
            c.image = lp;
            return old;
        }
        case BM_GETIMAGE:
            return c.image;
        default:
            break;
    }
    *handled = false;
    return 0;
}

// Controls other than buttons report focus changes unasked. A button does so when it has BS_NOTIFY
// or is owner-drawn.
bool focusNotifies(const Control& c) {
    if (c.kind != Kind::Button) return true;
    return (c.style & BS_NOTIFY) || (c.style & BS_TYPEMASK) == BS_OWNERDRAW;
}

}  // namespace

// The count to test row numbers against. An owner-data list stores no rows, so its count is the
// one the program set.
int listViewCount(const Control& c) {
    return (c.style & LVS_OWNERDATA) ? c.ownerCount : static_cast<int>(c.rows.size());
}

// Entry point for a control's messages: focus changes are dealt with here for all kinds, and the
// rest goes to the handler for the kind. When `*handled` comes back false, the return value has no
// meaning and the caller must process the message in its own way.
LRESULT controlMessage(Control& c, UINT msg, WPARAM wp, LPARAM lp, bool* handled) {
    *handled = false;
    if (msg == WM_SETFOCUS || msg == WM_KILLFOCUS) {
        bool set = msg == WM_SETFOCUS;
        if (c.kind == Kind::Dialog) {  // focus goes on to the remembered control
            if (set) {
                // The remembered window may have been destroyed since, so it is checked, and the
                // first tab stop of the dialog takes its place.
                HWND first = c.dialog && c.dialog->focus && IsWindow(c.dialog->focus) ? c.dialog->focus
                                                                                    : GetNextDlgTabItem(c.hwnd, nullptr, FALSE);
                if (first) SetFocus(first);
            }
            *handled = true;
            return 0;
        }
        // The dialog remembers its last focused control, which is what the branch above goes back
        // to.
        if (set)
            if (Dialog* d = dialog(c.parent)) d->focus = c.hwnd;
        if (isOwnerDrawnList(c)) invalidate(c.hwnd, false);  // the focus rectangle moves
        if (c.kind == Kind::Button && isOwnerDrawn(c)) {
            // The drawing runs the owner's code, so the handle is kept and the control looked up
            // again before the notification is sent.
            HWND h = c.hwnd;
            drawButtonState(h, ODA_FOCUS);
            Control* cc = control(h);
            if (!cc) {
                *handled = true;
                return 0;
            }
            notifyCommand(*cc, set ? BN_SETFOCUS : BN_KILLFOCUS);
            *handled = true;
            return 0;
        }
        // Leaves the message unhandled for a button that did not ask for focus notifications.
        if (!focusNotifies(c)) return 0;
        switch (c.kind) {
            case Kind::Edit:
            case Kind::RichEdit: notifyCommand(c, set ? EN_SETFOCUS : EN_KILLFOCUS); break;
            case Kind::ListBox: notifyCommand(c, set ? LBN_SETFOCUS : LBN_KILLFOCUS); break;
            case Kind::ComboBox: notifyCommand(c, set ? CBN_SETFOCUS : CBN_KILLFOCUS); break;
            case Kind::Button: notifyCommand(c, set ? BN_SETFOCUS : BN_KILLFOCUS); break;
            case Kind::ListView:
            case Kind::TreeView: {
                // List and tree views report the focus in a WM_NOTIFY structure, unlike the older
                // controls above, which send command codes.
                NMHDR h{};
                h.code = set ? NM_SETFOCUS : NM_KILLFOCUS;
                notify(c, &h);
                break;
            }
            default: break;
        }
        *handled = true;
        return 0;
    }
    if (msg == WM_ENABLE && isOwnerDrawn(c)) invalidate(c.hwnd, false);  // drawn disabled or enabled
    if (c.kind == Kind::ListBox && isOwnerDrawnList(c)) {
        // listMessage may run the owner's code while measuring a new item, so the redraw is
        // requested through the saved handle and not through `c`.
        HWND h = c.hwnd;
        LRESULT r = listMessage(c, msg, wp, lp, handled);
        switch (msg) {  // what changes the look has the owner draw it again
            case LB_ADDSTRING: case LB_INSERTSTRING: case LB_DELETESTRING: case LB_RESETCONTENT:
            case LB_SETSEL: case LB_SETCURSEL: case LB_SELECTSTRING: case LB_SETTOPINDEX: case LB_SETITEMHEIGHT:
                invalidate(h, false);
                break;
            default:
                break;
        }
        return r;
    }
    switch (c.kind) {
        case Kind::Button: return buttonMessage(c, msg, wp, lp, handled);
        case Kind::Edit:
        case Kind::RichEdit: return editMessage(c, msg, wp, lp, handled);
        case Kind::ListBox:
        case Kind::ComboBox: return listMessage(c, msg, wp, lp, handled);
        case Kind::ScrollBar:
        case Kind::Trackbar:
        case Kind::Progress: return scrollMessage(c, msg, wp, lp, handled);
        case Kind::UpDown: return upDownMessage(c, msg, wp, lp, handled);
        case Kind::ListView: return listViewMessage(c, msg, wp, lp, handled);
        case Kind::TreeView: return treeMessage(c, msg, wp, lp, handled);
        case Kind::Tab: return tabMessage(c, msg, wp, lp, handled);
        case Kind::ToolTip: return toolTipMessage(c, msg, wp, lp, handled);
        // Kinds without a handler leave `*handled` false.
        default: return 0;
    }
}

// ---- the user's actions -------------------------------------------------------------------------

namespace {
// Whether a user could act on the control: it must exist, be enabled and be visible, with no
// disabled control above it. The user* actions that change a control or notify its owner begin
// with this test and return false when it fails.
bool usable(const Control* c) {
    if (!c || !c->enabled || !IsWindowVisible(c->hwnd)) return false;
    for (HWND p = c->parent; p; p = GetParent(p)) {  // a disabled dialog takes no input either
        Control* pc = control(p);
        // Climbing stops at the first window that has no control record; what lies above it is not
        // considered.
        if (!pc) break;
        if (!pc->enabled) return false;
    }
    return true;
}
}  // namespace

// Carries out a click as a user would make it. Returns false when the control cannot be clicked or
// is destroyed before the click is reported; true means that the click was delivered.
bool userClick(HWND hwnd) {
    Control* c = control(hwnd);
    if (!usable(c)) return false;
    if (c->kind == Kind::Static) {
        // A static control accepts the click in any case but reports it only with SS_NOTIFY.
        if (c->style & SS_NOTIFY) notifyCommand(*c, STN_CLICKED);
        return true;
    }
    if (c->kind == Kind::Edit || c->kind == Kind::RichEdit) {
        // The press and release reach the window (and whoever subclassed it).
        SendMessageA(hwnd, WM_LBUTTONDOWN, 0x0001 /* left button down */, 0);
        // The handler of the press may have destroyed the window.
        if (IsWindow(hwnd)) SendMessageA(hwnd, WM_LBUTTONUP, 0, 0);
        return true;
    }
    if (c->kind != Kind::Button) return false;
    DWORD type = c->style & BS_TYPEMASK;
    // A group box is a button by kind only; it is a frame and takes no clicks.
    if (type == BS_GROUPBOX) return false;
    SetFocus(hwnd);
    // Moving the focus notifies the owner, which may destroy the button, so the pointer is fetched
    // anew. The same reason stands behind the other lookups after a SetFocus or a notification.
    c = control(hwnd);
    if (!c) return false;
    if (type == BS_OWNERDRAW) {  // pressed and released: the owner draws both
        c->pushed = true;
        drawButtonState(hwnd, ODA_SELECT);
        if (!(c = control(hwnd))) return false;
        c->pushed = false;
        drawButtonState(hwnd, ODA_SELECT);
        if (!(c = control(hwnd))) return false;
    }
    if (type == BS_AUTOCHECKBOX) {
        // Any checked state, including the third one, goes to unchecked, and unchecked goes to
        // checked. The types without "auto" are left alone here; their owner sets the check on
        // BN_CLICKED.
        c->check = c->check ? 0 : 1;
    } else if (type == BS_AUTO3STATE) {
        // Goes round 0, 1, 2 and back to 0.
        c->check = (c->check + 1) % 3;
    } else if (type == BS_AUTORADIOBUTTON) {
        // Uncheck the other automatic radio buttons of the group.
        std::vector<HWND> sib = children(c->parent);
        auto self = std::find(sib.begin(), sib.end(), hwnd);
        auto first = self;
        // Walks back to the control that opens the group, the nearest one with WS_GROUP at or
        // before the clicked one, or to the first child when there is none.
        while (first != sib.begin()) {
            Control* fc = control(*first);
            if (fc && (fc->style & WS_GROUP)) break;
            --first;
        }
        for (auto it = first; it != sib.end(); ++it) {
            Control* o = control(*it);
            if (!o) continue;
            // The next control with WS_GROUP starts another group. With A (WS_GROUP), B, C and D
            // (WS_GROUP), a click on C covers A to C, checks C, unchecks A and B, and leaves D
            // alone.
            if (it != first && (o->style & WS_GROUP)) break;
            if (o->kind == Kind::Button && (o->style & BS_TYPEMASK) == BS_AUTORADIOBUTTON) o->check = *it == hwnd ? 1 : 0;
        }
    }
    // Sent after the check state has changed, so an owner that reads it in the handler sees the
    // new one.
    notifyCommand(*c, BN_CLICKED);
    return true;
}

// A double click first does what its first click would do, then reports the second. A list box
// without LBS_NOTIFY still changes its selection and returns true.
bool userDoubleClick(HWND hwnd, int index) {
    Control* c = control(hwnd);
    if (!usable(c)) return false;
    switch (c->kind) {
        case Kind::ListBox:
            // The item is selected first, with the usual notifications, so the double-click
            // handler finds it as the current one.
            if (!userSelect(hwnd, index)) return false;
            c = control(hwnd);
            if (c && (c->style & LBS_NOTIFY)) notifyCommand(*c, LBN_DBLCLK);
            return true;
        case Kind::ListView: {
            if (!userSelect(hwnd, index)) return false;
            c = control(hwnd);
            if (!c) return true;
            NMITEMACTIVATE nm{};
            nm.hdr.code = NM_DBLCLK;
            nm.iItem = index;
            notify(*c, &nm.hdr);
            return true;
        }
        case Kind::Button:
            if ((c->style & BS_TYPEMASK) == BS_OWNERDRAW) {
                // The first press of a double click is a click of its own.
                if (!userClick(hwnd)) return false;
                if ((c = control(hwnd))) notifyCommand(*c, BN_DBLCLK);
                return true;
            }
            // With BS_NOTIFY the button reports the double click as such and no BN_CLICKED is
            // sent. Without it the double click counts as one ordinary click.
            if (c->style & BS_NOTIFY) {
                notifyCommand(*c, BN_DBLCLK);
                return true;
            }
            return userClick(hwnd);
        default:
            return false;
    }
}

// Replaces the whole content in one step, as if the user had selected everything and typed. The
// owner gets one round of notifications and not one for each character. Read-only boxes and
// drop-down lists refuse.
bool userType(HWND hwnd, const std::string& text) {
    Control* c = control(hwnd);
    if (!usable(c)) return false;
    if (c->kind == Kind::ComboBox) {
        if ((c->style & 3) == CBS_DROPDOWNLIST) return false;
        SetFocus(hwnd);
        if (!(c = control(hwnd))) return false;
        setWindowText(*c, text);
        // Typed text is not a chosen item, so the list selection is dropped even when the text
        // equals one of the items.
        c->cur = -1;
        notifyCommand(*c, CBN_EDITUPDATE);
        // The update handler may have destroyed the box, hence the lookup between the two
        // notifications.
        if ((c = control(hwnd))) notifyCommand(*c, CBN_EDITCHANGE);
        return true;
    }
    if (c->kind != Kind::Edit && c->kind != Kind::RichEdit) return false;
    if (c->readOnly) return false;
    SetFocus(hwnd);
    if (!(c = control(hwnd))) return false;
    // Converted before the length test, so that a paragraph end counts as one character, as it
    // will be stored.
    std::string t = c->kind == Kind::RichEdit ? richFromOutside(text.c_str()) : text;
    // One character that is not a digit rejects the whole text, and the old content stays. Typing
    // through WM_CHAR drops just the character.
    if (c->style & ES_NUMBER)
        for (char ch : t)
            if (ch < '0' || ch > '9') return false;
    // Text beyond the limit is cut off without EN_MAXTEXT: with a limit of 5, "abcdefg" is entered
    // as "abcde".
    if (static_cast<int>(t.size()) > effectiveLimit(*c)) t.resize(static_cast<size_t>(effectiveLimit(*c)));
    if (c->style & ES_UPPERCASE)
        for (char& ch : t) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    c->selStart = 0;
    // Selecting everything makes replaceSelection put the new text in place of the old; link runs
    // inside the old text go with it.
    c->selEnd = static_cast<int>(c->text.size());
    replaceSelection(*c, t);
    textChanged(*c, true);
    return true;
}

bool userDropDown(HWND hwnd) {
    Control* c = control(hwnd);
    if (!usable(c) || c->kind != Kind::ComboBox) return false;
    // Set before the notification, so the owner's handler already finds the box open. Handlers
    // often fill the list at this point.
    c->dropped = true;
    notifyCommand(*c, CBN_DROPDOWN);
    return true;
}

// Picks an item, row or tab as a mouse click would, with the notifications that the program's own
// messages (LB_SETCURSEL, TCM_SETCURSEL) leave out. An index out of range returns false and
// changes nothing.
bool userSelect(HWND hwnd, int index) {
    Control* c = control(hwnd);
    if (!usable(c)) return false;
    switch (c->kind) {
        case Kind::ListBox:
        case Kind::ComboBox: {
            if (index < 0 || index >= static_cast<int>(c->items.size())) return false;
            bool combo = c->kind == Kind::ComboBox;
            SetFocus(hwnd);
            if (!(c = control(hwnd))) return false;
            bool multi = !combo && (c->style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL));
            // Picking the current item again is no change for a single selection. With multiple
            // selection a pick toggles the item, so it counts as a change every time.
            bool changed = c->cur != index || multi;
            c->cur = index;
            for (size_t i = 0; i < c->items.size(); ++i) {
                if (multi && static_cast<int>(i) == index) c->items[i].selected = !c->items[i].selected;
                else if (!multi) c->items[i].selected = static_cast<int>(i) == index;
            }
            if (combo) {
                setWindowText(*c, c->items[static_cast<size_t>(index)].text);
                // The text is set and the list closed before the owner hears of it, so its
                // handlers see the final state. The change is reported first, then that the choice
                // was accepted, then the closing; a box destroyed by one handler gets no further
                // messages.
                c->dropped = false;
                if (changed) notifyCommand(*c, CBN_SELCHANGE);
                if ((c = control(hwnd))) notifyCommand(*c, CBN_SELENDOK);
                if ((c = control(hwnd))) notifyCommand(*c, CBN_CLOSEUP);
            } else {
                if (isOwnerDrawnList(*c)) invalidate(hwnd, false);
                if (changed && (c->style & LBS_NOTIFY)) notifyCommand(*c, LBN_SELCHANGE);
            }
            return true;
        }
        case Kind::ListView: {
            if (index < 0 || index >= listViewCount(*c)) return false;
            SetFocus(hwnd);
            if (!(c = control(hwnd))) return false;
            int n = listViewCount(*c);
            // A plain click: the other rows lose their selection first.
            for (int i = 0; i < n; ++i) {
                c = control(hwnd);
                if (!c) return false;
                // Rows that are not selected are skipped, so the owner hears only about those that
                // lose their selection.
                if (i != index && (rowState(*c, i) & LVIS_SELECTED)) changeRowState(hwnd, i, 0, LVIS_SELECTED);
            }
            setItemState(hwnd, index, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
            // The row was selected even if the owner destroyed the list in response, so the action
            // still counts as done.
            if (!(c = control(hwnd))) return true;
            int per = rowsPerPage(*c);
            // The same least movement as in LVM_ENSUREVISIBLE. Here it comes after the state
            // notifications and before the click is reported.
            if (index < c->top) c->top = index;
            else if (index >= c->top + per) c->top = index - per + 1;
            NMITEMACTIVATE nm{};
            nm.hdr.code = NM_CLICK;
            nm.iItem = index;
            notify(*c, &nm.hdr);
            return true;
        }
        case Kind::Tab: {
            if (index < 0 || index >= static_cast<int>(c->tabs.size())) return false;
            // A click on the current tab succeeds with no notification.
            if (c->tabSel == index) return true;
            NMHDR h{};
            h.code = TCN_SELCHANGING;
            if (notify(*c, &h)) return false;  // the owner keeps the page
            if (!(c = control(hwnd))) return false;
            c->tabSel = index;
            NMHDR h2{};
            h2.code = TCN_SELCHANGE;
            notify(*c, &h2);
            return true;
        }
        default:
            return false;
    }
}

// Moves the focus and then selects with the cause "by mouse", so the owner can tell it from a
// selection made by the program. Returns false when the owner refuses.
bool userSelectTreeItem(HWND hwnd, HTREEITEM item) {
    Control* c = control(hwnd);
    if (!usable(c) || c->kind != Kind::TreeView) return false;
    SetFocus(hwnd);
    return selectTreeItem(hwnd, item, TVC_BYMOUSE);
}

// Toggles an item's expansion like a click on its button. The owner is asked first and may refuse
// with a non-zero answer, and is told afterwards. TVM_EXPAND makes the same change without either
// notification.
bool userExpand(HWND hwnd, HTREEITEM item) {
    Control* c = control(hwnd);
    if (!usable(c) || c->kind != Kind::TreeView || !c->nodes.count(item)) return false;
    NMTREEVIEWA nm{};
    bool expanded = (c->nodes[item].state & TVIS_EXPANDED) != 0;
    nm.action = expanded ? TVE_COLLAPSE : TVE_EXPAND;
    fillTvItem(*c, item, &nm.itemNew);
    nm.hdr.code = TVN_ITEMEXPANDINGA;
    if (notify(*c, &nm.hdr)) return false;
    // The handler may have closed the window or deleted this very item, and operator[] below would
    // then create an empty node.
    if (!(c = control(hwnd)) || !c->nodes.count(item)) return false;
    c->nodes[item].state ^= TVIS_EXPANDED;
    // Filled again so that the second notification carries the new expanded bit, and the value in
    // case the handler changed it.
    fillTvItem(*c, item, &nm.itemNew);
    nm.hdr.code = TVN_ITEMEXPANDEDA;
    notify(*c, &nm.hdr);
    return true;
}

namespace {
// The first shown row after a scroll-bar action on a list of n rows showing
// `per` of them; the caller clamps it.
int scrolledTop(WORD code, int pos, int top, int per, int n) {
    // Results may lie outside the list: line up from 0 gives -1, and SB_BOTTOM gives n, one past
    // the last row. The clamp in userScroll brings them back. Other codes, such as a thumb drag,
    // take the position given.
    switch (code) {
        case SB_LINEDOWN: return top + 1;
        case SB_LINEUP: return top - 1;
        case SB_PAGEDOWN: return top + per;
        case SB_PAGEUP: return top - per;
        case SB_TOP: return 0;
        case SB_BOTTOM: return n;
        default: return pos;
    }
}
}  // namespace

// Scrolls as the user would with the bar. Returns false for kinds without scrolling, and true even
// when the view was already at its end.
bool userScroll(HWND hwnd, WORD code, int pos) {
    Control* c = control(hwnd);
    if (!usable(c)) return false;
    if (c->kind == Kind::ScrollBar) {
        // The bar does not move itself: the owner answers with SetScrollPos.
        UINT msg = (c->style & SBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
        SendMessageA(c->parent, msg, MAKEWPARAM(code, static_cast<WORD>(pos)), reinterpret_cast<LPARAM>(hwnd));
        return true;
    }
    if (c->kind == Kind::ListBox && isOwnerDrawnList(*c)) {
        // Items of their own heights: a line is an item, a page what shows.
        int n = static_cast<int>(c->items.size());
        int per = 0;
        RECT r{}, client{};
        GetClientRect(hwnd, &client);
        // Counts the items that show completely. With heights 20, 30 and 40 in a client area of 60
        // the bottoms are 20, 50 and 90, so a page is 2 items.
        for (int i = c->top; i < n && listItemRect(*c, i, &r) && r.bottom <= client.bottom; ++i) ++per;
        // An item taller than the window would give 0, and paging would then stand still.
        per = std::max(per, 1);
        int top = std::clamp(scrolledTop(code, pos, c->top, per, n), 0, listMaxTop(*c));
        if (top != c->top) {
            c->top = top;
            invalidate(hwnd, false);
        }
        return true;
    }
    if (c->kind == Kind::ListView || c->kind == Kind::ListBox) {
        int n = c->kind == Kind::ListView ? listViewCount(*c) : static_cast<int>(c->items.size());
        int per = c->kind == Kind::ListView ? rowsPerPage(*c) : 1;
        // The last page stays full: 30 rows at 12 to a page allow a top of at most 18, so
        // SB_BOTTOM gives 30 and ends at 18. A plain list box is counted with a page of one row
        // and can scroll to its last item.
        c->top = std::clamp(scrolledTop(code, pos, c->top, per, n), 0, std::max(0, n - per));
        return true;
    }
    return false;
}

// One press of an arrow, or several with a larger delta. The owner may refuse or alter the step;
// after that come the position, the buddy's text and the scroll messages to the parent, in that
// order.
bool userStepUpDown(HWND hwnd, int delta) {
    Control* c = control(hwnd);
    if (!usable(c) || c->kind != Kind::UpDown) return false;
    bool ok = true;
    if (c->buddy && (c->style & UDS_SETBUDDYINT)) {
        int v = upDownBuddyValue(*c, &ok);
        // A number typed into the buddy is the starting point of the step. It is not clamped yet,
        // so the owner sees it as it stands; the result is clamped below.
        if (ok) c->pos = v;
    }
    int lo = std::min(c->minPos, c->maxPos), hi = std::max(c->minPos, c->maxPos);
    // When the minimum is above the maximum, stepping up means going to smaller numbers. For a
    // range from 100 to 0 a delta of 1 becomes -1.
    int dir = c->minPos <= c->maxPos ? 1 : -1;
    NMUPDOWN nm{};
    nm.hdr.code = UDN_DELTAPOS;
    nm.iPos = c->pos;
    nm.iDelta = delta * dir;
    // A refused step still returns true, because the click itself took place.
    if (notify(*c, &nm.hdr)) return true;  // the owner refused the change
    if (!(c = control(hwnd))) return false;
    // iDelta is read back from the structure, as the owner may have changed it in the handler, for
    // instance to step by 10.
    int next = c->pos + nm.iDelta;
    if (c->style & UDS_WRAP) {
        // In a range from 0 to 10 a step to 11 goes to 0 and a step to -1 goes to 10. Without the
        // wrap style the clamp below stops at the end.
        if (next > hi) next = lo;
        if (next < lo) next = hi;
    }
    c->pos = std::clamp(next, lo, hi);
    upDownSetBuddyText(*c);
    if (!(c = control(hwnd))) return false;
    UINT msg = (c->style & UDS_HORZ) ? WM_HSCROLL : WM_VSCROLL;
    // The parent gets the new position first and then the end of the scrolling. The position
    // travels in a 16-bit word, so a parent with a larger range has to ask the control for the
    // full value.
    SendMessageA(c->parent, msg, MAKEWPARAM(SB_THUMBPOSITION, static_cast<WORD>(c->pos)),
                 reinterpret_cast<LPARAM>(hwnd));
    if ((c = control(hwnd)))
        SendMessageA(c->parent, msg, MAKEWPARAM(SB_ENDSCROLL, static_cast<WORD>(c->pos)),
                     reinterpret_cast<LPARAM>(hwnd));
    return true;
}

// Clicks the link at a character position, counted in inside characters. Returns whether there is
// a link at that place, even if its owner did not ask for link events.
bool userClickLink(HWND hwnd, LONG cp) {
    Control* c = control(hwnd);
    if (!usable(c) || c->kind != Kind::RichEdit) return false;
    for (const LinkRun& r : c->links) {
        // Runs are half-open: in a link [4, 9) position 4 hits and position 9 does not.
        if (cp < r.cpMin || cp >= r.cpMax) continue;
        if (!(c->eventMask & ENM_LINK)) return true;  // a link without the event mask does nothing
        // A click is reported as two events, press and release, so an owner that acts on just one
        // of them acts once. The control is looked up before each because the press handler may
        // close the window.
        for (UINT m : {WM_LBUTTONDOWN, WM_LBUTTONUP}) {
            c = control(hwnd);
            if (!c) return true;
            ENLINK nm{};
            nm.nmhdr.code = EN_LINK;
            nm.msg = m;
            nm.chrg = CHARRANGE{r.cpMin, r.cpMax};
            notify(*c, &nm.nmhdr);
        }
        return true;
    }
    return false;
}

// Reports the pointer over a link as one EN_LINK with WM_SETCURSOR. As with a click, true means
// that a link is there, whether or not the event was sent.
bool userHoverLink(HWND hwnd, LONG cp) {
    Control* c = control(hwnd);
    if (!usable(c) || c->kind != Kind::RichEdit) return false;
    for (const LinkRun& r : c->links) {
        if (cp < r.cpMin || cp >= r.cpMax) continue;
        if (!(c->eventMask & ENM_LINK)) return true;
        ENLINK nm{};
        nm.nmhdr.code = EN_LINK;
        nm.msg = WM_SETCURSOR;
        nm.chrg = CHARRANGE{r.cpMin, r.cpMax};
        notify(*c, &nm.nmhdr);
        return true;
    }
    return false;
}

bool userRightClick(HWND hwnd, int row, int column) {
    Control* c = control(hwnd);
    if (!usable(c)) return false;
    if (c->kind != Kind::ListView && c->kind != Kind::TreeView) return false;
    // Row -1 is a click on the empty area below the items and is allowed. The row is checked for
    // list views; for a tree it is passed on as given.
    if (c->kind == Kind::ListView && (row < -1 || row >= listViewCount(*c))) return false;
    NMITEMACTIVATE nm{};
    nm.hdr.code = NM_RCLICK;
    nm.iItem = row;
    nm.iSubItem = column;
    notify(*c, &nm.hdr);
    return true;
}

// Reports the click on a header and does nothing else; reordering the rows is up to the owner.
bool userClickColumn(HWND hwnd, int column) {
    Control* c = control(hwnd);
    if (!usable(c) || c->kind != Kind::ListView || column < 0 || column >= static_cast<int>(c->columns.size()))
        return false;
    NMLISTVIEW nm{};
    nm.hdr.code = LVN_COLUMNCLICK;
    nm.iItem = -1;
    nm.iSubItem = column;
    notify(*c, &nm.hdr);
    return true;
}

bool userToggleListCheck(HWND hwnd, int row) {
    Control* c = control(hwnd);
    if (!usable(c) || c->kind != Kind::ListView || !(c->lvExStyle & LVS_EX_CHECKBOXES)) return false;
    if (row < 0 || row >= listViewCount(*c)) return false;
    // The check box is a state image number kept in the bits from 12 up, where 1 is unchecked and
    // 2 is checked. A state of 0x2000 gives 2 and toggles to 1, stored as 0x1000. A row that has
    // no image yet gives 0 and becomes checked.
    UINT img = (rowState(*c, row) & LVIS_STATEIMAGEMASK) >> 12;
    UINT next = img == 2 ? 1 : 2;
    changeRowState(hwnd, row, INDEXTOSTATEIMAGEMASK(next), LVIS_STATEIMAGEMASK);
    return true;
}

}  // namespace qel::ui::detail

namespace qel::ui {

using namespace detail;

// Answers 0 for a window that is not a control, as listViewRowsPerPage does.
int listViewTopIndex(HWND hwnd) {
    Control* c = control(hwnd);
    return c ? c->top : 0;
}

int listViewRowsPerPage(HWND hwnd) {
    Control* c = control(hwnd);
    return c ? rowsPerPage(*c) : 0;
}

// The owner may be asked for the text, so calling this can run the program's notification handler.
std::string listViewCellText(HWND hwnd, int row, int column) {
    Control* c = control(hwnd);
    return c ? cellText(*c, row, column) : std::string();
}

// Handles the pending owner drawing, then goes through the visible list views and fetches each
// shown cell, which makes the owners supply their texts as painting would.
void paint() {
    paintPending();
    for (HWND d : openDialogs()) {
        if (!IsWindowVisible(d)) continue;
        for (HWND h : children(d)) {
            Control* c = control(h);
            if (!c || c->kind != Kind::ListView || !IsWindowVisible(h)) continue;
            int n = listViewCount(*c);
            // A first row beyond the count is cut to the count, which leaves nothing to fetch.
            int top = std::min(c->top, n), end = std::min(n, c->top + rowsPerPage(*c));
            // A list without columns still has the text of its items, so column 0 is asked for.
            int cols = std::max<int>(1, static_cast<int>(c->columns.size()));
            for (int r = top; r < end; ++r)
                for (int k = 0; k < cols; ++k) {
                    Control* cc = control(h);
                    if (!cc) break;
                    // The text is thrown away. The call is made for the LVN_GETDISPINFO it sends
                    // for owner-data lists and callback cells.
                    cellText(*cc, r, k);
                }
        }
    }
}

// Returns the text a tooltip would show over the window, taken from the first active tooltip with
// a matching tool, or an empty string when none matches.
std::string tooltipTextFor(HWND target) {
    Control* tc = control(target);
    // The tooltip windows are gathered first and looked up again by handle in the second loop.
    std::vector<HWND> tips;
    for (HWND h : allWindows()) {
        Control* c = control(h);
        if (c && c->kind == Kind::ToolTip) tips.push_back(h);
    }
    for (HWND tip : tips) {
        Control* c = control(tip);
        if (!c || !c->active) continue;
        for (const Tool& t : c->tools) {
            // A tool names its window in one of two ways: with TTF_IDISHWND the id is the window
            // handle itself; without it the tool is given by the parent window and the control's
            // id, which requires the target to be a known control.
            bool match = (t.flags & TTF_IDISHWND) ? t.id == reinterpret_cast<UINT_PTR>(target)
                                                  : (tc && t.owner == tc->parent && t.id == static_cast<UINT_PTR>(tc->id));
            if (!match) continue;
            if (!t.callback) return t.text;
            NMTTDISPINFOA di{};
            di.hdr.hwndFrom = tip;
            di.hdr.idFrom = t.id;
            di.hdr.code = TTN_GETDISPINFOA;
            // Points at the structure's own buffer to begin with, so an owner may either fill
            // szText or set lpszText to a string of its own.
            di.lpszText = di.szText;
            di.uFlags = t.flags;
            // The owner's code runs here and could change the tool list, so what follows reads
            // only the local structure and returns.
            SendMessageA(t.owner, WM_NOTIFY, static_cast<WPARAM>(t.id), reinterpret_cast<LPARAM>(&di));
            // An answer with a resource id in place of a pointer cannot be read as a string and
            // counts as no text.
            if (!di.lpszText || IS_INTRESOURCE(di.lpszText)) return std::string();
            // The buffer is read up to its size, because an owner that fills it completely may
            // leave no terminator.
            if (di.lpszText == di.szText) return std::string(di.szText, strnlen(di.szText, sizeof di.szText));
            return std::string(di.lpszText, strnlen(di.lpszText, 1024));
        }
    }
    return std::string();
}

}  // namespace qel::ui
