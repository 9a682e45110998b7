// Creating, describing and deleting bitmaps.
#include <algorithm>
#include <cstring>
#include <cstdlib>

#include "platform/gdi/gdi.h"
#include "platform/gdi/object_table.h"
#include "platform/kernel/last_error.h"

using zelkar::gdi::BitmapObject;
using zelkar::gdi::DeviceContext;
using zelkar::gdi::ObjectTable;
using zelkar::gdi::PixelFormat;
using zelkar::gdi::Surface;

namespace {

HBITMAP AddBitmap(ObjectTable& table, std::unique_ptr<Surface> surface, bool isDibSection) {
    auto bitmap = std::make_unique<BitmapObject>();
    bitmap->surface = std::move(surface);
    bitmap->isDibSection = isDibSection;
    return table.AddBitmap(std::move(bitmap));
}

// The DIB sections this layer makes: uncompressed 24 or 32 bits per pixel, RGB colours, memory
// of its own.
bool IsSupportedDibSection(const BITMAPINFO* pbmi, UINT usage, HANDLE hSection) {
    if (pbmi == nullptr || usage != DIB_RGB_COLORS || hSection != nullptr) {
        return false;
    }
    const BITMAPINFOHEADER& header = pbmi->bmiHeader;
    return header.biSize >= sizeof(BITMAPINFOHEADER) && header.biPlanes == 1 &&
           header.biCompression == BI_RGB && (header.biBitCount == 24 || header.biBitCount == 32) &&
           header.biWidth > 0 && header.biHeight != 0;
}

// The row length GetObjectA reports for a bitmap: a DIB section's real rows, else the rows of a
// device-dependent bitmap, padded to 2 bytes.
std::size_t ReportedRowBytes(const BitmapObject& bitmap) {
    const Surface& surface = *bitmap.surface;
    if (bitmap.isDibSection) {
        return surface.Stride();
    }
    const std::size_t bits = static_cast<std::size_t>(surface.Width()) *
                             static_cast<std::size_t>(zelkar::gdi::StorageBitsOf(surface.Format()));
    return (bits + 15) / 16 * 2;
}

// Calls copy(row, offset, n) for each row of the bitmap, top row first, that starts within the
// first `limit` bytes of a block of rows as ReportedRowBytes gives them: `n` of the row's bytes
// belong at `offset`, at most the row's stored bytes. Returns the block bytes covered.
template <typename CopyRow>
std::size_t ForEachBlockRow(BitmapObject& bitmap, std::size_t limit, CopyRow copy) {
    Surface& surface = *bitmap.surface;
    const std::size_t rowBytes = ReportedRowBytes(bitmap);
    const std::size_t storedBytes = std::min(rowBytes, surface.Stride());
    std::size_t offset = 0;
    for (int y = 0; y < surface.Height() && offset < limit; ++y) {
        copy(surface.Row(y), offset, std::min(storedBytes, limit - offset));
        offset += std::min(rowBytes, limit - offset);
    }
    return offset;
}

// Finds the bitmap of a Get/SetBitmapBits call; null, with the last error set, when there is none
// or the buffer is unusable.
BitmapObject* BitmapForBits(ObjectTable& table, HBITMAP hbm, const void* buffer) {
    BitmapObject* bitmap = table.FindBitmap(hbm);
    if (bitmap == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (buffer == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return bitmap;
}

}  // namespace

LONG GetBitmapBits(HBITMAP hbit, LONG cb, LPVOID lpvBits) {
    ObjectTable& table = ObjectTable::Instance();
    auto lock = table.Lock();
    BitmapObject* bitmap = BitmapForBits(table, hbit, lpvBits);
    if (bitmap == nullptr || cb <= 0) {
        return 0;
    }
    auto* block = static_cast<std::uint8_t*>(lpvBits);
    const std::size_t limit = static_cast<std::size_t>(cb);
    std::memset(block, 0, limit);  // row padding reads as 0
    return static_cast<LONG>(
        ForEachBlockRow(*bitmap, limit, [block](const std::uint8_t* row, std::size_t offset,
                                                std::size_t n) { std::memcpy(block + offset, row, n); }));
}

LONG SetBitmapBits(HBITMAP hbm, DWORD cb, const void* pvBits) {
    ObjectTable& table = ObjectTable::Instance();
    auto lock = table.Lock();
    BitmapObject* bitmap = BitmapForBits(table, hbm, pvBits);
    if (bitmap == nullptr || cb == 0) {
        return 0;
    }
    const auto* block = static_cast<const std::uint8_t*>(pvBits);
    return static_cast<LONG>(
        ForEachBlockRow(*bitmap, cb, [block](std::uint8_t* row, std::size_t offset,
                                             std::size_t n) { std::memcpy(row, block + offset, n); }));
}

HBITMAP CreateCompatibleBitmap(HDC hdc, int cx, int cy) {
    ObjectTable& table = ObjectTable::Instance();
    auto lock = table.Lock();
    const DeviceContext* dc = table.FindDc(hdc);
    if (dc == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (cx < 0 || cy < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (cx == 0 || cy == 0) {
        return table.StockBitmap();
    }
    // A memory context is a model of the bitmap it holds (a new one: 1 x 1 monochrome), not of
    // the screen it was made from.
    PixelFormat format = dc->format;
    if (const Surface* held = table.TargetOf(*dc)) {
        format = held->Format();
    }
    auto surface = Surface::Create(format, cx, cy, true);
    return surface ? AddBitmap(table, std::move(surface), false) : nullptr;
}

HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* pbmi, UINT usage, void** ppvBits,
                         HANDLE hSection, DWORD offset) {
    (void)offset;  // only meaningful with a file mapping, which is refused
    if (ppvBits != nullptr) {
        *ppvBits = nullptr;
    }
    ObjectTable& table = ObjectTable::Instance();
    auto lock = table.Lock();
    if (hdc != nullptr && table.FindDc(hdc) == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (!IsSupportedDibSection(pbmi, usage, hSection)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const BITMAPINFOHEADER& header = pbmi->bmiHeader;
    const PixelFormat format = header.biBitCount == 24 ? PixelFormat::Bgr24 : PixelFormat::Bgrx32;
    const bool topDown = header.biHeight < 0;
    const long long height = topDown ? -static_cast<long long>(header.biHeight) : header.biHeight;
    if (height > zelkar::gdi::kMaxBitmapSide) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto surface = Surface::Create(format, header.biWidth, static_cast<int>(height), topDown);
    if (!surface) {
        return nullptr;
    }
    void* bits = surface->Bits();
    HBITMAP bitmap = AddBitmap(table, std::move(surface), true);
    if (ppvBits != nullptr) {
        *ppvBits = bits;
    }
    return bitmap;
}

BOOL DeleteObject(HGDIOBJ ho) {
    ObjectTable& table = ObjectTable::Instance();
    auto lock = table.Lock();
    const BitmapObject* bitmap = table.FindBitmap(ho);
    if (bitmap == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (bitmap->isStock) {
        return TRUE;
    }
    if (bitmap->selectedInto != nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    table.RemoveBitmap(static_cast<HBITMAP>(ho));
    return TRUE;
}

int GetObjectA(HANDLE h, int c, LPVOID pv) {
    ObjectTable& table = ObjectTable::Instance();
    auto lock = table.Lock();
    BitmapObject* bitmap = table.FindBitmap(h);
    if (bitmap == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    if (pv == nullptr) {
        return static_cast<int>(sizeof(BITMAP));
    }
    Surface& surface = *bitmap->surface;
    const int depth = zelkar::gdi::DepthOf(surface.Format());
    BITMAP record{};
    record.bmWidth = surface.Width();
    record.bmHeight = surface.Height();
    // A device-dependent bitmap reports rows padded to 2 bytes; a DIB section its real rows.
    record.bmWidthBytes = static_cast<LONG>(ReportedRowBytes(*bitmap));
    record.bmPlanes = 1;
    record.bmBitsPixel = static_cast<WORD>(depth);
    record.bmBits = bitmap->isDibSection ? surface.Bits() : nullptr;
    const int copied = std::clamp(c, 0, static_cast<int>(sizeof(BITMAP)));
    std::memcpy(pv, &record, static_cast<std::size_t>(copied));
    return copied;
}
