// The message-box icons (system_icons.h): a red disc with a white cross for a stop, a yellow
// triangle with a black exclamation mark for a warning, a blue disc with a white "i" for
// information.
#include "platform/x11/system_icons.h"

#include <algorithm>
#include <cmath>

namespace zelkar::x11 {
namespace {

// A filled disc inset 1.5 pixels from the icon's edge. A radial gradient shades it from a
// highlight up and left of centre (each channel raised by 0.35, capped at 1) to the base colour,
// and it is outlined at 60% of the base: red 0.85 gives a highlight of 1.0 and a rim of 0.51.
void DiscWithRim(cairo_t* cr, double red, double green, double blue) {
    const double centre = kSystemIconSize / 2.0;
    cairo_pattern_t* shade =
        cairo_pattern_create_radial(centre - 5, centre - 6, 2, centre, centre, centre);
    cairo_pattern_add_color_stop_rgb(shade, 0, std::min(1.0, red + 0.35),
                                     std::min(1.0, green + 0.35), std::min(1.0, blue + 0.35));
    cairo_pattern_add_color_stop_rgb(shade, 1, red, green, blue);
    cairo_arc(cr, centre, centre, centre - 1.5, 0, 2 * M_PI);
    cairo_set_source(cr, shade);
    // fill_preserve keeps the circle path, so the same circle is stroked as the rim after the
    // pattern is released.
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(shade);
    cairo_set_source_rgb(cr, red * 0.6, green * 0.6, blue * 0.6);
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);
}

void Hand(cairo_t* cr) {
    DiscWithRim(cr, 0.85, 0.10, 0.08);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_set_line_width(cr, 3.5);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    // Coordinates are in icon pixels from the icon's top-left; the translation in DrawSystemIcon
    // places them.
    cairo_move_to(cr, 10.5, 10.5);
    cairo_line_to(cr, 21.5, 21.5);
    cairo_move_to(cr, 21.5, 10.5);
    cairo_line_to(cr, 10.5, 21.5);
    cairo_stroke(cr);
}

void Exclamation(cairo_t* cr) {
    // The triangle is filled yellow and outlined in a darker shade, then the mark is drawn as a
    // round-capped bar with a dot beneath it.
    cairo_move_to(cr, 16, 2);
    cairo_line_to(cr, 30.5, 29);
    cairo_line_to(cr, 1.5, 29);
    cairo_close_path(cr);
    cairo_set_source_rgb(cr, 0.99, 0.80, 0.10);
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 0.60, 0.45, 0.0);
    cairo_set_line_width(cr, 1.0);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, 3.0);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_move_to(cr, 16, 11);
    cairo_line_to(cr, 16, 20);
    cairo_stroke(cr);
    cairo_arc(cr, 16, 24.5, 1.8, 0, 2 * M_PI);
    cairo_fill(cr);
}

void Asterisk(cairo_t* cr) {
    DiscWithRim(cr, 0.10, 0.35, 0.85);
    cairo_set_source_rgb(cr, 1, 1, 1);
    // The "i": a dot above a bar 4 pixels wide.
    cairo_arc(cr, 16, 9.5, 2.2, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_rectangle(cr, 14, 13.5, 4, 11);
    cairo_fill(cr);
}

}  // namespace

void DrawSystemIcon(cairo_t* cr, SystemIcon icon, int x, int y) {
    // Save and restore keep the translation, colours and line settings from leaking into the
    // caller's context; None draws nothing.
    cairo_save(cr);
    cairo_translate(cr, x, y);
    switch (icon) {
        case SystemIcon::Hand:
            Hand(cr);
            break;
        case SystemIcon::Exclamation:
            Exclamation(cr);
            break;
        case SystemIcon::Asterisk:
            Asterisk(cr);
            break;
        case SystemIcon::None:
            break;
    }
    cairo_restore(cr);
}

}  // namespace zelkar::x11
