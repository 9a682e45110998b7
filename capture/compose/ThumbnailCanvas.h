// The 100 x 100 canvas a thumbnail is drawn into: a bitmap of the display's pixel format,
// compatible with the screen and black when made, selected into a memory context.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "platform/base/windef.h"
#include "platform/gdi/CBitmap.h"
#include "platform/gdi/owners.h"

class ThumbnailCanvas {
public:
    ThumbnailCanvas();
    ~ThumbnailCanvas() { Release(); }
    ThumbnailCanvas(const ThumbnailCanvas&) = delete;
    ThumbnailCanvas& operator=(const ThumbnailCanvas&) = delete;

    // The memory context to draw into, while the bitmap is selected.
    HDC Dc() const { return m_canvasDc.get(); }
    // The colour depth of the canvas's pixels (GetDeviceCaps BITSPIXEL).
    int Depth() const;

    // Puts the context's own bitmap back: reading the canvas's pixels needs a bitmap selected
    // nowhere. Returns the canvas bitmap.
    CBitmap& Deselect();

    // The canvas's pixels as GetBitmapBits gives them (rows of the bitmap's own stride), and
    // back: TakePixels refuses (false, canvas untouched) pixels not exactly the canvas's size.
    // Both deselect the bitmap first.
    std::vector<char> Pixels();
    bool TakePixels(const std::vector<char>& pixels);

    // Deletes the bitmap, then releases the screen context and deletes the memory context.
    void Release();

private:
    std::size_t PixelBytes();

    zelkar::gdi::WindowDc m_screenDc;
    zelkar::gdi::UniqueDc m_canvasDc;
    CBitmap m_bitmap;
    std::optional<zelkar::gdi::Selection> m_selection;  // the bitmap in the canvas context
};
