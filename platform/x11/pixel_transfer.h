// Sending a drawn image to the server in the screen's own pixel layout.
#pragma once

#include <cairo.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <vector>

#include "platform/x11/display.h"

namespace zelkar::x11 {

// Rows `firstRow` to `firstRow + rows - 1` of an RGB24 image in the layout's pixels, each row
// padded to the layout's scanline pad.
std::vector<std::uint8_t> PackRows(const PixelLayout& layout, cairo_surface_t* image, int firstRow,
                                   int rows);

// Puts the whole image into `drawable` (of the screen's depth) at 0, 0, in strips of rows small
// enough for the server's largest request.
void PutImage(Display& display, xcb_drawable_t drawable, cairo_surface_t* image);

}  // namespace zelkar::x11
