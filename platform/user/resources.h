// The program's resources: strings, icons and dialog templates compiled into the program as data.
//
// Registration: the program defines one RESOURCETABLE and hands it to the layer once, before
// creating its first window, with zelkar::user::SetProgramResources. The layer keeps the pointer
// (the table and everything it points at must live as long as the process: static data) and looks
// every resource up there. The program is one module, so every instance handle, null included,
// names that table. Call the function from code that surely runs (start-up), not from a static
// object in a static library, which the linker may leave out.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/user/dialog.h"
#include "platform/user/user_types.h"

// One image of an icon. Rows top-down, each (width * bitCount + 7) / 8 bytes, no padding.
// 24 bits: blue, green, red bytes per pixel. 4 and 8 bits: palette indexes (high nibble first at
// 4 bits) into `palette`. Icons of this layer are opaque.
struct ICONIMAGEDATA {
    int width;
    int height;
    WORD bitCount;                      // 4, 8 or 24
    std::span<const COLORREF> palette;  // RGB() entries; empty at 24 bits
    std::span<const BYTE> bits;
};

struct ICONRESOURCE {
    UINT id;
    std::span<const ICONIMAGEDATA> images;
};

struct STRINGRESOURCE {
    UINT id;
    LPCSTR text;  // ANSI text
};

struct DIALOGRESOURCE {
    UINT id;
    const DLGTEMPLATEDATA* dialog;
};

struct RESOURCETABLE {
    std::span<const STRINGRESOURCE> strings;
    std::span<const ICONRESOURCE> icons;
    std::span<const DIALOGRESOURCE> dialogs;
};

namespace zelkar::user {
// Makes `table` the program's resources (nullptr: none). See above.
void SetProgramResources(const RESOURCETABLE* table);
}  // namespace zelkar::user

// Copies string `uID` into the buffer (at most cchBufferMax - 1 bytes and a zero byte) and
// returns the bytes copied; 0 with ERROR_RESOURCE_NAME_NOT_FOUND when there is no such string
// or the buffer is null or of size 0.
int LoadStringA(HINSTANCE hInstance, UINT uID, LPSTR lpBuffer, int cchBufferMax);

// The icon group `lpIconName` (MAKEINTRESOURCEA(id) or "#id") of the program. The handle stays
// valid for the whole process (no DestroyIcon needed); it is a number of the layer's, not an
// address, so a window that gives its icon to another process tells it nothing of this one's
// memory. nullptr with ERROR_RESOURCE_NAME_NOT_FOUND when missing.
HICON LoadIconA(HINSTANCE hInstance, LPCSTR lpIconName);

// The dialog template `lpTemplateName` (MAKEINTRESOURCEA(id) or "#id"), or nullptr with
// ERROR_RESOURCE_NAME_NOT_FOUND.
LPCDLGTEMPLATEDATA FindDialogTemplate(HINSTANCE hInstance, LPCSTR lpTemplateName);

namespace zelkar::user {
// The image of `icon` that DrawIcon uses for a cx x cy picture: that size at the highest bit
// count, else the nearest larger size, else the largest. nullptr for a handle LoadIconA did not
// give.
const ICONIMAGEDATA* FindIconImage(HICON icon, int cx, int cy);

// The image's pixels as 0x00RRGGBB, rows top-down; empty when its bits are too few or of a depth
// that icons do not have.
std::vector<std::uint32_t> IconImagePixels(const ICONIMAGEDATA& image);
}  // namespace zelkar::user
