// The pixel formats a bitmap of the drawing layer can keep its pixels in, and the conversion of
// whole rows between each of them and packed blue-green-red bytes. Rows are converted with one
// dispatch per row, never per pixel.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zelkar::gdi {

enum class PixelFormat {
    Mono1,     // 1 bit per pixel, black and white, most significant bit first
    Indexed4,  // 4 bits per pixel into the 16-colour palette, high nibble first
    Indexed8,  // 8 bits per pixel into the 256-colour palette
    Rgb555,    // 16 bits per pixel, 0RRRRRGGGGGBBBBB
    Rgb565,    // 16 bits per pixel, RRRRRGGGGGGBBBBB
    Bgr24,     // blue, green, red
    Bgrx32,    // blue, green, red, 0
};

// The format of a display (or of a DIB) of `depth` bits per pixel; false for a depth that has
// none.
bool FormatForDepth(int depth, PixelFormat& format);

// The colour depth a format reports: 15 for 5-5-5, 16 for 5-6-5.
int DepthOf(PixelFormat format);

// The bits each pixel takes in memory.
int StorageBitsOf(PixelFormat format);

// Bytes per row of `width` pixels, padded to a multiple of 4 as device-independent rows are.
std::size_t PaddedStride(PixelFormat format, std::size_t width);

// Unpacks pixels `first` to `first + count - 1` of the row `src` into `bgr` (3 bytes per pixel).
void RowToBgr(PixelFormat format, const std::uint8_t* src, std::size_t first, std::size_t count,
              std::uint8_t* bgr);

// Packs `count` blue-green-red pixels of `bgr` into pixels `first` onwards of the row `dst`,
// leaving its other pixels as they are. Indexed formats take the nearest colour of their palette.
void RowFromBgr(PixelFormat format, const std::uint8_t* bgr, std::uint8_t* dst, std::size_t first,
                std::size_t count);

}  // namespace zelkar::gdi
