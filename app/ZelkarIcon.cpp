// Icon 128: a strip of film around a small landscape, at 48, 32 and 16 pixels, each at 4, 8 and
// 24 bits per pixel. The pictures are drawn below as character art, one character per pixel:
//   '.' background, 'K' film, 'W' sprocket hole, 'w' picture's edge, 'B' sky, 'Y' sun,
//   'g' hill, 'G' meadow.
// The 4-bit images use flat colours; the 8-bit ones shade the sky in four bands, the 24-bit ones
// shade it smoothly from top to bottom.
#include "app/ZelkarIcon.h"

#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

namespace {

// clang-format off
constexpr std::string_view kArt16[] = {
    "................",
    "................",
    ".KWWKKWKKWWKWWK.",
    ".KKKKKKKKKKKKKK.",
    ".KBBBBBBBBBBBBK.",
    ".KBBBBBBBYYYBBK.",
    ".KBBBBBBBYYYBBK.",
    ".KBBBBBBBBBBBBK.",
    ".KggggggBBBBBBK.",
    ".KgggggggGGGGGK.",
    ".KgggggggGGGGGK.",
    ".KggggggGGGGGGK.",
    ".KKKKKKKKKKKKKK.",
    ".KWWKKWKKWWKWWK.",
    "................",
    "................",
};

// 32 rows of 32 characters. Encode takes art.size() as both height and width, so every row must be
// exactly as long as the picture has rows.
constexpr std::string_view kArt32[] = {
    "................................",
    "................................",
    "................................",
    ".KKKKKKKKKKKKKKKKKKKKKKKKKKKKKK.",
    ".KKKKKKKKKKKKKKKKKKKKKKKKKKKKKK.",
    ".KKKKWWWKKKWWWWKKKWWWKKKKWWWKKK.",
    ".KKKKWWWKKKWWWWKKKWWWKKKKWWWKKK.",
    ".KKKKKKKKKKKKKKKKKKKKKKKKKKKKKK.",
    ".KKKwwwwwwwwwwwwwwwwwwwwwwwwKKK.",
    ".KKKwBBBBBBBBBBBBBBBYYBBBBBwKKK.",
    ".KKKwBBBBBBBBBBBBBBYYYYYBBBwKKK.",
    ".KKKwBBBBBBBBBBBBBBYYYYYBBBwKKK.",
    ".KKKwBBBBBBBBBBBBBBYYYYYBBBwKKK.",
    ".KKKwBBBBBBBBBBBBBBYYYYYBBBwKKK.",
    ".KKKwBBBBBBBBBBBBBBBYYBBBBBwKKK.",
    ".KKKwBBggggBBBBBBBBBBBBBBBBwKKK.",
    ".KKKwggggggggggBBBBBBBBBBBBwKKK.",
    ".KKKwgggggggggggGGGGGGGGGGGwKKK.",
    ".KKKwggggggggggggGGGGGGGGGGwKKK.",
    ".KKKwggggggggggggGGGGGGGGGGwKKK.",
    ".KKKwggggggggggggGGGGGGGGGGwKKK.",
    ".KKKwggggggggggggGGGGGGGGGGwKKK.",
    ".KKKwgggggggggggGGGGGGGGGGGwKKK.",
    ".KKKwwwwwwwwwwwwwwwwwwwwwwwwKKK.",
    ".KKKKKKKKKKKKKKKKKKKKKKKKKKKKKK.",
    ".KKKKWWWKKKWWWWKKKWWWKKKKWWWKKK.",
    ".KKKKWWWKKKWWWWKKKWWWKKKKWWWKKK.",
    ".KKKKKKKKKKKKKKKKKKKKKKKKKKKKKK.",
    ".KKKKKKKKKKKKKKKKKKKKKKKKKKKKKK.",
    "................................",
    "................................",
    "................................",
};

// The same layout at 48 x 48, and the same rule applies: each row is 48 characters.
constexpr std::string_view kArt48[] = {
    "................................................",
    "................................................",
    "................................................",
    "................................................",
    "................................................",
    "..KKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKK..",
    "..KKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKK..",
    "..KKKKKWWWWWKKKKKWWWWWKKKKKWWWWWKKKKKWWWWWKKKK..",
    "..KKKKKWWWWWKKKKKWWWWWKKKKKWWWWWKKKKKWWWWWKKKK..",
    "..KKKKKWWWWWKKKKKWWWWWKKKKKWWWWWKKKKKWWWWWKKKK..",
    "..KKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKK..",
    "..KKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKK..",
    "..KKKKwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwKKKK..",
    "..KKKKwBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBwKKKK..",
    "..KKKKwBBBBBBBBBBBBBBBBBBBBBBBYYYYBBBBBBBwKKKK..",
    "..KKKKwBBBBBBBBBBBBBBBBBBBBBBYYYYYYBBBBBBwKKKK..",
    "..KKKKwBBBBBBBBBBBBBBBBBBBBBYYYYYYYYBBBBBwKKKK..",
    "..KKKKwBBBBBBBBBBBBBBBBBBBBBYYYYYYYYBBBBBwKKKK..",
    "..KKKKwBBBBBBBBBBBBBBBBBBBBBYYYYYYYYBBBBBwKKKK..",
    "..KKKKwBBBBBBBBBBBBBBBBBBBBBYYYYYYYYBBBBBwKKKK..",
    "..KKKKwBBBBBBBBBBBBBBBBBBBBBBYYYYYYBBBBBBwKKKK..",
    "..KKKKwBBBBBBBBBBBBBBBBBBBBBBBYYYYBBBBBBBwKKKK..",
    "..KKKKwBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBwKKKK..",
    "..KKKKwBBBggggggggBBBBBBBBBBBBBBBBBBBBBBBwKKKK..",
    "..KKKKwggggggggggggggBBBBBBBBBBBBBBBBBBBBwKKKK..",
    "..KKKKwggggggggggggggggBBBBBBBBBBBBBBBBBBwKKKK..",
    "..KKKKwgggggggggggggggggGGGGGGGGGGGGGGGGGwKKKK..",
    "..KKKKwggggggggggggggggggGGGGGGGGGGGGGGGGwKKKK..",
    "..KKKKwgggggggggggggggggggGGGGGGGGGGGGGGGwKKKK..",
    "..KKKKwgggggggggggggggggggGGGGGGGGGGGGGGGwKKKK..",
    "..KKKKwgggggggggggggggggggGGGGGGGGGGGGGGGwKKKK..",
    "..KKKKwgggggggggggggggggggGGGGGGGGGGGGGGGwKKKK..",
    "..KKKKwggggggggggggggggggGGGGGGGGGGGGGGGGwKKKK..",
    "..KKKKwgggggggggggggggggGGGGGGGGGGGGGGGGGwKKKK..",
    "..KKKKwggggggggggggggggGGGGGGGGGGGGGGGGGGwKKKK..",
    "..KKKKwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwKKKK..",
    "..KKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKK..",
    "..KKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKK..",
    "..KKKKKWWWWWKKKKKWWWWWKKKKKWWWWWKKKKKWWWWWKKKK..",
    "..KKKKKWWWWWKKKKKWWWWWKKKKKWWWWWKKKKKWWWWWKKKK..",
    "..KKKKKWWWWWKKKKKWWWWWKKKKKWWWWWKKKKKWWWWWKKKK..",
    "..KKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKK..",
    "..KKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKK..",
    "................................................",
    "................................................",
    "................................................",
    "................................................",
    "................................................",
};
// clang-format on

struct ArtColour {
    // The character used in the art and the colour that character stands for.
    char key;
    COLORREF colour;
};

// The flat colours of the design; the index is the palette index at 4 and 8 bits.
constexpr std::array<ArtColour, 8> kColours = {{
    {'.', RGB(192, 192, 192)},
    {'K', RGB(32, 32, 40)},
    {'W', RGB(255, 255, 255)},
    {'w', RGB(224, 224, 224)},
    {'B', RGB(96, 160, 232)},
    {'Y', RGB(255, 208, 32)},
    {'g', RGB(40, 112, 40)},
    {'G', RGB(64, 144, 64)},
}};
// Position of 'B' in kColours; the 8-bit and 24-bit encoders replace this index with sky shades.
constexpr BYTE kSkyIndex = 4;
constexpr int kSkyBands = 4;  // 8-bit images: sky shades at palette indexes 8 to 11

// A linear search over the eight keys; an unknown character falls back to index 0, the background
// grey.
BYTE PaletteIndexOf(char key) {
    for (std::size_t i = 0; i < kColours.size(); ++i) {
        if (kColours[i].key == key) {
            return static_cast<BYTE>(i);
        }
    }
    return 0;
}

// The sky a little lighter towards the top: `step` of `steps`, 0 at the top.
COLORREF SkyShade(int step, int steps) {
    // The lift falls from 48 at the top step to 0 at the last. With 4 steps, steps 0 to 3 give 48,
    // 32, 16 and 0, so the top band of RGB(96, 160, 232) becomes (120, 184, 248). Every channel
    // stays below 255, so the BYTE casts never wrap.
    const int lift = steps > 1 ? 48 * (steps - 1 - step) / (steps - 1) : 0;
    const COLORREF sky = kColours[kSkyIndex].colour;
    return RGB(static_cast<BYTE>(GetRValue(sky) + lift / 2),
               static_cast<BYTE>(GetGValue(sky) + lift / 2),
               static_cast<BYTE>(GetBValue(sky) + lift / 3));
}

// Indexes 0-7 hold the design colours and indexes 8-15 stay black.
std::vector<COLORREF> Palette16() {
    std::vector<COLORREF> palette(16, RGB(0, 0, 0));
    for (std::size_t i = 0; i < kColours.size(); ++i) {
        palette[i] = kColours[i].colour;
    }
    return palette;
}

// Indexes 8-11 hold the sky bands, 12-15 stay black from Palette16, and 16-255 form a grey whose
// level equals its index.
std::vector<COLORREF> Palette256() {
    std::vector<COLORREF> palette = Palette16();
    palette.resize(256);
    for (int band = 0; band < kSkyBands; ++band) {
        palette[static_cast<std::size_t>(8 + band)] = SkyShade(band, kSkyBands);
    }
    for (int i = 16; i < 256; ++i) {  // the rest: a grey ramp
        palette[static_cast<std::size_t>(i)] =
            RGB(static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i));
    }
    return palette;
}

