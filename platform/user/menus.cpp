// System menus (menu.h). A menu handle names the window that holds the menu, so the menu goes
// with its window.
#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/kernel/last_error.h"
#include "platform/user/menu.h"
#include "platform/user/publication.h"
#include "platform/user/window_registry.h"

namespace zelkar::user {
namespace {

// The mutex guards both the handle-to-window map and the counter; NewMenuHandle adds entries and
// FindMenu looks them up.
struct MenuHandles {
    std::mutex mutex;
    std::map<HMENU, HWND> owners;
    ULONG_PTR next = 0x4D000001;  // "M": menu handles differ from window handles
};

MenuHandles& Handles() {
    // Allocated once and never deleted, so it stays usable while other static objects are
    // destroyed.
    static auto* handles = new MenuHandles;
    return *handles;
}

HMENU NewMenuHandle(HWND owner) {
    MenuHandles& handles = Handles();
    std::lock_guard lock(handles.mutex);
    // Handles are not reused: each new menu takes the next number.
    const auto handle = reinterpret_cast<HMENU>(handles.next++);
    handles.owners[handle] = owner;
    return handle;
}

std::vector<MenuItem> DefaultSystemMenu() {
    return {
        {MF_STRING, SC_MOVE, "&Move"},         {MF_STRING, SC_SIZE, "&Size"},
        {MF_STRING, SC_MINIMIZE, "Mi&nimize"}, {MF_SEPARATOR, 0, ""},
        {MF_STRING, SC_CLOSE, "&Close"},
    };
}

// The window holding the menu and the menu itself, or null with ERROR_INVALID_MENU_HANDLE.
std::pair<WindowPtr, MenuObject*> FindMenu(HMENU hMenu) {
    HWND owner = nullptr;
    {
        MenuHandles& handles = Handles();
        std::lock_guard lock(handles.mutex);
        const auto found = handles.owners.find(hMenu);
        if (found != handles.owners.end()) {
            owner = found->second;
        }
    }
    // The lock is released before the window lookup. A handle is accepted only while its window
    // exists and that window's current system menu carries this very handle.
    WindowPtr window = FindLocalWindow(owner);
    if (window == nullptr || window->systemMenu == nullptr || window->systemMenu->handle != hMenu) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return {nullptr, nullptr};
    }
    // The menu pointer points into the window object, so callers keep the returned window
    // alongside it.
    MenuObject* menu = window->systemMenu.get();
    return {std::move(window), menu};
}

const MenuItem* FindItem(const MenuObject& menu, UINT item, UINT flags) {
    if ((flags & MF_BYPOSITION) != 0) {
        // By position, separators count as items; by command they are skipped, so their identifier
        // 0 never matches, and the first of several items with one identifier wins.
        return item < menu.items.size() ? &menu.items[item] : nullptr;
    }
    const auto found =
        std::find_if(menu.items.begin(), menu.items.end(),
                     [item](const MenuItem& m) { return m.flags != MF_SEPARATOR && m.id == item; });
    return found != menu.items.end() ? &*found : nullptr;
}

}  // namespace
}  // namespace zelkar::user

using namespace zelkar::user;

HMENU GetSystemMenu(HWND hWnd, BOOL bRevert) {
    const WindowPtr window = FindLocalWindow(hWnd);
    if (window == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    if ((window->style & WS_SYSMENU) == 0) {
        // A window without WS_SYSMENU gets nullptr without an error code being set.
        return nullptr;
    }
    if (bRevert) {
        // Reverting keeps the menu's handle and resets only its items; a window that has no menu
        // yet gets none.
        if (window->systemMenu != nullptr) {
            window->systemMenu->items = DefaultSystemMenu();
            Republish(window);
        }
        return nullptr;
    }
    if (window->systemMenu == nullptr) {
        window->systemMenu = std::make_unique<MenuObject>();
        window->systemMenu->handle = NewMenuHandle(hWnd);
        window->systemMenu->owner = hWnd;
        window->systemMenu->items = DefaultSystemMenu();
        Republish(window);
    }
    return window->systemMenu->handle;
}

BOOL AppendMenuA(HMENU hMenu, UINT uFlags, UINT_PTR uIDNewItem, LPCSTR lpNewItem) {
    const auto [window, menu] = FindMenu(hMenu);
    if (menu == nullptr) {
        return FALSE;
    }
    // Any flags with MF_SEPARATOR give a separator; all others give a string item, and the
    // identifier is cut to a UINT.
    if ((uFlags & MF_SEPARATOR) != 0) {
        menu->items.push_back(MenuItem{MF_SEPARATOR, 0, ""});
    } else {
        menu->items.push_back(MenuItem{MF_STRING, static_cast<UINT>(uIDNewItem),
                                       lpNewItem != nullptr ? lpNewItem : ""});
    }
    // Republished after each append, so each change goes out with the window.
    Republish(window);
    return TRUE;
}

int GetMenuItemCount(HMENU hMenu) {
    const auto [window, menu] = FindMenu(hMenu);
    return menu != nullptr ? static_cast<int>(menu->items.size()) : -1;
}

UINT GetMenuItemID(HMENU hMenu, int nPos) {
    const auto [window, menu] = FindMenu(hMenu);
    if (menu == nullptr || nPos < 0 || static_cast<std::size_t>(nPos) >= menu->items.size()) {
        return 0xFFFFFFFF;
    }
    // A separator gives 0 because it is stored with identifier 0.
    return menu->items[static_cast<std::size_t>(nPos)].id;
}

int GetMenuStringA(HMENU hMenu, UINT uIDItem, LPSTR lpString, int cchMax, UINT flags) {
    const auto [window, menu] = FindMenu(hMenu);
    const MenuItem* item = menu != nullptr ? FindItem(*menu, uIDItem, flags) : nullptr;
    if (item == nullptr) {
        return 0;
    }
    // A null buffer or non-positive size returns the full length and copies nothing, so a caller
    // can size its buffer first.
    if (lpString == nullptr || cchMax <= 0) {
        return static_cast<int>(item->text.size());
    }
    // Truncates to cchMax - 1 characters plus the null: "&Close" with cchMax 4 gives "&Cl" and
    // returns 3.
    const std::size_t copied = std::min<std::size_t>(item->text.size(), cchMax - 1);
    std::memcpy(lpString, item->text.data(), copied);
    lpString[copied] = '\0';
    return static_cast<int>(copied);
}
