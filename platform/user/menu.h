// Menus: the system menu of a window and the items appended to it.
//
// A window with WS_SYSMENU has a system menu, created with its first GetSystemMenu call: "&Move"
// (SC_MOVE), "&Size" (SC_SIZE), "Mi&nimize" (SC_MINIMIZE), a separator, "&Close" (SC_CLOSE).
// The system menu of a top-level window is published with it after every change, so another
// process reads its items from the window's published entry (published_windows.h).
#pragma once

#include "platform/user/user_types.h"

// The window's system menu (nullptr for a window without WS_SYSMENU). bRevert TRUE puts the
// default items back and returns nullptr.
HMENU GetSystemMenu(HWND hWnd, BOOL bRevert);

// Appends a text item (MF_STRING, identifier uIDNewItem) or a separator (MF_SEPARATOR).
BOOL AppendMenuA(HMENU hMenu, UINT uFlags, UINT_PTR uIDNewItem, LPCSTR lpNewItem);

int GetMenuItemCount(HMENU hMenu);          // -1 for a bad menu
UINT GetMenuItemID(HMENU hMenu, int nPos);  // 0 for a separator, 0xFFFFFFFF for a bad position
// The text of an item by command (MF_BYCOMMAND) or position (MF_BYPOSITION); returns its length.
int GetMenuStringA(HMENU hMenu, UINT uIDItem, LPSTR lpString, int cchMax, UINT flags);
