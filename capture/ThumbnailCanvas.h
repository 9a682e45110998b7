// The 100 x 100 canvas a thumbnail is drawn into: a bitmap of the display's pixel format,
// compatible with the screen and black when made, selected into a memory context.
#pragma once

#include "platform/base/windef.h"
#include "platform/gdi/CBitmap.h"

class ThumbnailCanvas {
public:
    ThumbnailCanvas();
    ~ThumbnailCanvas() { Release(); }
    ThumbnailCanvas(const ThumbnailCanvas&) = delete;
    ThumbnailCanvas& operator=(const ThumbnailCanvas&) = delete;

    // The memory context to draw into, while the bitmap is selected.
    HDC Dc() const { return m_hCanvasDC; }
    // The colour depth of the canvas's pixels (GetDeviceCaps BITSPIXEL).
    int Depth() const;

    // Puts the context's own bitmap back: reading the canvas's pixels needs a bitmap selected
    // nowhere. Returns the canvas bitmap.
    CBitmap& Deselect();

    // Deletes the bitmap, then releases the screen context and deletes the memory context.
    void Release();

private:
    HDC m_hScreenDC = nullptr;
    HDC m_hCanvasDC = nullptr;
    CBitmap m_bitmap;
    HGDIOBJ m_hReplacedBitmap = nullptr;
};
