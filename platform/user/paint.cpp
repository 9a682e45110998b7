// Paint contexts, icon drawing and system metrics (paint.h), on the drawing layer.
#include "platform/user/paint.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/user/resources.h"
#include "platform/user/window.h"

namespace zelkar::user {
namespace {

constexpr int kIconSize = 32;
constexpr int kSmallIconSize = 16;
constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;

// What EndPaint must undo for each paint context.
struct PaintSurface {
    HBITMAP bitmap;
    HGDIOBJ previous;
};

struct PaintSurfaces {
    std::mutex mutex;
    std::map<HDC, PaintSurface> byContext;
};

PaintSurfaces& Surfaces() {
    static auto* surfaces = new PaintSurfaces;
    return *surfaces;
}

// The icon image as 24-bit blue-green-red rows padded to 4 bytes, top-down.
std::vector<BYTE> ToBgrRows(const ICONIMAGEDATA& image, int stride) {
    std::vector<BYTE> rows(static_cast<std::size_t>(stride) * image.height, 0);
    const int sourceStride = (image.width * image.bitCount + 7) / 8;
    for (int y = 0; y < image.height; ++y) {
        const BYTE* source = image.bits.data() + static_cast<std::size_t>(y) * sourceStride;
        BYTE* target = rows.data() + static_cast<std::size_t>(y) * stride;
        for (int x = 0; x < image.width; ++x) {
            if (image.bitCount == 24) {
                std::memcpy(target + 3 * x, source + 3 * x, 3);
                continue;
            }
            const unsigned index = image.bitCount == 8
                                       ? source[x]
                                       : (x % 2 == 0 ? source[x / 2] >> 4 : source[x / 2] & 0x0F);
            const COLORREF colour = index < image.palette.size() ? image.palette[index] : 0;
            target[3 * x] = GetBValue(colour);
            target[3 * x + 1] = GetGValue(colour);
            target[3 * x + 2] = GetRValue(colour);
        }
    }
    return rows;
}

bool ImageIsWhole(const ICONIMAGEDATA& image) {
    const bool knownDepth = image.bitCount == 4 || image.bitCount == 8 || image.bitCount == 24;
    const std::size_t needed =
        static_cast<std::size_t>((image.width * image.bitCount + 7) / 8) * image.height;
    return knownDepth && image.width > 0 && image.height > 0 && image.bits.size() >= needed;
}

}  // namespace
}  // namespace zelkar::user

using namespace zelkar::user;

HDC BeginPaint(HWND hWnd, LPPAINTSTRUCT lpPaint) {
    RECT client{};
    if (lpPaint == nullptr || !GetClientRect(hWnd, &client)) {
        return nullptr;
    }
    const HDC context = CreateCompatibleDC(nullptr);
    const HDC screen = GetDC(nullptr);
    const HBITMAP bitmap = CreateCompatibleBitmap(screen, std::max<LONG>(client.right, 1),
                                                  std::max<LONG>(client.bottom, 1));
    ReleaseDC(nullptr, screen);
    if (context == nullptr || bitmap == nullptr) {
        if (bitmap != nullptr) {
            DeleteObject(bitmap);
        }
        if (context != nullptr) {
            DeleteDC(context);
        }
        return nullptr;
    }
    const HGDIOBJ previous = SelectObject(context, bitmap);
    {
        PaintSurfaces& surfaces = Surfaces();
        std::lock_guard lock(surfaces.mutex);
        surfaces.byContext[context] = PaintSurface{bitmap, previous};
    }
    *lpPaint = PAINTSTRUCT{};
    lpPaint->hdc = context;
    lpPaint->fErase = TRUE;
    lpPaint->rcPaint = client;
    return context;
}

BOOL EndPaint(HWND, const PAINTSTRUCT* lpPaint) {
    if (lpPaint == nullptr) {
        return FALSE;
    }
    PaintSurface surface{};
    {
        PaintSurfaces& surfaces = Surfaces();
        std::lock_guard lock(surfaces.mutex);
        const auto found = surfaces.byContext.find(lpPaint->hdc);
        if (found == surfaces.byContext.end()) {
            return FALSE;
        }
        surface = found->second;
        surfaces.byContext.erase(found);
    }
    SelectObject(lpPaint->hdc, surface.previous);
    DeleteObject(surface.bitmap);
    DeleteDC(lpPaint->hdc);
    return TRUE;
}

BOOL DrawIcon(HDC hDC, int X, int Y, HICON hIcon) {
    const ICONIMAGEDATA* image = FindIconImage(hIcon, kIconSize, kIconSize);
    if (hDC == nullptr || image == nullptr || !ImageIsWhole(*image)) {
        return FALSE;
    }
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = image->width;
    info.bmiHeader.biHeight = -image->height;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    const HBITMAP section = CreateDIBSection(hDC, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (section == nullptr || bits == nullptr) {
        return FALSE;
    }
    const int stride = (image->width * 3 + 3) & ~3;
    const std::vector<BYTE> rows = ToBgrRows(*image, stride);
    std::memcpy(bits, rows.data(), rows.size());
    const HDC source = CreateCompatibleDC(hDC);
    const HGDIOBJ previous = SelectObject(source, section);
    const BOOL drawn = StretchBlt(hDC, X, Y, kIconSize, kIconSize, source, 0, 0, image->width,
                                  image->height, SRCCOPY);
    SelectObject(source, previous);
    DeleteDC(source);
    DeleteObject(section);
    return drawn;
}

int GetSystemMetrics(int nIndex) {
    switch (nIndex) {
        case SM_CXICON:
        case SM_CYICON:
            return kIconSize;
        case SM_CXSMICON:
        case SM_CYSMICON:
            return kSmallIconSize;
        case SM_CXSCREEN:
            return kScreenWidth;
        case SM_CYSCREEN:
            return kScreenHeight;
        default:
            return 0;
    }
}
