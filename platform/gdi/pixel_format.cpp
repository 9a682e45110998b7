/*
 * Converts rows of pixels between each supported format and a common 3-byte blue-green-red layout,
 * and maps display depths to formats and padded row sizes. RowToBgr and RowFromBgr switch on the
 * format to per-format loops. Indexed formats go through the fixed palettes, with a nearest-entry
 * choice when writing; 16-bit formats unpack or truncate their 5- or 6-bit channels. The first
 * pixel and count let part of a row be read or written in place, while the BGR side always starts
 * at its own pixel 0.
 */
#include "platform/gdi/pixel_format.h"

#include <cstring>

#include "platform/gdi/palette.h"

namespace zelkar::gdi {
namespace {

// Widens a 5- or 6-bit channel to 8 bits so that the full range maps to 0..255.
inline std::uint8_t Widen5(unsigned v) {
    // Repeats the top bits in the low bits so the full range maps to 0..255: 31 << 3 | 31 >> 2 =
    // 248 | 7 = 255, and 16 gives 128 | 4 = 132. Widen6 does the same, with 63 giving 252 | 3 =
    // 255.
    return static_cast<std::uint8_t>(v << 3 | v >> 2);
}
inline std::uint8_t Widen6(unsigned v) {
    return static_cast<std::uint8_t>(v << 2 | v >> 4);
}

// Pixel x of a row of `bitCount`-bit indexes lies in byte x / perByte, the first pixel in the
// most significant bits.
inline unsigned IndexShift(int bitCount, std::size_t x) {
    const unsigned perByte = 8 / static_cast<unsigned>(bitCount);
    // For 4 bits (two pixels a byte), x = 3 gives 8 − 4 × 2 = 0, the low nibble. For 1 bit, x = 0
    // gives 7, the top bit. For 8 bits the shift is always 0.
    return 8 - static_cast<unsigned>(bitCount) * (1 + static_cast<unsigned>(x % perByte));
}

template <int bitCount>
void IndexedRowToBgr(const std::uint8_t* src, std::size_t first, std::size_t count,
                     std::uint8_t* bgr) {
    const auto palette = PaletteFor(bitCount);
    constexpr unsigned perByte = 8 / bitCount;
    constexpr unsigned mask = (1u << bitCount) - 1;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t x = first + i;
        // The mask keeps each index below 2^bitCount, which is the size of each palette PaletteFor
        // returns for 1, 4 and 8 bits.
        const RGBQUAD& entry = palette[(src[x / perByte] >> IndexShift(bitCount, x)) & mask];
        bgr[3 * i] = entry.rgbBlue;
        bgr[3 * i + 1] = entry.rgbGreen;
        bgr[3 * i + 2] = entry.rgbRed;
    }
}

template <int bitCount, std::uint8_t (*nearest)(std::uint8_t, std::uint8_t, std::uint8_t)>
void IndexedRowFromBgr(const std::uint8_t* bgr, std::uint8_t* dst, std::size_t first,
                       std::size_t count) {
    constexpr unsigned perByte = 8 / bitCount;
    constexpr unsigned mask = (1u << bitCount) - 1;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t x = first + i;
        const unsigned shift = IndexShift(bitCount, x);
        const unsigned index = nearest(bgr[3 * i], bgr[3 * i + 1], bgr[3 * i + 2]);
        std::uint8_t& byte = dst[x / perByte];
        // Clears only this pixel's bits before setting the index, so pixels outside [first, first
        // + count) that share the byte keep their values.
        byte = static_cast<std::uint8_t>((byte & ~(mask << shift)) | index << shift);
    }
}

template <int greenBits>
void Rgb16RowToBgr(const std::uint8_t* src, std::size_t count, std::uint8_t* bgr) {
    for (std::size_t x = 0; x < count; ++x) {
        // Little-endian: the low byte comes first. Blue is bits 0–4, green follows, and red sits
        // above green.
        const unsigned v = src[2 * x] | src[2 * x + 1] << 8;
        bgr[3 * x] = Widen5(v & 31);
        if constexpr (greenBits == 6) {
            bgr[3 * x + 1] = Widen6(v >> 5 & 63);
            bgr[3 * x + 2] = Widen5(v >> 11 & 31);
        } else {
            bgr[3 * x + 1] = Widen5(v >> 5 & 31);
            bgr[3 * x + 2] = Widen5(v >> 10 & 31);
        }
    }
}

