// Reads the pixels of a bitmap of the drawing layer for tests: as 24-bit blue-green-red rows,
// top row first, without padding. The bitmap must not be selected into a context.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gdi/gdi.h"

namespace zelkar::test {

struct Bgr {
    std::uint8_t b;
    std::uint8_t g;
    std::uint8_t r;
    bool operator==(const Bgr&) const = default;
};

class BitmapPixels {
public:
    // Reads `bitmap` through GetDIBits; Ok() says whether that worked.
    explicit BitmapPixels(HBITMAP bitmap) {
        BITMAP record{};
        GetObjectA(bitmap, sizeof(record), &record);
        m_width = record.bmWidth;
        m_height = record.bmHeight;
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = m_width;
        info.bmiHeader.biHeight = -m_height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 24;
        info.bmiHeader.biCompression = BI_RGB;
        const std::size_t stride = (static_cast<std::size_t>(m_width) * 3 + 3) / 4 * 4;
        std::vector<std::uint8_t> rows(stride * static_cast<std::size_t>(m_height));
        HDC screen = GetDC(nullptr);
        m_ok = GetDIBits(screen, bitmap, 0, static_cast<UINT>(m_height), rows.data(), &info,
                         DIB_RGB_COLORS) == m_height;
        ReleaseDC(nullptr, screen);
        for (int y = 0; y < m_height; ++y) {
            for (int x = 0; x < m_width; ++x) {
                const std::uint8_t* p = rows.data() + static_cast<std::size_t>(y) * stride + 3 * x;
                m_pixels.push_back(Bgr{p[0], p[1], p[2]});
            }
        }
    }

    bool Ok() const { return m_ok; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    Bgr At(int x, int y) const { return m_pixels[static_cast<std::size_t>(y * m_width + x)]; }

private:
    int m_width = 0;
    int m_height = 0;
    bool m_ok = false;
    std::vector<Bgr> m_pixels;
};

}  // namespace zelkar::test
