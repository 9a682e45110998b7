// Bitmaps of the drawing layer for tests: the canvas as the thumbnail job makes it, the header of
// an uncompressed device-independent bitmap, the decoding of one pixel of its rows, and the
// pixels of a bitmap read as 24-bit blue-green-red rows, top row first, without padding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/gdi/CBitmap.h"
#include "platform/gdi/gdi.h"

namespace zelkar::test {

struct Bgr {
    std::uint8_t b;
    std::uint8_t g;
    std::uint8_t r;
    bool operator==(const Bgr&) const = default;
};

// Bytes per row of `width` pixels of `bitCount` bits, padded to a multiple of 4.
inline std::size_t DibStride(int bitCount, int width) {
    return (static_cast<std::size_t>(bitCount) * static_cast<std::size_t>(width) + 31) / 32 * 4;
}

// The header of an uncompressed bitmap of one plane, with no colour entry set. A negative
// height stores the rows top-down.
inline BITMAPINFO DibHeader(int width, int height, int bitCount, DWORD compression = BI_RGB) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = static_cast<WORD>(bitCount);
    info.bmiHeader.biCompression = compression;
    return info;
}

// Pixel x of a row of `bitCount` bits, decoded as a reader of the format would: through the
// colour table (entries of blue, green, red, reserved) for 8 bits and fewer, as 5-5-5 for 16.
inline Bgr DecodeDibPixel(int bitCount, const std::uint8_t* row, int x,
                          const std::uint8_t* colourTable) {
    switch (bitCount) {
        case 1:
        case 4:
        case 8: {
            const int perByte = 8 / bitCount;
            const int shift = 8 - bitCount * (1 + x % perByte);
            const int index = (row[x / perByte] >> shift) & ((1 << bitCount) - 1);
            const std::uint8_t* entry = colourTable + 4 * static_cast<std::size_t>(index);
            return Bgr{entry[0], entry[1], entry[2]};
        }
        case 16: {
            const int v = row[2 * x] | row[2 * x + 1] << 8;
            auto widen = [](int c) { return static_cast<std::uint8_t>(c << 3 | c >> 2); };
            return Bgr{widen(v & 31), widen(v >> 5 & 31), widen(v >> 10 & 31)};
        }
        default: {
            const std::uint8_t* p = row + static_cast<std::size_t>(x) * (bitCount / 8);
            return Bgr{p[0], p[1], p[2]};
        }
    }
}

class BitmapPixels {
public:
    // Reads `bitmap`, which must not be selected into a context, through GetDIBits; Ok() says
    // whether that worked.
    explicit BitmapPixels(HBITMAP bitmap) {
        BITMAP record{};
        GetObjectA(bitmap, sizeof(record), &record);
        m_width = record.bmWidth;
        m_height = record.bmHeight;
        BITMAPINFO info = DibHeader(m_width, -m_height, 24);
        const std::size_t stride = DibStride(24, m_width);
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

// A bitmap compatible with the screen (of the display's depth, and black), as the thumbnail job
// makes its canvas.
inline HBITMAP ScreenBitmap(int width, int height) {
    HDC screen = GetDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    ReleaseDC(nullptr, screen);
    return bitmap;
}

// A canvas as the thumbnail job makes it: a bitmap compatible with the screen (so of the
// display's depth, and black) selected into a memory context made from the screen context.
class TestCanvas {
public:
    explicit TestCanvas(int width = 100, int height = 100) {
        HDC screen = GetDC(nullptr);
        m_dc = CreateCompatibleDC(screen);
        m_bitmap.Attach(CreateCompatibleBitmap(screen, width, height));
        ReleaseDC(nullptr, screen);
        Select();
    }
    // The bitmap goes with m_bitmap, once it is out of the context.
    ~TestCanvas() {
        Deselect();
        DeleteDC(m_dc);
    }
    TestCanvas(const TestCanvas&) = delete;
    TestCanvas& operator=(const TestCanvas&) = delete;

    HDC Dc() const { return m_dc; }
    CBitmap& Bitmap() { return m_bitmap; }

    // Fills the rectangle with one colour, through the context's opaque fill.
    void Fill(int left, int top, int right, int bottom, Bgr colour) {
        const RECT rect{left, top, right, bottom};
        SetBkColor(m_dc, RGB(colour.r, colour.g, colour.b));
        ExtTextOutA(m_dc, 0, 0, ETO_OPAQUE, &rect, nullptr, 0, nullptr);
    }

    // Puts the bitmap into the context, where it starts; the snapshot and BitmapPixels need it
    // taken out again.
    void Select() {
        if (m_replaced == nullptr) {
            m_replaced = SelectObject(m_dc, m_bitmap.GetSafeHandle());
        }
    }
    void Deselect() {
        if (m_replaced != nullptr) {
            SelectObject(m_dc, m_replaced);
            m_replaced = nullptr;
        }
    }

    // Takes the bitmap out of the context and reads it.
    BitmapPixels Read() {
        Deselect();
        return BitmapPixels(m_bitmap);
    }

private:
    HDC m_dc = nullptr;
    HGDIOBJ m_replaced = nullptr;
    CBitmap m_bitmap;
};

}  // namespace zelkar::test
