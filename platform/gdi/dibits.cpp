// Reading a bitmap's pixels as device-independent rows.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/object_table.h"
#include "platform/gdi/palette.h"
#include "platform/kernel/last_error.h"

using zelkar::gdi::BitmapObject;
using zelkar::gdi::ObjectTable;
using zelkar::gdi::PixelFormat;
using zelkar::gdi::Surface;

namespace {

// The row format of a device-independent bitmap of `bitCount` bits: 16 bits are 5-5-5.
bool DibFormat(WORD bitCount, PixelFormat& format) {
    // Depth 16 is chosen here directly, so these rows are 5-5-5 whatever format FormatForDepth
    // gives for 16. The other listed counts go through FormatForDepth, and any other count fails.
    switch (bitCount) {
        case 16:
            format = PixelFormat::Rgb555;
            return true;
        case 1:
        case 4:
        case 8:
        case 24:
        case 32:
            return zelkar::gdi::FormatForDepth(bitCount, format);
        default:
            return false;
    }
}

// The header must describe exactly the bitmap's size. A negative height means top-down rows, so
// -100 fits a bitmap 100 high. The magnitude is taken in long long so that negating the lowest int
// cannot overflow.
bool HeaderFits(const BITMAPINFOHEADER& header, const Surface& surface) {
    const long long height =
        header.biHeight < 0 ? -static_cast<long long>(header.biHeight) : header.biHeight;
    return header.biSize >= sizeof(BITMAPINFOHEADER) && header.biCompression == BI_RGB &&
           header.biWidth == surface.Width() && height == surface.Height();
}

// Writes `count` scan lines from scan line `start` into `bits`. Scan line 0 is the top row when
// `topDown`, else the bottom row.
void CopyScanLines(const Surface& surface, PixelFormat format, bool topDown, int start, int count,
                   std::uint8_t* bits) {
    const auto width = static_cast<std::size_t>(surface.Width());
    const std::size_t stride = zelkar::gdi::PaddedStride(format, width);
    // The scratch row is empty when the formats match, and that emptiness is what selects the
    // direct copy below.
    std::vector<std::uint8_t> bgr(format == surface.Format() ? 0 : width * 3);
    for (int line = 0; line < count; ++line) {
        const int scanLine = start + line;
        // Bottom-up rows count from the last row. For example, with height 100 and start 10, the
        // first line read is y = 89.
        const int y = topDown ? scanLine : surface.Height() - 1 - scanLine;
        std::uint8_t* out = bits + static_cast<std::size_t>(line) * stride;
        if (bgr.empty()) {
            // Same format, same padded layout: the row as it is, padding (always zero) included.
            std::memcpy(out, surface.Row(y), stride);
            continue;
        }
        // The padding is zeroed first. The row is then converted through a 24-bit BGR row into the
        // requested format.
        std::memset(out, 0, stride);
        zelkar::gdi::RowToBgr(surface.Format(), surface.Row(y), 0, width, bgr.data());
        zelkar::gdi::RowFromBgr(format, bgr.data(), out, 0, width);
    }
}

}  // namespace

// hdc is only checked for being a known context; nothing else uses it.
int GetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT cLines, LPVOID lpvBits, LPBITMAPINFO lpbmi,
              UINT usage) {
    ObjectTable& table = ObjectTable::Instance();
    auto lock = table.Lock();
    const BitmapObject* bitmap = table.FindBitmap(hbm);
    if (table.FindDc(hdc) == nullptr || bitmap == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    const Surface& surface = *bitmap->surface;
    PixelFormat format{};
    // A bitmap still selected into a context is refused. start must name a row inside the bitmap.
    if (bitmap->selectedInto != nullptr || lpvBits == nullptr || lpbmi == nullptr ||
        usage != DIB_RGB_COLORS || !DibFormat(lpbmi->bmiHeader.biBitCount, format) ||
        !HeaderFits(lpbmi->bmiHeader, surface) || start >= static_cast<UINT>(surface.Height())) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // The count is clipped to the rows that remain. For example, height 100, start 90 and cLines
    // 50 copy 10 lines, and 10 is returned.
    const int count = static_cast<int>(std::min<UINT>(cLines, surface.Height() - start));
    CopyScanLines(surface, format, lpbmi->bmiHeader.biHeight < 0, static_cast<int>(start), count,
                  static_cast<std::uint8_t*>(lpvBits));
    // lpbmi's colour table must have room for every entry PaletteFor gives for the requested bit
    // count.
    const auto palette = zelkar::gdi::PaletteFor(lpbmi->bmiHeader.biBitCount);
    std::copy(palette.begin(), palette.end(), lpbmi->bmiColors);
    return count;
}
