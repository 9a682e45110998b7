/*
 * Sets up a square bitmap of kCanvasSize pixels, compatible with the screen context, and selects
 * it into a memory context so drawing through Dc() lands in it. The constructor remembers the
 * bitmap it replaced. Pixels, TakePixels and Release all go through Deselect, which puts that
 * bitmap back. Drawing after any of them no longer reaches the canvas bitmap, because nothing
 * selects it again.
 */
#include "capture/ThumbnailCanvas.h"

#include "capture/DrawPreviewFrame.h"
#include "platform/gdi/gdi.h"

ThumbnailCanvas::ThumbnailCanvas()
    : m_hScreenDC(GetDC(nullptr)), m_hCanvasDC(CreateCompatibleDC(m_hScreenDC)) {
    // Compatible with the screen context, which gives the bitmap the display's pixel format.
    m_bitmap.Attach(CreateCompatibleBitmap(m_hScreenDC, kCanvasSize, kCanvasSize));
    m_hReplacedBitmap = SelectObject(m_hCanvasDC, m_bitmap.GetSafeHandle());
}

int ThumbnailCanvas::Depth() const {
    return GetDeviceCaps(m_hScreenDC, BITSPIXEL);
}

CBitmap& ThumbnailCanvas::Deselect() {
    if (m_hReplacedBitmap != nullptr) {
        SelectObject(m_hCanvasDC, m_hReplacedBitmap);
        m_hReplacedBitmap = nullptr;
    }
    return m_bitmap;
}

// Calling this deselects the bitmap. The size is the padded bytes per row times the height, and 0
// when GetObjectA fails.
std::size_t ThumbnailCanvas::PixelBytes() {
    BITMAP info{};
    if (GetObjectA(Deselect().GetSafeHandle(), sizeof(info), &info) == 0) {
        return 0;
    }
    return static_cast<std::size_t>(info.bmWidthBytes) * static_cast<std::size_t>(info.bmHeight);
}

std::vector<char> ThumbnailCanvas::Pixels() {
    std::vector<char> pixels(PixelBytes());
    GetBitmapBits(m_bitmap, static_cast<LONG>(pixels.size()), pixels.data());
    return pixels;
}

// Only a buffer of exactly the bitmap's size is taken. The result is true only when SetBitmapBits
// reports every byte copied.
bool ThumbnailCanvas::TakePixels(const std::vector<char>& pixels) {
    const std::size_t expected = PixelBytes();
    if (expected == 0 || pixels.size() != expected) {
        return false;
    }
    return SetBitmapBits(m_bitmap, static_cast<DWORD>(pixels.size()), pixels.data()) ==
           static_cast<LONG>(expected);
}

void ThumbnailCanvas::Release() {
    // A null memory context means the canvas is already released, so the destructor's call after
    // an explicit Release does nothing.
    if (m_hCanvasDC == nullptr) {
        return;
    }
    Deselect();
    m_bitmap.DeleteObject();
    ReleaseDC(nullptr, m_hScreenDC);
    DeleteDC(m_hCanvasDC);
    m_hScreenDC = nullptr;
    m_hCanvasDC = nullptr;
}
