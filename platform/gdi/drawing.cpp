// Drawing into a context: the stretching mode, the background colour, the solid fill and the
// scaled copy.
#include <algorithm>
#include <memory>

#include "platform/gdi/gdi.h"
#include "platform/gdi/object_table.h"
#include "platform/gdi/stretch.h"
#include "platform/kernel/last_error.h"

using zelkar::gdi::DcKind;
using zelkar::gdi::DeviceContext;
using zelkar::gdi::ObjectTable;
using zelkar::gdi::PixelRect;
using zelkar::gdi::StretchFilter;
using zelkar::gdi::Surface;

namespace {

// Sets ERROR_INVALID_HANDLE for an unknown context, so callers need only test for null.
DeviceContext* FindDcOrFail(ObjectTable& table, HDC hdc) {
    DeviceContext* dc = table.FindDc(hdc);
    if (dc == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
    }
    return dc;
}

}  // namespace

int SetStretchBltMode(HDC hdc, int mode) {
    ObjectTable& table = ObjectTable::Instance();
    auto lock = table.Lock();
    DeviceContext* dc = FindDcOrFail(table, hdc);
    if (dc == nullptr) {
        return 0;
    }
    // Modes from BLACKONWHITE to HALFTONE inclusive are accepted. The previous mode is returned,
    // and 0 on failure.
    if (mode < BLACKONWHITE || mode > HALFTONE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const int previous = dc->stretchMode;
    dc->stretchMode = mode;
    return previous;
}

int GetStretchBltMode(HDC hdc) {
    ObjectTable& table = ObjectTable::Instance();
    auto lock = table.Lock();
    const DeviceContext* dc = FindDcOrFail(table, hdc);
    return dc == nullptr ? 0 : dc->stretchMode;
}

// The colour set here is the one ExtTextOutA's opaque fill paints with. CLR_INVALID marks an
// unknown context.
COLORREF SetBkColor(HDC hdc, COLORREF color) {
    ObjectTable& table = ObjectTable::Instance();
    auto lock = table.Lock();
    DeviceContext* dc = FindDcOrFail(table, hdc);
    if (dc == nullptr) {
        return CLR_INVALID;
    }
    const COLORREF previous = dc->bkColor;
    dc->bkColor = color;
    return previous;
}

COLORREF GetBkColor(HDC hdc) {
    ObjectTable& table = ObjectTable::Instance();
    auto lock = table.Lock();
    const DeviceContext* dc = FindDcOrFail(table, hdc);
    return dc == nullptr ? CLR_INVALID : dc->bkColor;
}

// Only the opaque rectangle fill is done. Any text (c != 0) fails with ERROR_NOT_SUPPORTED, and
// position, string and spacing are ignored.
BOOL ExtTextOutA(HDC hdc, int x, int y, UINT options, const RECT* lprect, LPCSTR lpString, UINT c,
                 const INT* lpDx) {
    (void)x;
    (void)y;
    (void)lpString;
    (void)lpDx;
    ObjectTable& table = ObjectTable::Instance();
    auto lock = table.Lock();
    const DeviceContext* dc = FindDcOrFail(table, hdc);
    if (dc == nullptr) {
        return FALSE;
    }
    if (c != 0) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    Surface* target = table.TargetOf(*dc);
    if ((options & ETO_OPAQUE) == 0 || lprect == nullptr || target == nullptr) {
        return TRUE;  // nothing to paint, or the virtual screen, which keeps no pixels
    }
    // The differences are taken in long long because an int subtraction could overflow: right
    // INT_MAX with left -10 exceeds int. Each side is capped at 2^30 before narrowing, and an
    // empty or inverted rectangle paints nothing.
    const long long width = static_cast<long long>(lprect->right) - lprect->left;
    const long long height = static_cast<long long>(lprect->bottom) - lprect->top;
    if (width > 0 && height > 0) {
        const PixelRect rect{lprect->left, lprect->top,
                             static_cast<int>(std::min(width, 1LL << 30)),
                             static_cast<int>(std::min(height, 1LL << 30))};
        // The context's background colour is split into blue, green and red, in the order
        // FillSurface takes them.
        zelkar::gdi::FillSurface(*target, rect, GetBValue(dc->bkColor), GetGValue(dc->bkColor),
                                 GetRValue(dc->bkColor));
    }
    return TRUE;
}

// Only SRCCOPY is supported, and negative sizes (mirroring) are refused.
BOOL StretchBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc,
                int ySrc, int wSrc, int hSrc, DWORD rop) {
    ObjectTable& table = ObjectTable::Instance();
    auto lock = table.Lock();
    const DeviceContext* dest = FindDcOrFail(table, hdcDest);
    const DeviceContext* source = FindDcOrFail(table, hdcSrc);
    if (dest == nullptr || source == nullptr) {
        return FALSE;
    }
    if (rop != SRCCOPY || wDest < 0 || hDest < 0 || wSrc < 0 || hSrc < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const Surface* from = table.TargetOf(*source);
    if (from == nullptr) {
        SetLastError(ERROR_NOT_SUPPORTED);  // the virtual screen has no pixels to read
        return FALSE;
    }
    // Written as subtractions so that xSrc + wSrc cannot overflow. For example, with width 100 and
    // xSrc 90, wSrc 10 passes and wSrc 11 fails.
    const bool sourceInside =
        xSrc >= 0 && ySrc >= 0 && wSrc <= from->Width() - xSrc && hSrc <= from->Height() - ySrc;
    if (!sourceInside) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Surface* to = table.TargetOf(*dest);
    // Zero sizes succeed with nothing drawn, but only after the source has been checked.
    if (to == nullptr || wDest == 0 || hDest == 0 || wSrc == 0 || hSrc == 0) {
        return TRUE;  // nothing to draw, or drawn onto the virtual screen, which keeps nothing
    }
    // Copying within one bitmap reads from a copy, so no pixel is read after it was written.
    std::unique_ptr<Surface> sameSurfaceCopy;
    // Without the copy, overlapping source and destination rectangles would read pixels the
    // stretch had already overwritten. A failed clone fails the whole call.
    if (from == to) {
        sameSurfaceCopy = from->Clone();
        if (!sameSurfaceCopy) {
            return FALSE;
        }
        from = sameSurfaceCopy.get();
    }
    // HALFTONE averages with the box filter. Every other mode picks the nearest pixel.
    const StretchFilter filter =
        dest->stretchMode == HALFTONE ? StretchFilter::Box : StretchFilter::Nearest;
    zelkar::gdi::StretchSurface(*from, PixelRect{xSrc, ySrc, wSrc, hSrc}, *to,
                                PixelRect{xDest, yDest, wDest, hDest}, filter);
    return TRUE;
}