// One stored image: its palette and bits, and the record the layer reads.
struct StoredImage {
    std::vector<COLORREF> palette;
    std::vector<BYTE> bits;
};

// Rows are written in the art's order, row 0 first, each rowBytes = (size * bitCount + 7) / 8
// long: 16 pixels at 4 bits give 8 bytes, and 48 pixels at 24 bits give 144.
StoredImage Encode(std::span<const std::string_view> art, WORD bitCount) {
    const int size = static_cast<int>(art.size());
    StoredImage image;
    // At 24 bits the palette stays empty and colours are written into the bits directly.
    if (bitCount == 4) {
        image.palette = Palette16();
    } else if (bitCount == 8) {
        image.palette = Palette256();
    }
    const int rowBytes = (size * bitCount + 7) / 8;
    // Zero-filled first, because the 4-bit packing ORs nibbles into each byte.
    image.bits.assign(static_cast<std::size_t>(rowBytes * size), 0);
    for (int y = 0; y < size; ++y) {
        BYTE* row = image.bits.data() + static_cast<std::ptrdiff_t>(y) * rowBytes;
        for (int x = 0; x < size; ++x) {
            const char key = art[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
            BYTE index = PaletteIndexOf(key);
            if (bitCount == 4) {
                // Even x takes the high nibble and odd x the low one, so pixels 0 and 1 share byte
                // 0; every index is below 8 and fits a nibble.
                row[x / 2] |= static_cast<BYTE>(x % 2 == 0 ? index << 4 : index);
            } else if (bitCount == 8) {
                if (index == kSkyIndex) {
                    // The band is 8 + y * 4 / size: in a 32-row image, rows 0-7 use index 8 and
                    // rows 24-31 use index 11.
                    index = static_cast<BYTE>(8 + y * kSkyBands / size);
                }
                row[x] = index;
            } else {
                // Sky pixels take one shade per row, over `size` steps, so the 24-bit sky changes
                // on every row.
                const COLORREF colour =
                    index == kSkyIndex ? SkyShade(y, size) : kColours[index].colour;
                // Each pixel is stored as blue, green, red.
                row[x * 3] = GetBValue(colour);
                row[x * 3 + 1] = GetGValue(colour);
                row[x * 3 + 2] = GetRValue(colour);
            }
        }
    }
    return image;
}

// Each record is built from the palette and bits of the stored image pushed just before it, so
// both vectors stay together in one object.
struct IconImages {
    std::vector<StoredImage> stored;
    std::vector<ICONIMAGEDATA> records;
};

// Order: 48, 32 and 16 pixels, each at 4, 8 and 24 bits, for nine images in all, which the
// reserve(9) covers.
IconImages BuildImages() {
    const std::span<const std::string_view> arts[] = {kArt48, kArt32, kArt16};
    const WORD bitCounts[] = {4, 8, 24};
    IconImages images;
    images.stored.reserve(9);
    for (const auto art : arts) {
        for (const WORD bitCount : bitCounts) {
            images.stored.push_back(Encode(art, bitCount));
            const StoredImage& image = images.stored.back();
            const int size = static_cast<int>(art.size());
            // Width and height both equal the number of art rows.
            images.records.push_back({size, size, bitCount, image.palette, image.bits});
        }
    }
    return images;
}

}  // namespace

// Built once, on the first call, into a function-local static that lasts for the process; the span
// covers its nine records.
std::span<const ICONIMAGEDATA> ZelkarIconImages() {
    static const IconImages images = BuildImages();
    return images.records;
}
