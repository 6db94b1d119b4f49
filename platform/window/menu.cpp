// Menus: menu bars and pop-ups made in code or from the program's menu
// resources, addressed by command id or by position, as the game's window
// procedures and the editor use them. The view draws them; choosing an item
// sends what a user's choice sends.
#include "platform/window/backend.h"
#include "platform/window/window.h"

#include "platform/base/strings.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qel::window::detail {
namespace {

struct MenuItem {
    std::string text;
    UINT id = 0;
    UINT flags = 0;  // MF_CHECKED, MF_GRAYED, MF_DISABLED, MF_SEPARATOR, MF_POPUP
    // Set only with MF_POPUP, and then id stays 0. The item just names the pop-up;
    // MenuState::menus owns it.
    HMENU popup = nullptr;
};

struct Menu {
    std::string name;  // the resource name it was loaded from, or empty
    std::vector<MenuItem> items;
};

// Owns every menu, pop-ups and system menus included. A handle is the address of its Menu, which
// unique_ptr keeps fixed while the map changes.
struct MenuState {
    std::map<HMENU, std::unique_ptr<Menu>> menus;
    std::map<HWND, HMENU> systemMenus;
    MenuLoader loader = nullptr;
};

MenuState& ms() {
    static MenuState s;
    return s;
}

// The handle is only compared as a map key and not dereferenced, so null or a destroyed menu's
// handle can be passed and gives null.
Menu* findMenu(HMENU h) {
    auto it = ms().menus.find(h);
    return it == ms().menus.end() ? nullptr : it->second.get();
}

constexpr UINT kStateBits = MF_CHECKED | MF_GRAYED | MF_DISABLED;

// The item an id or a position names. By command the pop-ups are searched
// too, depth first, as the system does; *owner is the menu holding it.
MenuItem* locate(HMENU h, UINT item, UINT flags, Menu** owner = nullptr, int depth = 0) {
    Menu* m = findMenu(h);
    // makeItem lets a pop-up be put inside itself; the depth limit ends the search in that case.
    if (!m || depth > 16) return nullptr;
    // A position counts only this menu's own items. MF_BYCOMMAND is zero, so a missing
    // MF_BYPOSITION means a search by command.
    if (flags & MF_BYPOSITION) {
        if (item >= m->items.size()) return nullptr;
        if (owner) *owner = m;
        return &m->items[item];
    }
    for (MenuItem& it : m->items) {
        // Pop-ups and separators are passed over, so looking for id 0 does not stop at a pop-up
        // entry. The pointer returned goes into the items vector and holds only until that vector
        // changes.
        if (!(it.flags & (MF_POPUP | MF_SEPARATOR)) && it.id == item) {
            if (owner) *owner = m;
            return &it;
        }
        if (it.flags & MF_POPUP)
            if (MenuItem* found = locate(it.popup, item, flags, owner, depth + 1)) return found;
    }
    return nullptr;
}

bool makeItem(UINT flags, UINT_PTR idNewItem, LPCSTR text, MenuItem* out) {
    MenuItem it;
    // Other bits are dropped, such as the MF_BYPOSITION that InsertMenuA passes along with the
    // item's own flags.
    it.flags = flags & (kStateBits | MF_SEPARATOR | MF_POPUP);
    if (flags & MF_POPUP) {
        // For a pop-up the id argument carries a menu handle, which must already exist. On failure
        // *out is left untouched.
        it.popup = reinterpret_cast<HMENU>(idNewItem);
        if (!findMenu(it.popup)) return false;
    } else {
        it.id = static_cast<UINT>(idNewItem);
    }
    if (!(flags & MF_SEPARATOR) && text) it.text = text;
    *out = std::move(it);
    return true;
}

void destroyTree(HMENU h, int depth = 0) {
    Menu* m = findMenu(h);
    if (!m) return;
    // The pop-ups go first, because erasing h frees the item list that names them.
    if (depth < 16)
        for (MenuItem& it : m->items)
            if (it.flags & MF_POPUP) destroyTree(it.popup, depth + 1);
    ms().menus.erase(h);
}

bool chooseIn(HWND hwnd, HMENU bar, UINT id, bool system) {
    // Find the top pop-up holding the item (for WM_INITMENUPOPUP) and the item.
    Menu* m = findMenu(bar);
    if (!m) return false;
    Menu* owner = nullptr;
    MenuItem* item = locate(bar, id, MF_BYCOMMAND, &owner);
    // An item unavailable at this point ends the choice before any message goes out.
    if (!item || (item->flags & (MF_GRAYED | MF_DISABLED))) return false;
    SendMessageA(hwnd, WM_INITMENU, reinterpret_cast<WPARAM>(bar), 0);
    // Only the first top-level pop-up that leads to the item is announced, even if the item lies
    // deeper. With the item under the third entry, the low word is 2; an item directly in the bar
    // sends no WM_INITMENUPOPUP.
    for (size_t pos = 0; pos < m->items.size(); ++pos) {
        const MenuItem& top = m->items[pos];
        if ((top.flags & MF_POPUP) && locate(top.popup, id, MF_BYCOMMAND)) {
            SendMessageA(hwnd, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(top.popup),
                         MAKELPARAM(static_cast<WORD>(pos), system ? 1 : 0));
            break;
        }
    }
    // The item may have been disabled while the menu was prepared.
    item = locate(bar, id, MF_BYCOMMAND, &owner);
    // The item was looked up again because the window procedure may have changed the menu during
    // the messages, leaving the earlier pointer stale.
    if (!item || (item->flags & (MF_GRAYED | MF_DISABLED))) return false;
    qel::window::commitMenuChoice(hwnd, bar, id, item->flags, system);
    return true;
}

}  // namespace

