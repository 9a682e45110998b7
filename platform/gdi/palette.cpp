/*
 * Builds the fixed palettes as compile-time tables and picks the entry nearest a colour. The 1-
 * and 4-bit palettes are searched entry by entry. The 8-bit palette is a grid of independent red,
 * green and blue levels, so each channel's nearest level is looked up in a 256-entry table and the
 * three indexes are packed.
 */
#include "platform/gdi/palette.h"

#include <array>

namespace zelkar::gdi {
namespace {

constexpr RGBQUAD Entry(BYTE r, BYTE g, BYTE b) {
    // RGBQUAD stores blue first, so the arguments are reordered; the fourth byte is 0.
    return RGBQUAD{b, g, r, 0};
}

constexpr std::array<RGBQUAD, 2> kMono = {Entry(0, 0, 0), Entry(255, 255, 255)};

constexpr std::array<RGBQUAD, 16> kVga = {
    Entry(0, 0, 0),       Entry(128, 0, 0),   Entry(0, 128, 0),   Entry(128, 128, 0),
    Entry(0, 0, 128),     Entry(128, 0, 128), Entry(0, 128, 128), Entry(192, 192, 192),
    Entry(128, 128, 128), Entry(255, 0, 0),   Entry(0, 255, 0),   Entry(255, 255, 0),
    Entry(0, 0, 255),     Entry(255, 0, 255), Entry(0, 255, 255), Entry(255, 255, 255),
};

// Level i of a channel with `levels` evenly spaced steps from 0 to 255.
constexpr BYTE Level(int i, int levels) {
    // Rounds i × 255 / (levels − 1) to nearest. With 8 levels, level 3 is (765 + 3) / 7 = 109;
    // with 4 levels, level 1 is (255 + 1) / 3 = 85.
    return static_cast<BYTE>((i * 255 + (levels - 1) / 2) / (levels - 1));
}

constexpr std::array<RGBQUAD, 256> MakeRgb332() {
    std::array<RGBQUAD, 256> palette{};
    for (int i = 0; i < 256; ++i) {
        // Bits 7–5 pick red, 4–2 green and 1–0 blue, so index 0 is black and 255 is white.
        palette[i] = Entry(Level(i >> 5, 8), Level((i >> 2) & 7, 8), Level(i & 3, 4));
    }
    return palette;
}
constexpr std::array<RGBQUAD, 256> kRgb332 = MakeRgb332();

// For every channel value, the nearest of `levels` levels: a grid palette's nearest entry is
// the nearest level of each channel on its own.
template <int levels>
constexpr std::array<std::uint8_t, 256> MakeNearestLevel() {
    std::array<std::uint8_t, 256> table{};
    for (int v = 0; v < 256; ++v) {
        int best = 0;
        for (int i = 1; i < levels; ++i) {
            int d = v - Level(i, levels);
            int bestD = v - Level(best, levels);
            // Strict less-than keeps the lower level on a tie. With 8 levels, v = 18 lies 18 from
            // both 0 and 36 and maps to level 0.
            if (d * d < bestD * bestD) {
                best = i;
            }
        }
        table[v] = static_cast<std::uint8_t>(best);
    }
    return table;
}
constexpr std::array<std::uint8_t, 256> kNearest8Levels = MakeNearestLevel<8>();
constexpr std::array<std::uint8_t, 256> kNearest4Levels = MakeNearestLevel<4>();

std::uint8_t NearestOf(std::span<const RGBQUAD> palette, int b, int g, int r) {
    std::uint8_t best = 0;
    // Larger than any squared distance (at most 3 × 255² = 195075), so the first entry always
    // replaces it.
    int bestDistance = 1 << 30;
    for (std::size_t i = 0; i < palette.size(); ++i) {
        int db = b - palette[i].rgbBlue;
        int dg = g - palette[i].rgbGreen;
        int dr = r - palette[i].rgbRed;
        int distance = db * db + dg * dg + dr * dr;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = static_cast<std::uint8_t>(i);
        }
    }
    return best;
}

}  // namespace

std::span<const RGBQUAD> PaletteFor(int bitCount) {
    switch (bitCount) {
        case 1:
            return kMono;
        case 4:
            return kVga;
        case 8:
            return kRgb332;
        default:
            return {};
    }
}

std::uint8_t NearestIndex1(std::uint8_t b, std::uint8_t g, std::uint8_t r) {
    return NearestOf(kMono, b, g, r);
}

std::uint8_t NearestIndex4(std::uint8_t b, std::uint8_t g, std::uint8_t r) {
    return NearestOf(kVga, b, g, r);
}

std::uint8_t NearestIndex8(std::uint8_t b, std::uint8_t g, std::uint8_t r) {
    // Packs the three nearest levels in the same 3-3-2 layout that MakeRgb332 reads them from.
    return static_cast<std::uint8_t>(kNearest8Levels[r] << 5 | kNearest8Levels[g] << 2 |
                                     kNearest4Levels[b]);
}

}  // namespace zelkar::gdi
