// Paint contexts, icon drawing and system metrics (paint.h), on the drawing layer.
#include "platform/user/paint.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/user/resources.h"
#include "platform/user/screen.h"
#include "platform/user/window.h"

namespace zelkar::user {
namespace {

// The sizes reported by GetSystemMetrics; DrawIcon always draws at kIconSize by kIconSize.
constexpr int kIconSize = 32;
constexpr int kSmallIconSize = 16;

// What EndPaint must undo for each paint context.
struct PaintSurface {
    // The bitmap that BeginPaint created and selected into the context.
    HBITMAP bitmap;
    // The object that bitmap replaced; it must be selected back before the bitmap is deleted.
    HGDIOBJ previous;
};

// Keyed by context and guarded by the mutex, so BeginPaint and EndPaint may run on different
// threads.
struct PaintSurfaces {
    std::mutex mutex;
    std::map<HDC, PaintSurface> byContext;
};

PaintSurfaces& Surfaces() {
    // Allocated once and never deleted, so the map is not destroyed while static objects are torn
    // down.
    static auto* surfaces = new PaintSurfaces;
    return *surfaces;
}

}  // namespace
}  // namespace zelkar::user

using namespace zelkar::user;

// Hands out a memory context with a bitmap the size of the client area, at least 1×1, so an empty
// client area gets a 1×1 bitmap. rcPaint is always the whole client area and fErase is always
// TRUE.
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
    // When either creation fails, whichever object was made is freed and no entry is recorded.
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
        // Assigning through operator[] overwrites any stale entry left for a reused context
        // handle.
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
        // A context that was never begun, or was already ended, is refused, so a second EndPaint
        // frees nothing twice.
        if (found == surfaces.byContext.end()) {
            return FALSE;
        }
        surface = found->second;
        surfaces.byContext.erase(found);
    }
    // Restores the previous object first, because the bitmap can only be deleted once it is no
    // longer selected; the context goes last.
    SelectObject(lpPaint->hdc, surface.previous);
    DeleteObject(surface.bitmap);
    DeleteDC(lpPaint->hdc);
    return TRUE;
}

// Asks for a 32×32 image of the icon and stretches whatever size comes back to 32×32, so a 16×16
// image is doubled. It fails when there are no pixels or no context.
BOOL DrawIcon(HDC hDC, int X, int Y, HICON hIcon) {
    const ICONIMAGEDATA* image = FindIconImage(hIcon, kIconSize, kIconSize);
    const std::vector<std::uint32_t> pixels =
        image != nullptr ? IconImagePixels(*image) : std::vector<std::uint32_t>{};
    if (hDC == nullptr || pixels.empty()) {
        return FALSE;
    }
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = image->width;
    info.bmiHeader.biHeight = -image->height;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;  // blue, green, red, unused: the pixels' own byte order
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    const HBITMAP section = CreateDIBSection(hDC, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (section == nullptr || bits == nullptr) {
        return FALSE;
    }
    std::memcpy(bits, pixels.data(), pixels.size() * sizeof pixels[0]);
    const HDC source = CreateCompatibleDC(hDC);
    const HGDIOBJ previous = SelectObject(source, section);
    const BOOL drawn = StretchBlt(hDC, X, Y, kIconSize, kIconSize, source, 0, 0, image->width,
                                  image->height, SRCCOPY);
    // Deselects the section before the source context and the section are freed.
    SelectObject(source, previous);
    DeleteDC(source);
    DeleteObject(section);
    return drawn;
}

// Answers only the icon and screen sizes; every other index gives 0.
int GetSystemMetrics(int nIndex) {
    switch (nIndex) {
        case SM_CXICON:
        case SM_CYICON:
            return kIconSize;
        case SM_CXSMICON:
        case SM_CYSMICON:
            return kSmallIconSize;
        case SM_CXSCREEN:
            return ScreenSize().cx;
        case SM_CYSCREEN:
            return ScreenSize().cy;
        default:
            return 0;
    }
}
