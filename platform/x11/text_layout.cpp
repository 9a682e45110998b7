// Dialog fonts through pango (text_layout.h), and the font measurements of screen.h.
#include "platform/x11/text_layout.h"

#include <pango/pangocairo.h>
#include <strings.h>

#include <cmath>
#include <string>

namespace zelkar::x11 {
namespace {

// The platform's logical resolution: a point is 96 / 72 pixels.
constexpr double kDotsPerInch = 96.0;

// What fontconfig is asked for when a template names the platform's logical shell font, which
// no Linux system has: the face the shell font stands for, then the system's sans-serif.
constexpr const char* kShellFontFamilies = "MS Shell Dlg,Tahoma,sans-serif";

// One context for measuring and drawing, so that a text drawn takes exactly the room measured.
// Metrics are hinted to whole pixels, as the platform's are.
PangoContext* SharedContext() {
    static PangoContext* context = [] {
        PangoContext* created = pango_font_map_create_context(pango_cairo_font_map_get_default());
        pango_cairo_context_set_resolution(created, kDotsPerInch);
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
        pango_cairo_context_set_font_options(created, options);
        cairo_font_options_destroy(options);
        return created;
    }();
    return context;
}

std::string FamiliesFor(const std::string& face) {
    if (face.empty() || ::strcasecmp(face.c_str(), "MS Shell Dlg") == 0 ||
        ::strcasecmp(face.c_str(), "MS Shell Dlg 2") == 0) {
        return kShellFontFamilies;
    }
    return face + ",sans-serif";
}

struct DescriptionRelease {
    void operator()(PangoFontDescription* description) const {
        pango_font_description_free(description);
    }
};

std::unique_ptr<PangoFontDescription, DescriptionRelease> DescriptionOf(const Font& font) {
    std::unique_ptr<PangoFontDescription, DescriptionRelease> description(
        pango_font_description_new());
    pango_font_description_set_family(description.get(), FamiliesFor(font.face).c_str());
    // The character height the platform asks for: the point size at 96 dots per inch, rounded.
    const double pixels = std::lround(font.pointSize * kDotsPerInch / 72.0);
    pango_font_description_set_absolute_size(description.get(), pixels * PANGO_SCALE);
    pango_font_description_set_weight(
        description.get(), static_cast<PangoWeight>(font.weight > 0 ? font.weight : 400));
    pango_font_description_set_style(description.get(),
                                     font.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    return description;
}

// Removes the "&" marks of `text`; `underlined` gets the byte range of the character that a
// single "&" marks (the last one, as the platform shows it), or stays empty.
std::string StripPrefixes(std::string_view text, std::pair<int, int>& underlined) {
    std::string shown;
    underlined = {-1, -1};
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&' || i + 1 >= text.size()) {
            shown += text[i];
            continue;
        }
        ++i;  // the character after "&" is shown; after "&&" it is the second "&"
        if (text[i] != '&') {
            std::size_t length = 1;
            while (i + length < text.size() &&
                   (static_cast<unsigned char>(text[i + length]) & 0xC0) == 0x80) {
                ++length;  // the continuation bytes of a UTF-8 character
            }
            underlined = {static_cast<int>(shown.size()),
                          static_cast<int>(shown.size() + length)};
        }
        shown += text[i];
    }
    return shown;
}

}  // namespace

LayoutPtr MakeLayout(const Font& font, std::string_view text, int wrapWidth, bool prefix) {
    LayoutPtr layout(pango_layout_new(SharedContext()));
    const auto description = DescriptionOf(font);
    pango_layout_set_font_description(layout.get(), description.get());
    if (wrapWidth > 0) {
        pango_layout_set_width(layout.get(), wrapWidth * PANGO_SCALE);
        pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
    }
    std::pair<int, int> underlined{-1, -1};
    const std::string shown = prefix ? StripPrefixes(text, underlined) : std::string(text);
    pango_layout_set_text(layout.get(), shown.data(), static_cast<int>(shown.size()));
    if (underlined.first >= 0) {
        PangoAttrList* attributes = pango_attr_list_new();
        PangoAttribute* underline = pango_attr_underline_new(PANGO_UNDERLINE_SINGLE);
        underline->start_index = static_cast<guint>(underlined.first);
        underline->end_index = static_cast<guint>(underlined.second);
        pango_attr_list_insert(attributes, underline);
        pango_layout_set_attributes(layout.get(), attributes);
        pango_attr_list_unref(attributes);
    }
    return layout;
}

TextExtent ExtentOf(PangoLayout* layout) {
    PangoRectangle logical{};
    pango_layout_get_pixel_extents(layout, nullptr, &logical);
    return TextExtent{logical.width, logical.height};
}

void DrawLayout(cairo_t* cr, PangoLayout* layout, double x, double y) {
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, layout);
}

BaseUnits MeasureBaseUnits(const Font& font) {
    // The platform's rule: the average width of the 52 letters, rounded, and the font's height.
    const LayoutPtr letters =
        MakeLayout(font, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 0, false);
    const TextExtent extent = ExtentOf(letters.get());
    return BaseUnits{(extent.width / 26 + 1) / 2, extent.height};
}

TextExtent MeasureText(const Font& font, std::string_view text, int wrapWidth) {
    const LayoutPtr layout = MakeLayout(font, text, wrapWidth, false);
    return ExtentOf(layout.get());
}

}  // namespace zelkar::x11

#if defined(__SANITIZE_ADDRESS__)
// fontconfig, under pango, keeps the patterns it matched to the end of the process through
// pointers LeakSanitizer cannot follow; they are fontconfig's, not leaks of this program.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
// Nor is the count of what was left out written to standard error, which belongs to the boxes.
extern "C" const char* __lsan_default_options() {
    return "print_suppressions=0";
}
#endif
