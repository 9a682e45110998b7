// The pixel work of copying, scaling and filling between surfaces.
#pragma once

#include "platform/gdi/surface.h"

namespace zelkar::gdi {

struct PixelRect {
    int x;
    int y;
    int width;
    int height;
};

enum class StretchFilter {
    Nearest,  // each destination pixel takes the source pixel under its centre
    Box,      // each destination pixel is the area-weighted mean of the source pixels it covers
};

// Scales `srcRect` of `src` (which must lie inside it, with positive size) onto `dstRect` of
// `dst`; only the part of `dstRect` inside `dst` is written. `src` and `dst` must be different
// surfaces.
void StretchSurface(const Surface& src, const PixelRect& srcRect, Surface& dst,
                    const PixelRect& dstRect, StretchFilter filter);

// Fills the part of `rect` inside `dst` with one colour.
void FillSurface(Surface& dst, const PixelRect& rect, std::uint8_t blue, std::uint8_t green,
                 std::uint8_t red);

}  // namespace zelkar::gdi
