// Drawing a scene (render.h), in the colours of the platform's dialogs: a light grey face, black
// text, push buttons with a grey border (blue for the default one), and for message boxes a white
// area above the row of buttons.
#include "platform/x11/render.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/x11/system_icons.h"
#include "platform/x11/text_layout.h"

namespace zelkar::x11 {
namespace {

struct Rgb {
    double r, g, b;
};

// Each colour is given as 8-bit components divided by 255, the 0 to 1 range that cairo takes.
constexpr Rgb kFace{0xF0 / 255.0, 0xF0 / 255.0, 0xF0 / 255.0};
constexpr Rgb kMessageArea{1.0, 1.0, 1.0};
constexpr Rgb kButtonBorder{0x70 / 255.0, 0x70 / 255.0, 0x70 / 255.0};
constexpr Rgb kDefaultBorder{0x33 / 255.0, 0x99 / 255.0, 0xFF / 255.0};
constexpr Rgb kButtonTop{0xF6 / 255.0, 0xF6 / 255.0, 0xF6 / 255.0};
constexpr Rgb kButtonBottom{0xDD / 255.0, 0xDD / 255.0, 0xDD / 255.0};
constexpr Rgb kPressedTop{0xE5 / 255.0, 0xF4 / 255.0, 0xFC / 255.0};
constexpr Rgb kPressedBottom{0xC4 / 255.0, 0xE5 / 255.0, 0xF6 / 255.0};

void SetColour(cairo_t* cr, const Rgb& colour) {
    cairo_set_source_rgb(cr, colour.r, colour.g, colour.b);
}

void FillRect(cairo_t* cr, int x, int y, int width, int height, const Rgb& colour) {
    SetColour(cr, colour);
    cairo_rectangle(cr, x, y, width, height);
    cairo_fill(cr);
}

// A rectangle with rounded corners along the pixel centres of its outermost pixels.
void RoundedRectPath(cairo_t* cr, double x, double y, double width, double height, double radius) {
    // Starting a new sub-path keeps the outline from joining whatever point the path last ended
    // on. The arcs go clockwise from the top-right corner, and cairo adds the straight edges
    // between them.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + width - radius, y + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, x + width - radius, y + height - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, x + radius, y + height - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, x + radius, y + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

void DrawPicture(cairo_t* cr, const Picture& picture, int x, int y) {
    // A picture with no area, or with fewer pixels than width × height, is skipped rather than
    // read past its end.
    if (picture.width <= 0 || picture.height <= 0 ||
        picture.pixels.size() < static_cast<std::size_t>(picture.width) * picture.height) {
        return;
    }
    const ImagePtr image(cairo_image_surface_create(CAIRO_FORMAT_RGB24, picture.width,
                                                    picture.height));
    // When pixel data is changed directly, cairo requires a flush before writing into the
    // surface's memory and a mark_dirty afterwards.
    cairo_surface_flush(image.get());
    unsigned char* data = cairo_image_surface_get_data(image.get());
    const int stride = cairo_image_surface_get_stride(image.get());
    // Rows are copied one at a time, width × 4 bytes each, because the surface's stride may be
    // wider than a row, while the picture's rows follow one another with no gap.
    for (int row = 0; row < picture.height; ++row) {
        std::memcpy(data + static_cast<std::ptrdiff_t>(row) * stride,
                    picture.pixels.data() + static_cast<std::size_t>(row) * picture.width,
                    static_cast<std::size_t>(picture.width) * 4);
    }
    cairo_surface_mark_dirty(image.get());
    cairo_set_source_surface(cr, image.get(), x, y);
    cairo_paint(cr);
}

void DrawText(cairo_t* cr, const Font& font, const Control& control) {
    cairo_save(cr);
    // The clip keeps text that wraps past the control's height inside the control. Save and
    // restore remove the clip again before the next control.
    cairo_rectangle(cr, control.x, control.y, control.width, control.height);
    cairo_clip(cr);
    const LayoutPtr layout = MakeLayout(font, control.text, control.width, control.prefix);
    DrawLayout(cr, layout.get(), control.x, control.y);
    cairo_restore(cr);
}

void DrawButton(cairo_t* cr, const Font& font, const Control& control, bool pressed) {
    // Half-pixel offsets put a 1-wide stroke on pixel centres so it covers whole pixels. A button
    // at x 10 with width 75 is stroked along 10.5 to 84.5, filling pixels 10 through 84.
    const double x = control.x + 0.5;
    const double y = control.y + 0.5;
    const double width = control.width - 1.0;
    const double height = control.height - 1.0;
    // The gradient runs vertically from the button's top to its bottom, with the top colour at
    // stop 0.
    cairo_pattern_t* gradient = cairo_pattern_create_linear(0, y, 0, y + height);
    const Rgb& top = pressed ? kPressedTop : kButtonTop;
    const Rgb& bottom = pressed ? kPressedBottom : kButtonBottom;
    cairo_pattern_add_color_stop_rgb(gradient, 0, top.r, top.g, top.b);
    cairo_pattern_add_color_stop_rgb(gradient, 1, bottom.r, bottom.g, bottom.b);
    RoundedRectPath(cr, x, y, width, height, 2.5);
    cairo_set_source(cr, gradient);
    // fill_preserve keeps the path, so the same outline can then be stroked as the border. The
    // pattern is no longer needed once the fill is done.
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(gradient);
    SetColour(cr, control.isDefault || pressed ? kDefaultBorder : kButtonBorder);
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);
    if (control.isDefault) {
        // The default button's second, inner ring.
        RoundedRectPath(cr, x + 1, y + 1, width - 2, height - 2, 1.5);
        cairo_set_source_rgba(cr, kDefaultBorder.r, kDefaultBorder.g, kDefaultBorder.b, 0.45);
        cairo_stroke(cr);
    }

    // The label is laid out with width 0 here, unlike DrawText, which passes the control's width.
    // It is then centred by its measured extent.
    const LayoutPtr layout = MakeLayout(font, control.text, 0, control.prefix);
    const TextExtent extent = ExtentOf(layout.get());
    // Pressing moves the label one pixel right and one pixel down.
    const int shift = pressed ? 1 : 0;
    cairo_save(cr);
    // The clip sits two pixels inside the edges, so a long label cannot paint over the border
    // rings.
    cairo_rectangle(cr, control.x + 2, control.y + 2, control.width - 4, control.height - 4);
    cairo_clip(cr);
    // A 75 by 23 button with a 41 by 15 label puts the label at 17, 4 from the button's corner,
    // plus the pressed shift.
    DrawLayout(cr, layout.get(), control.x + (control.width - extent.width) / 2 + shift,
               control.y + (control.height - extent.height) / 2 + shift);
    cairo_restore(cr);
}

}  // namespace

ImagePtr RenderScene(const Scene& scene, int pressedControl) {
    // Sizes below 1 are raised to 1, so the surface has at least one pixel even for an empty
    // scene.
    ImagePtr image(cairo_image_surface_create(CAIRO_FORMAT_RGB24, std::max(scene.width, 1),
                                              std::max(scene.height, 1)));
    cairo_t* cr = cairo_create(image.get());
    FillRect(cr, 0, 0, scene.width, scene.height, kFace);
    // The white message area is painted over the top of the face, from y 0 down to
    // messageAreaHeight, above the row of buttons.
    if (scene.messageAreaHeight > 0) {
        FillRect(cr, 0, 0, scene.width, scene.messageAreaHeight, kMessageArea);
    }
    // Controls are drawn in order, so a later one paints over an earlier one where they overlap.
    for (std::size_t i = 0; i < scene.controls.size(); ++i) {
        const Control& control = scene.controls[i];
        switch (control.kind) {
            case Control::Kind::Text:
                DrawText(cr, scene.font, control);
                break;
            case Control::Kind::Icon:
                if (control.systemIcon != SystemIcon::None) {
                    DrawSystemIcon(cr, control.systemIcon, control.x, control.y);
                } else {
                    DrawPicture(cr, control.picture, control.x, control.y);
                }
                break;
            case Control::Kind::Button:
                // Only the button whose index equals pressedControl is drawn pressed. A value that
                // matches no index, such as -1, presses none.
                DrawButton(cr, scene.font, control, static_cast<int>(i) == pressedControl);
                break;
        }
    }
    cairo_destroy(cr);
    // The context is destroyed and the surface flushed so all drawing reaches the pixel memory
    // that PackRows reads directly.
    cairo_surface_flush(image.get());
    return image;
}

}  // namespace zelkar::x11