template <int greenBits>
void Rgb16RowFromBgr(const std::uint8_t* bgr, std::uint8_t* dst, std::size_t count) {
    for (std::size_t x = 0; x < count; ++x) {
        const unsigned b = bgr[3 * x] >> 3;
        // Keeps each channel's top bits. Widening on read maps 255 back to 255 and 0 to 0, but
        // blue 100 becomes 12 and reads back as 99. In 5-5-5, bit 15 stays 0.
        const unsigned g = bgr[3 * x + 1] >> (8 - greenBits);
        const unsigned r = bgr[3 * x + 2] >> 3;
        const unsigned v = b | g << 5 | r << (5 + greenBits);
        dst[2 * x] = static_cast<std::uint8_t>(v);
        dst[2 * x + 1] = static_cast<std::uint8_t>(v >> 8);
    }
}

}  // namespace

// Accepts only the depths 1, 4, 8, 15, 16, 24 and 32; for any other depth it leaves `format`
// untouched and returns false.
bool FormatForDepth(int depth, PixelFormat& format) {
    switch (depth) {
        case 1:
            format = PixelFormat::Mono1;
            return true;
        case 4:
            format = PixelFormat::Indexed4;
            return true;
        case 8:
            format = PixelFormat::Indexed8;
            return true;
        case 15:
            format = PixelFormat::Rgb555;
            return true;
        case 16:
            format = PixelFormat::Rgb565;
            return true;
        case 24:
            format = PixelFormat::Bgr24;
            return true;
        case 32:
            format = PixelFormat::Bgrx32;
            return true;
        default:
            return false;
    }
}

int DepthOf(PixelFormat format) {
    switch (format) {
        case PixelFormat::Mono1:
            return 1;
        case PixelFormat::Indexed4:
            return 4;
        case PixelFormat::Indexed8:
            return 8;
        case PixelFormat::Rgb555:
            return 15;
        case PixelFormat::Rgb565:
            return 16;
        case PixelFormat::Bgr24:
            return 24;
        case PixelFormat::Bgrx32:
            return 32;
    }
    return 32;
}

int StorageBitsOf(PixelFormat format) {
    // A 5-5-5 pixel reports depth 15 but occupies 16 bits.
    return format == PixelFormat::Rgb555 ? 16 : DepthOf(format);
}

std::size_t PaddedStride(PixelFormat format, std::size_t width) {
    // Pads each row to a multiple of 4 bytes. Width 3 at 24 bits is 72 bits, giving (72 + 31) / 32
    // × 4 = 12 bytes.
    return (width * static_cast<std::size_t>(StorageBitsOf(format)) + 31) / 32 * 4;
}

void RowToBgr(PixelFormat format, const std::uint8_t* src, std::size_t first, std::size_t count,
              std::uint8_t* bgr) {
    switch (format) {
        case PixelFormat::Mono1:
            IndexedRowToBgr<1>(src, first, count, bgr);
            break;
        case PixelFormat::Indexed4:
            IndexedRowToBgr<4>(src, first, count, bgr);
            break;
        case PixelFormat::Indexed8:
            IndexedRowToBgr<8>(src, first, count, bgr);
            break;
        case PixelFormat::Rgb555:
            Rgb16RowToBgr<5>(src + 2 * first, count, bgr);
            break;
        case PixelFormat::Rgb565:
            Rgb16RowToBgr<6>(src + 2 * first, count, bgr);
            break;
        case PixelFormat::Bgr24:
            std::memcpy(bgr, src + 3 * first, count * 3);
            break;
        case PixelFormat::Bgrx32:
            src += 4 * first;
            for (std::size_t x = 0; x < count; ++x) {
                bgr[3 * x] = src[4 * x];
                bgr[3 * x + 1] = src[4 * x + 1];
                bgr[3 * x + 2] = src[4 * x + 2];
            }
            break;
    }
}

void RowFromBgr(PixelFormat format, const std::uint8_t* bgr, std::uint8_t* dst, std::size_t first,
                std::size_t count) {
    switch (format) {
        case PixelFormat::Mono1:
            IndexedRowFromBgr<1, NearestIndex1>(bgr, dst, first, count);
            break;
        case PixelFormat::Indexed4:
            IndexedRowFromBgr<4, NearestIndex4>(bgr, dst, first, count);
            break;
        case PixelFormat::Indexed8:
            IndexedRowFromBgr<8, NearestIndex8>(bgr, dst, first, count);
            break;
        case PixelFormat::Rgb555:
            Rgb16RowFromBgr<5>(bgr, dst + 2 * first, count);
            break;
        case PixelFormat::Rgb565:
            Rgb16RowFromBgr<6>(bgr, dst + 2 * first, count);
            break;
        case PixelFormat::Bgr24:
            std::memcpy(dst + 3 * first, bgr, count * 3);
            break;
        case PixelFormat::Bgrx32:
            dst += 4 * first;
            for (std::size_t x = 0; x < count; ++x) {
                dst[4 * x] = bgr[3 * x];
                dst[4 * x + 1] = bgr[3 * x + 1];
                dst[4 * x + 2] = bgr[3 * x + 2];
                dst[4 * x + 3] = 0;
            }
            break;
    }
}

}  // namespace zelkar::gdi
