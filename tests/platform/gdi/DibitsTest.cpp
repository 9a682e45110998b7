// GetDIBits: the rows of a bitmap of every display depth converted to every bit count of a
// device-independent bitmap, their order, and the colour table.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/kernel/last_error.h"
#include "tests/support/CanvasPixels.h"
#include "tests/support/TempDir.h"

namespace {

using zelkar::test::Bgr;
using zelkar::test::DecodeDibPixel;
using zelkar::test::DibHeader;
using zelkar::test::DibStride;
using zelkar::test::ScopedEnv;

// The result of one GetDIBits call: the header buffer it fills, the rows it writes and the line
// count it returns.
struct Dib {
    // Room for the information header and a full 256-entry colour table.
    std::vector<std::uint8_t> header;  // information header and colour table
    std::vector<std::uint8_t> bits;
    int lines = 0;

    BITMAPINFO* Info() { return reinterpret_cast<BITMAPINFO*>(header.data()); }
    // The colour table starts right after the BITMAPINFOHEADER.
    const std::uint8_t* ColourTable() const { return header.data() + sizeof(BITMAPINFOHEADER); }
    RGBQUAD Colour(std::size_t i) const {
        RGBQUAD entry{};
        // Each RGBQUAD entry is 4 bytes; memcpy reads it at any offset in the byte buffer.
        std::memcpy(&entry, ColourTable() + 4 * i, 4);
        return entry;
    }
};

Dib ReadBits(HBITMAP bitmap, int bitCount, int width, int height) {
    Dib dib;
    // Prefilled with 0xEE so that table entries GetDIBits never writes can be told apart (checked
    // at 584).
    dib.header.assign(sizeof(BITMAPINFOHEADER) + 256 * 4, 0xEE);
    const BITMAPINFO info = DibHeader(width, height, bitCount);
    std::memcpy(dib.header.data(), &info.bmiHeader, sizeof(info.bmiHeader));
    // The rows are also prefilled with 0xEE, so padding left unwritten would fail the zero check
    // at 576.
    dib.bits.assign(DibStride(bitCount, width) * static_cast<std::size_t>(std::abs(height)), 0xEE);
    // GetDIBits takes a context; this one is the desktop window's, and it is released with that
    // same window.
    HDC desktop = GetWindowDC(GetDesktopWindow());
    dib.lines = GetDIBits(desktop, bitmap, 0, static_cast<UINT>(std::abs(height)), dib.bits.data(),
                          dib.Info(), DIB_RGB_COLORS);
    ReleaseDC(GetDesktopWindow(), desktop);
    return dib;
}

// Decodes pixel x of a row of the DIB as a reader of the format would.
Bgr Decode(const Dib& dib, int bitCount, const std::uint8_t* row, int x) {
    // A 16-bit DIB pixel is 5-5-5 in little-endian order, so bit 7 of its high byte, the second
    // byte, must be 0.
    if (bitCount == 16) {
        EXPECT_EQ(row[2 * x + 1] & 0x80, 0) << "5-5-5 leaves the top bit clear";
    }
    return DecodeDibPixel(bitCount, row, x, dib.ColourTable());
}

// A 3 x 2 screen bitmap of the given depth: white top row, black bottom row, except that the
// top row's middle pixel is pure red.
HBITMAP MakeTwoRowBitmap() {
    // The bitmap takes the depth of the setting in force at GetDC; releasing the screen context
    // right after does not change it.
    HDC screen = GetDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 3, 2);
    ReleaseDC(nullptr, screen);
    HDC memory = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(memory, bitmap);
    const RECT top{0, 0, 3, 1};
    SetBkColor(memory, RGB(255, 255, 255));
    ExtTextOutA(memory, 0, 0, ETO_OPAQUE, &top, nullptr, 0, nullptr);
    const RECT red{1, 0, 2, 1};
    SetBkColor(memory, RGB(255, 0, 0));
    // A second fill over the middle pixel of the top row turns it red after the white fill.
    ExtTextOutA(memory, 0, 0, ETO_OPAQUE, &red, nullptr, 0, nullptr);
    // Deselected so that GetDIBits may read the bitmap.
    SelectObject(memory, old);
    DeleteDC(memory);
    return bitmap;
}

class DibitsTest : public testing::TestWithParam<int> {};

