/*
 * Allocates and copies surfaces. Create checks the size, works out the padded stride and takes a
 * zero-filled block that the Surface then owns and frees. Clone creates a surface of the same
 * layout and copies the whole block.
 */
#include "platform/gdi/surface.h"

#include <cstring>

#include "platform/kernel/last_error.h"

namespace zelkar::gdi {

Surface::Surface(PixelFormat format, int width, int height, bool topDown, std::size_t stride,
                 std::uint8_t* pixels)
    : m_format(format),
      m_width(width),
      m_height(height),
      m_topDown(topDown),
      m_stride(stride),
      m_pixels(pixels) {}

std::unique_ptr<Surface> Surface::Create(PixelFormat format, int width, int height, bool topDown) {
    // Bounding each side before multiplying keeps stride * height from overflowing; the byte limit
    // then rejects blocks that are merely too large, reported as out of memory.
    if (width <= 0 || height <= 0 || width > kMaxBitmapSide || height > kMaxBitmapSide) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const std::size_t stride = PaddedStride(format, static_cast<std::size_t>(width));
    const std::size_t bytes = stride * static_cast<std::size_t>(height);
    // calloc hands out fresh pages that are zero already, so a large black bitmap costs no
    // clearing pass.
    auto* pixels =
        bytes <= kMaxBitmapBytes ? static_cast<std::uint8_t*>(std::calloc(bytes, 1)) : nullptr;
    if (pixels == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // The constructor is private, so make_unique cannot reach it.
    return std::unique_ptr<Surface>(new Surface(format, width, height, topDown, stride, pixels));
}

std::unique_ptr<Surface> Surface::Clone() const {
    auto copy = Create(m_format, m_width, m_height, m_topDown);
    if (copy) {
        // The same format, width and row order give the same stride, so one memcpy copies all rows
        // and their padding.
        std::memcpy(copy->Bits(), Bits(), SizeBytes());
    }
    return copy;
}

}  // namespace zelkar::gdi
