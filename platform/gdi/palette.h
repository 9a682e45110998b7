// The fixed palettes of the indexed display depths and the choice of the nearest entry.
//   1 bit: black, white.
//   4 bits: the sixteen colours of the classic VGA set.
//   8 bits: 3-3-2 levels of red, green and blue, index = r << 5 | g << 2 | b.
// Index 0 is black in every palette, so a new bitmap (all zero) is black.
#pragma once

#include <cstdint>
#include <span>

#include "platform/gdi/bitmap_records.h"

namespace zelkar::gdi {

// The palette for 1, 4 or 8 bits per pixel; empty for other bit counts.
std::span<const RGBQUAD> PaletteFor(int bitCount);

// The index of the palette entry nearest to the colour (squared distance; the lowest index wins
// a tie).
std::uint8_t NearestIndex1(std::uint8_t b, std::uint8_t g, std::uint8_t r);
std::uint8_t NearestIndex4(std::uint8_t b, std::uint8_t g, std::uint8_t r);
std::uint8_t NearestIndex8(std::uint8_t b, std::uint8_t g, std::uint8_t r);

}  // namespace zelkar::gdi
