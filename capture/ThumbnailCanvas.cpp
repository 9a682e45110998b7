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

void ThumbnailCanvas::Release() {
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
