// The pixels of one bitmap: rows of a pixel format, each padded to a multiple of 4 bytes, kept in
// one zero-filled block (so a new bitmap is black: index 0 or all channels 0).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "platform/gdi/pixel_format.h"

namespace zelkar::gdi {

// The largest width or height of a bitmap. It keeps every sum of the box filter well inside 64
// bits (255 x width x height < 2^40).
constexpr int kMaxBitmapSide = 65535;
// The largest pixel block of one bitmap.
constexpr std::size_t kMaxBitmapBytes = std::size_t{1} << 30;

class Surface {
public:
    // Allocates a black surface; nullptr when the size is out of range or memory runs out (the
    // last error says which).
    static std::unique_ptr<Surface> Create(PixelFormat format, int width, int height, bool topDown);

    PixelFormat Format() const { return m_format; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    std::size_t Stride() const { return m_stride; }
    bool TopDown() const { return m_topDown; }
    std::size_t SizeBytes() const { return m_stride * static_cast<std::size_t>(m_height); }

    // The block as it lies in memory (bottom row first unless top-down).
    std::uint8_t* Bits() { return m_pixels.get(); }
    const std::uint8_t* Bits() const { return m_pixels.get(); }

    // Row y counted from the top of the picture.
    std::uint8_t* Row(int y) { return Bits() + RowOffset(y); }
    const std::uint8_t* Row(int y) const { return Bits() + RowOffset(y); }

    // A copy with the same layout and pixels; nullptr when memory runs out.
    std::unique_ptr<Surface> Clone() const;

private:
    struct FreeBlock {
        void operator()(std::uint8_t* p) const { std::free(p); }
    };

    Surface(PixelFormat format, int width, int height, bool topDown, std::size_t stride,
            std::uint8_t* pixels);

    std::size_t RowOffset(int y) const {
        const int memoryRow = m_topDown ? y : m_height - 1 - y;
        return static_cast<std::size_t>(memoryRow) * m_stride;
    }

    PixelFormat m_format;
    int m_width;
    int m_height;
    bool m_topDown;
    std::size_t m_stride;
    std::unique_ptr<std::uint8_t, FreeBlock> m_pixels;
};

}  // namespace zelkar::gdi
