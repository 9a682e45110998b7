// Drawn pixels in the layouts X screens keep them in: the channel masks of true-colour screens
// of every depth, the 3-3-2 colours of an 8-bit screen, both byte orders and the row padding.
#include <gtest/gtest.h>

#include "platform/x11/pixel_transfer.h"
#include "platform/x11/render.h"

namespace zelkar::test {
namespace {

using x11::PixelLayout;

// Builds a true-colour layout from the channel masks. Fields not set here, among them trueColor
// and scanlinePad, keep PixelLayout's defaults; the test sets scanlinePad itself for every case.
PixelLayout TrueColour(int depth, int bitsPerPixel, std::uint32_t red, std::uint32_t green,
                       std::uint32_t blue, bool msbFirst = false) {
    PixelLayout layout;
    layout.depth = depth;
    layout.bitsPerPixel = bitsPerPixel;
    layout.msbFirst = msbFirst;
    layout.redMask = red;
    layout.greenMask = green;
    layout.blueMask = blue;
    return layout;
}

// Packs one row of two pixels for each case and compares the bytes with the expected row.
TEST(PixelTransfer, PacksEachLayoutsPixelsAndPadsTheRows) {
    PixelLayout eightBit;
    eightBit.depth = 8;
    eightBit.bitsPerPixel = 8;
    // With trueColor false and no masks, the layout takes the 3-3-2 case: 0xFF8040 becomes red 7,
    // green 4 and blue 1, so 7<<5 | 4<<2 | 1 = 0xF1, and white becomes 0xFF.
    eightBit.trueColor = false;
    struct Case {
        const char* name;
        PixelLayout layout;
        std::vector<std::uint8_t> bytes;  // of one row: 0xFF8040, then white
    };
    // In 5-6-5, 0xFF8040 keeps the top 5, 6 and 5 bits, giving 31<<11 | 32<<5 | 8 = 0xFC08, which
    // is bytes 08 FC in least-significant-first order. In 5-5-5 it is 31<<10 | 16<<5 | 8 = 0x7E08,
    // and white is 0x7FFF.
    const Case cases[] = {
        {"24 bits in 32", TrueColour(24, 32, 0xFF0000, 0x00FF00, 0x0000FF),
         {0x40, 0x80, 0xFF, 0x00, 0xFF, 0xFF, 0xFF, 0x00}},
        {"5-6-5", TrueColour(16, 16, 0xF800, 0x07E0, 0x001F),
         {0x08, 0xFC, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00}},
        {"5-6-5, most significant byte first", TrueColour(16, 16, 0xF800, 0x07E0, 0x001F, true),
         {0xFC, 0x08, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00}},
        {"5-5-5", TrueColour(15, 16, 0x7C00, 0x03E0, 0x001F),
         {0x08, 0x7E, 0xFF, 0x7F, 0x00, 0x00, 0x00, 0x00}},
        {"3-3-2 colormap", eightBit, {0xF1, 0xFF, 0x00, 0x00}},
    };
    // A 2×1 surface whose pixels are 32-bit words of 0x00RRGGBB in native order.
    const x11::ImagePtr image(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 2, 1));
    auto* pixels = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(image.get()));
    pixels[0] = 0xFF8040;
    pixels[1] = 0xFFFFFF;
    // Cairo is told that its data was written directly, so that later reads see the new pixels.
    cairo_surface_mark_dirty(image.get());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PixelLayout layout = c.layout;
        // A 32-bit scanline pad rounds each row up to 4 bytes: two 8-bit pixels take 2 bytes plus
        // 2 of padding, two 16-bit pixels take exactly 4, and two 32-bit pixels take 8.
        layout.scanlinePad = 32;
        std::vector<std::uint8_t> expected = c.bytes;
        // Cuts or zero-extends the listed bytes to exactly one padded row: 8 bytes at 32 bits per
        // pixel, 4 bytes otherwise.
        expected.resize(layout.bitsPerPixel == 32 ? 8 : 4, 0);
        EXPECT_EQ(x11::PackRows(layout, image.get(), 0, 1), expected);
    }
}

}  // namespace
}  // namespace zelkar::test
