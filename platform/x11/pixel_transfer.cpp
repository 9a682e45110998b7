// Images in the screen's pixel layout (pixel_transfer.h).
#include "platform/x11/pixel_transfer.h"

#include <algorithm>
#include <bit>

namespace zelkar::x11 {
namespace {

// One channel of 8 bits scaled to the bits of `mask` and placed there.
std::uint32_t IntoMask(std::uint32_t value8, std::uint32_t mask) {
    // A channel with no mask bits contributes nothing; without this check, countr_zero of an empty
    // mask would give a shift of 32.
    if (mask == 0) {
        return 0;
    }
    // Capping at 24 bits keeps 1u << bits defined and keeps value8 * top within 32 bits, since 255
    // × 16777215 < 2^32.
    const int bits = std::min(std::popcount(mask), 24);
    const std::uint32_t top = (1u << bits) - 1;
    // Rounds to the nearest step of the mask's range, then shifts into place. A 5-bit red mask
    // 0xF800 with value 200 gives (200×31+127)/255 = 24, placed as 0xC000.
    return ((value8 * top + 127) / 255) << std::countr_zero(mask) & mask;
}

std::uint32_t PixelOf(const PixelLayout& layout, std::uint32_t rgb) {
    const std::uint32_t red = (rgb >> 16) & 0xFF;
    const std::uint32_t green = (rgb >> 8) & 0xFF;
    const std::uint32_t blue = rgb & 0xFF;
    if (!layout.trueColor) {
        // Keeps the top three bits of red and green and the top two of blue, in RRRGGGBB order,
        // the same order as the 8-bit colour cube. For example, 0xFF8040 gives 7<<5 | 4<<2 | 1 =
        // 241.
        return (red >> 5) << 5 | (green >> 5) << 2 | blue >> 6;
    }
    return IntoMask(red, layout.redMask) | IntoMask(green, layout.greenMask) |
           IntoMask(blue, layout.blueMask);
}

void StorePixel(const PixelLayout& layout, std::uint32_t pixel, std::uint8_t* at) {
    const int bytes = layout.bitsPerPixel / 8;
    for (int i = 0; i < bytes; ++i) {
        // Bytes follow the server's image byte order, so a 16-bit 0x1234 is written as 34 12 for
        // LSB-first and 12 34 for MSB-first.
        const int shift = layout.msbFirst ? 8 * (bytes - 1 - i) : 8 * i;
        at[i] = static_cast<std::uint8_t>(pixel >> shift);
    }
}

std::size_t RowBytes(const PixelLayout& layout, int width) {
    const std::size_t bits = static_cast<std::size_t>(width) * layout.bitsPerPixel;
    const std::size_t pad = static_cast<std::size_t>(std::max(layout.scanlinePad, 8));
    // Rounds each row up to the scanline pad, and a pad below 8 is raised to 8 so rows stay whole
    // bytes. Width 3 at 24 bits with pad 32 is 72 bits, padded to 96, so 12 bytes.
    return (bits + pad - 1) / pad * pad / 8;
}

}  // namespace

std::vector<std::uint8_t> PackRows(const PixelLayout& layout, cairo_surface_t* image, int firstRow,
                                   int rows) {
    const int width = cairo_image_surface_get_width(image);
    const int stride = cairo_image_surface_get_stride(image);
    const unsigned char* data = cairo_image_surface_get_data(image);
    const std::size_t rowBytes = RowBytes(layout, width);
    // The buffer is zero-filled, so the padding at the end of each row goes out as zeros. firstRow
    // + rows must stay within the image's height.
    std::vector<std::uint8_t> packed(rowBytes * static_cast<std::size_t>(rows), 0);
    for (int row = 0; row < rows; ++row) {
        // Each RGB24 pixel occupies 32 bits with red, green and blue in the low 24, which is the
        // form PixelOf takes.
        const auto* source =
            reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(firstRow + row) * stride);
        std::uint8_t* target = packed.data() + rowBytes * static_cast<std::size_t>(row);
        for (int x = 0; x < width; ++x) {
            StorePixel(layout, PixelOf(layout, source[x]),
                       target + static_cast<std::size_t>(x) * (layout.bitsPerPixel / 8));
        }
    }
    return packed;
}

void PutImage(Display& display, xcb_drawable_t drawable, cairo_surface_t* image) {
    const int width = cairo_image_surface_get_width(image);
    const int height = cairo_image_surface_get_height(image);
    constexpr std::size_t kRequestHeader = 24;  // the PutImage request before its data
    const std::size_t rowBytes = RowBytes(display.pixels, width);
    // This is the room for pixel data in one request after its 24-byte header. A limit no larger
    // than the header falls back to one row per strip.
    const std::size_t room = display.maxRequestBytes > kRequestHeader
                                 ? display.maxRequestBytes - kRequestHeader
                                 : rowBytes;
    // Strips are whole rows, at least one each. With 262144 bytes allowed and 4000-byte rows, room
    // is 262120 and a strip holds 65 rows, so 200 rows go as 65, 65, 65 and 5.
    const int rowsPerStrip = std::max(1, static_cast<int>(room / rowBytes));
    for (int first = 0; first < height; first += rowsPerStrip) {
        const int rows = std::min(rowsPerStrip, height - first);
        const std::vector<std::uint8_t> strip = PackRows(display.pixels, image, first, rows);
        // Each strip is placed at x 0 and at its own first row, so together the strips cover the
        // image from 0, 0.
        xcb_put_image(display.connection, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, display.gc,
                      static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(rows), 0,
                      static_cast<std::int16_t>(first), 0, static_cast<std::uint8_t>(display.pixels.depth),
                      static_cast<std::uint32_t>(strip.size()), strip.data());
    }
}

}  // namespace zelkar::x11