TEST_P(DibitsTest, ConvertsToEveryBitCountBottomUpOrTopDown) {
    const int depth = GetParam();
    ScopedEnv setting("ZELKAR_DISPLAY_DEPTH", std::to_string(depth));
    HBITMAP bitmap = MakeTwoRowBitmap();
    // Red is one of the colours of every palette but the black-and-white one.
    const Bgr white{255, 255, 255};
    const Bgr black{0, 0, 0};
    // At depth 1 the red pixel is stored black, so every read of it gives black.
    const Bgr red = depth == 1 ? black : Bgr{0, 0, 255};
    for (int bitCount : {1, 4, 8, 16, 24, 32}) {
        // A 1-bit DIB also reads red as black, whatever the source depth.
        const Bgr redRead = bitCount == 1 ? black : red;
        for (int height : {2, -2}) {
            SCOPED_TRACE("depth " + std::to_string(depth) + ", " + std::to_string(bitCount) +
                         " bits, biHeight " + std::to_string(height));
            Dib dib = ReadBits(bitmap, bitCount, 3, height);
            ASSERT_EQ(dib.lines, 2);
            const std::size_t stride = DibStride(bitCount, 3);
            // With a positive height the rows are bottom-up, so the top row is the second one in
            // memory.
            const std::uint8_t* topRow = dib.bits.data() + (height > 0 ? stride : 0);
            const std::uint8_t* bottomRow = dib.bits.data() + (height > 0 ? 0 : stride);
            EXPECT_EQ(Decode(dib, bitCount, topRow, 0), white);
            EXPECT_EQ(Decode(dib, bitCount, topRow, 1), redRead);
            EXPECT_EQ(Decode(dib, bitCount, topRow, 2), white);
            for (int x = 0; x < 3; ++x) {
                EXPECT_EQ(Decode(dib, bitCount, bottomRow, x), black);
            }
            // Bytes a row of 3 pixels really uses, rounded up. For example, 4 bits gives 12 bits,
            // or 2 bytes, so bytes 2 and 3 of a 4-byte stride are padding and must be 0.
            const std::size_t used = (static_cast<std::size_t>(bitCount) * 3 + 7) / 8;
            for (std::size_t i = used; i < stride; ++i) {
                EXPECT_EQ(topRow[i], 0) << "padding byte " << i;
                EXPECT_EQ(bottomRow[i], 0) << "padding byte " << i;
            }
            // Bit counts up to 8 come with 2^bitCount table entries; 16, 24 and 32 come with none.
            const std::size_t entries = bitCount <= 8 ? std::size_t{1} << bitCount : 0;
            for (std::size_t i = 0; i < entries; ++i) {
                EXPECT_EQ(dib.Colour(i).rgbReserved, 0) << "entry " << i;
            }
            // The entry just past the table must still hold the 0xEE fill. An 8-bit table fills
            // all 256 entries, so it has no such entry.
            if (entries < 256) {
                EXPECT_EQ(dib.Colour(entries).rgbBlue, 0xEE) << "no entry beyond the table";
            }
        }
    }
    DeleteObject(bitmap);
}

// Each depth becomes its own test, named Depth1, Depth4 and so on.
INSTANTIATE_TEST_SUITE_P(Layer, DibitsTest, testing::Values(1, 4, 8, 15, 16, 24, 32),
                         [](const testing::TestParamInfo<int>& info) {
                             return "Depth" + std::to_string(info.param);
                         });

TEST(DibitsColourTest, KeepsWhatEachFormatCanHold) {
    struct Case {
        int depth;
        int bitCount;
        COLORREF colour;
        Bgr expected;
    };
    // 10, 200, 30: 5-bit channels keep the top five bits; the 8-bit palette has levels
    // 0, 36, 73, ..., 182, 219, 255 for red and green and 0, 85, 170, 255 for blue: 200 -> 182.
    const Case cases[] = {
        {32, 32, RGB(10, 200, 30), Bgr{30, 200, 10}},
        {32, 24, RGB(10, 200, 30), Bgr{30, 200, 10}},
        {24, 32, RGB(10, 200, 30), Bgr{30, 200, 10}},
        {32, 16, RGB(10, 200, 30), Bgr{24, 206, 8}},
        {16, 16, RGB(10, 200, 30), Bgr{24, 206, 8}},
        {15, 24, RGB(10, 200, 30), Bgr{24, 206, 8}},
        {8, 8, RGB(10, 200, 30), Bgr{0, 182, 0}},
        {32, 8, RGB(10, 200, 30), Bgr{0, 182, 0}},
        {32, 4, RGB(10, 200, 30), Bgr{0, 255, 0}},
        {32, 1, RGB(200, 200, 200), Bgr{255, 255, 255}},
        {32, 1, RGB(100, 100, 100), Bgr{0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("depth " + std::to_string(c.depth) + ", " + std::to_string(c.bitCount));
        // Each case sets its own depth, then fills a 1 x 1 bitmap with the case's colour and reads
        // it back at the case's bit count.
        ScopedEnv setting("ZELKAR_DISPLAY_DEPTH", std::to_string(c.depth));
        HDC screen = GetDC(nullptr);
        HBITMAP bitmap = CreateCompatibleBitmap(screen, 1, 1);
        ReleaseDC(nullptr, screen);
        HDC memory = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(memory, bitmap);
        SetBkColor(memory, c.colour);
        const RECT all{0, 0, 1, 1};
        ExtTextOutA(memory, 0, 0, ETO_OPAQUE, &all, nullptr, 0, nullptr);
        SelectObject(memory, old);
        DeleteDC(memory);
        Dib dib = ReadBits(bitmap, c.bitCount, 1, 1);
        ASSERT_EQ(dib.lines, 1);
        EXPECT_EQ(Decode(dib, c.bitCount, dib.bits.data(), 0), c.expected);
        DeleteObject(bitmap);
    }
}

TEST(DibitsRefusalTest, RefusesHeadersThatDoNotFitTheBitmap) {
    HDC screen = GetDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 4, 4);
    // 64 bytes, enough for 4 rows of 4 pixels at 32 bits.
    std::vector<std::uint8_t> bits(4 * 4 * 4);
    struct Case {
        const char* what;
        LONG width;
        LONG height;
        WORD bitCount;
        UINT start;
    };
    const Case cases[] = {{"other width", 5, 4, 32, 0},
                          {"other height", 4, 3, 32, 0},
                          {"2 bits", 4, 4, 2, 0},
                          {"start past the last line", 4, 4, 32, 4}};
    for (const Case& c : cases) {
        BITMAPINFO info = DibHeader(c.width, c.height, c.bitCount);
        // Cleared so that the check at 658 sees only this call's error.
        SetLastError(0);
        EXPECT_EQ(GetDIBits(screen, bitmap, c.start, 4, bits.data(), &info, DIB_RGB_COLORS), 0)
            << c.what;
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER) << c.what;
    }
    DeleteObject(bitmap);
    ReleaseDC(nullptr, screen);
}

}  // namespace