HMENU menuCreate(const std::string& name) {
    auto m = std::make_unique<Menu>();
    m->name = name;
    HMENU h = reinterpret_cast<HMENU>(m.get());
    // Registered before the loader runs, since the loader fills the menu through its handle and
    // findMenu must already know it.
    ms().menus[h] = std::move(m);
    if (!name.empty() && ms().loader) ms().loader(name, h);  // no such resource: an empty menu of that name
    return h;
}

bool menuExists(HMENU h) { return findMenu(h) != nullptr; }

bool menuDestroy(HMENU h) {
    if (!findMenu(h)) return false;
    destroyTree(h);
    return true;
}

std::string menuNameOf(HMENU h) {
    Menu* m = findMenu(h);
    return m ? m->name : std::string();
}

void menuForgetWindow(HWND hwnd) {
    auto it = ms().systemMenus.find(hwnd);
    if (it == ms().systemMenus.end()) return;
    destroyTree(it->second);
    ms().systemMenus.erase(it);
}

// The loader stays set, so menus created afterwards can still be filled from resources.
void menuClearAll() {
    ms().menus.clear();
    ms().systemMenus.clear();
}

}  // namespace qel::window::detail

using namespace qel::window::detail;

HMENU CreateMenu() { return menuCreate(std::string()); }
HMENU CreatePopupMenu() { return menuCreate(std::string()); }

BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR idNewItem, LPCSTR text) {
    Menu* m = findMenu(menu);
    MenuItem it;
    // An unknown menu and an unknown pop-up handle give the same error, and the menu stays
    // unchanged.
    if (!m || !makeItem(flags, idNewItem, text, &it)) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return FALSE;
    }
    m->items.push_back(std::move(it));
    return TRUE;
}

BOOL InsertMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR idNewItem, LPCSTR text) {
    Menu* m = findMenu(menu);
    MenuItem it;
    if (!m || !makeItem(flags, idNewItem, text, &it)) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return FALSE;
    }
    if (flags & MF_BYPOSITION) {
        // A position past the end (or -1) appends.
        size_t at = position >= m->items.size() ? m->items.size() : position;
        m->items.insert(m->items.begin() + static_cast<std::ptrdiff_t>(at), std::move(it));
        return TRUE;
    }
    Menu* owner = nullptr;
    MenuItem* before = locate(menu, position, MF_BYCOMMAND, &owner);
    // An id that is not found appends to the menu passed in, not to one of its pop-ups.
    if (!before) {
        m->items.push_back(std::move(it));
        return TRUE;
    }
    // The match may sit in a nested pop-up, so the new item goes into the owner's list. The index
    // is taken before the insert, which can move the items: a match at index 2 moves to 3 and the
    // new item takes 2.
    size_t at = static_cast<size_t>(before - owner->items.data());
    owner->items.insert(owner->items.begin() + static_cast<std::ptrdiff_t>(at), std::move(it));
    return TRUE;
}

namespace {
BOOL removeItem(HMENU menu, UINT position, UINT flags, bool destroyPopup) {
    Menu* owner = nullptr;
    MenuItem* it = locate(menu, position, flags, &owner);
    if (!it) {
        SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
        return FALSE;
    }
    // Read before the erase, which invalidates the item pointer.
    HMENU popup = (it->flags & MF_POPUP) ? it->popup : nullptr;
    owner->items.erase(owner->items.begin() + (it - owner->items.data()));
    if (destroyPopup && popup) destroyTree(popup);
    return TRUE;
}
}  // namespace

// The removed item's pop-up survives with its handle, so it can be attached again; DeleteMenu
// destroys it with everything below it.
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags) { return removeItem(menu, position, flags, false); }
BOOL DeleteMenu(HMENU menu, UINT position, UINT flags) { return removeItem(menu, position, flags, true); }

HMENU GetSubMenu(HMENU menu, int position) {
    Menu* m = findMenu(menu);
    if (!m || position < 0 || static_cast<size_t>(position) >= m->items.size()) return nullptr;
    const MenuItem& it = m->items[static_cast<size_t>(position)];
    return (it.flags & MF_POPUP) ? it.popup : nullptr;
}

int GetMenuItemCount(HMENU menu) {
    Menu* m = findMenu(menu);
    if (!m) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return -1;
    }
    return static_cast<int>(m->items.size());
}

