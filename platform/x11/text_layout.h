// Texts in a dialog font: fontconfig through pango, laid out for cairo.
#pragma once

#include <cairo.h>
#include <pango/pango.h>

#include <memory>
#include <string_view>

#include "platform/x11/screen.h"

namespace zelkar::x11 {

struct LayoutRelease {
    void operator()(PangoLayout* layout) const { g_object_unref(layout); }
};
using LayoutPtr = std::unique_ptr<PangoLayout, LayoutRelease>;

// A layout of `text` in `font`, wrapped at words to `wrapWidth` pixels (0: one line per line of
// the text). With `prefix`, "&x" underlines x and "&&" stands for "&", as static texts and
// buttons show them.
LayoutPtr MakeLayout(const Font& font, std::string_view text, int wrapWidth, bool prefix);

// The layout's size in pixels (its logical extents).
TextExtent ExtentOf(PangoLayout* layout);

// Draws the layout in black with its top-left corner at x, y.
void DrawLayout(cairo_t* cr, PangoLayout* layout, double x, double y);

}  // namespace zelkar::x11
