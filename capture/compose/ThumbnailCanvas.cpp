/*
 * Keeps a 100 x 100 bitmap of the screen's pixel format selected into a memory context for
 * drawing, and reads or replaces its bytes once it is deselected. PixelBytes, Pixels and
 * TakePixels all deselect first and never select again, so any drawing must come before them.
 * Release deselects, deletes the bitmap, then frees both contexts.
 */
#include "capture/compose/ThumbnailCanvas.h"

#include "capture/compose/DrawPreviewFrame.h"
#include "platform/gdi/gdi.h"

ThumbnailCanvas::ThumbnailCanvas()
    : m_screenDc(GetDC(nullptr)), m_canvasDc(CreateCompatibleDC(m_screenDc.get())) {
    // Compatible with the screen context, which gives the bitmap the display's pixel format.
    m_bitmap.Attach(CreateCompatibleBitmap(m_screenDc.get(), kCanvasSize, kCanvasSize));
    m_selection.emplace(m_canvasDc.get(), m_bitmap.GetSafeHandle());
}

int ThumbnailCanvas::Depth() const {
    return GetDeviceCaps(m_screenDc.get(), BITSPIXEL);
}

CBitmap& ThumbnailCanvas::Deselect() {
    m_selection.reset();
    return m_bitmap;
}

std::size_t ThumbnailCanvas::PixelBytes() {
    BITMAP info{};
    // Size is each row's byte width times the row count; 0 when the bitmap cannot be described.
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

bool ThumbnailCanvas::TakePixels(const std::vector<char>& pixels) {
    const std::size_t expected = PixelBytes();
    if (expected == 0 || pixels.size() != expected) {
        return false;
    }
    // True only when every expected byte was written.
    return SetBitmapBits(m_bitmap, static_cast<DWORD>(pixels.size()), pixels.data()) ==
           static_cast<LONG>(expected);
}

void ThumbnailCanvas::Release() {
    Deselect();
    m_bitmap.DeleteObject();
    m_screenDc.reset();
    m_canvasDc.reset();
}