UINT GetMenuItemID(HMENU menu, int position) {
    Menu* m = findMenu(menu);
    if (!m || position < 0 || static_cast<size_t>(position) >= m->items.size()) return static_cast<UINT>(-1);
    const MenuItem& it = m->items[static_cast<size_t>(position)];
    if (it.flags & MF_POPUP) return static_cast<UINT>(-1);
    // A separator reports 0, while a pop-up or a bad position reports -1.
    return (it.flags & MF_SEPARATOR) ? 0 : it.id;
}

DWORD CheckMenuItem(HMENU menu, UINT item, UINT check) {
    MenuItem* it = locate(menu, item, check);
    if (!it) return static_cast<DWORD>(-1);
    DWORD previous = it->flags & MF_CHECKED;
    // The one argument carries both the addressing mode and the new state; without MF_CHECKED the
    // mark is cleared.
    it->flags = (it->flags & ~MF_CHECKED) | (check & MF_CHECKED);
    return previous;
}

BOOL EnableMenuItem(HMENU menu, UINT item, UINT enable) {
    MenuItem* it = locate(menu, item, enable);
    if (!it) return -1;
    // Nonzero means the item was unavailable before the call, 0 that it was enabled, and -1 above
    // that no item was found.
    BOOL previous = static_cast<BOOL>(it->flags & (MF_GRAYED | MF_DISABLED));
    it->flags = (it->flags & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
    return previous;
}

UINT GetMenuState(HMENU menu, UINT id, UINT flags) {
    MenuItem* it = locate(menu, id, flags);
    if (!it) return static_cast<UINT>(-1);
    UINT state = it->flags & (kStateBits | MF_SEPARATOR | MF_POPUP);
    if (it->flags & MF_POPUP) {
        Menu* sub = findMenu(it->popup);
        // The item count goes into the second byte: five items add 0x0500. Only the low eight bits
        // count, so 256 items read as 0.
        state |= static_cast<UINT>(sub ? sub->items.size() & 0xFF : 0) << 8;
    }
    return state;
}

int GetMenuStringA(HMENU menu, UINT item, LPSTR text, int max, UINT flags) {
    MenuItem* it = locate(menu, item, flags);
    if (!it) return 0;
    int n = static_cast<int>(it->text.size());
    // Without a usable buffer the full length is returned, which lets a caller size one.
    if (!text || max <= 0) return n;
    qel::copyText(text, static_cast<size_t>(max), it->text.c_str());
    // One place is kept for the terminator: "&Close" has 6 characters, so max 4 returns 3.
    return n < max ? n : max - 1;
}

HMENU GetSystemMenu(HWND hwnd, BOOL revert) {
    if (!IsWindow(hwnd)) return nullptr;
    auto& sys = ms().systemMenus;
    auto it = sys.find(hwnd);
    // Reverting only discards the menu; the next call without revert builds a fresh one.
    if (revert) {
        if (it != sys.end()) {
            destroyTree(it->second);
            sys.erase(it);
        }
        return nullptr;
    }
    if (it != sys.end()) return it->second;
    HMENU h = menuCreate(std::string());
    // SC_CLOSE is the item's id, so choosing it posts WM_SYSCOMMAND with SC_CLOSE in wParam.
    AppendMenuA(h, MF_STRING, SC_CLOSE, "&Close");
    sys[hwnd] = h;
    return h;
}

namespace qel::window {

void setMenuLoader(MenuLoader loader) { ms().loader = loader; }

// Returns copies, so later menu changes do not show in the list; an unknown handle gives an empty
// one.
std::vector<MenuItemInfo> menuItems(HMENU menu) {
    std::vector<MenuItemInfo> out;
    if (Menu* m = findMenu(menu))
        for (const MenuItem& it : m->items) out.push_back(MenuItemInfo{it.text, it.id, it.flags, it.popup});
    return out;
}

// Does not create the menu, so chooseSystemMenuItem returns false until GetSystemMenu has made one
// for the window.
HMENU systemMenuOf(HWND hwnd) {
    auto it = ms().systemMenus.find(hwnd);
    return it == ms().systemMenus.end() ? nullptr : it->second;
}

// The selection is sent and handled before this returns, while the command is posted and waits for
// the message loop. Availability is not checked here; chooseIn does that first.
void commitMenuChoice(HWND hwnd, HMENU menu, UINT id, UINT flags, bool system) {
    SendMessageA(hwnd, WM_MENUSELECT, MAKEWPARAM(static_cast<WORD>(id), static_cast<WORD>(flags & 0xFFFF)),
                 reinterpret_cast<LPARAM>(menu));
    if (system)
        PostMessageA(hwnd, WM_SYSCOMMAND, id, 0);
    else
        PostMessageA(hwnd, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), 0), 0);
}

bool chooseMenuItem(HWND hwnd, UINT id) { return chooseIn(hwnd, GetMenu(hwnd), id, false); }

bool chooseSystemMenuItem(HWND hwnd, UINT id) {
    HMENU sys = systemMenuOf(hwnd);
    return sys && chooseIn(hwnd, sys, id, true);
}

}  // namespace qel::window
