// A bitmap's own bits out and in (GetBitmapBits, SetBitmapBits): rows as GetObjectA reports
// them, top row first, in every display depth; what a capture worker's canvas travels as.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "tests/support/CanvasPixels.h"
#include "tests/support/TempDir.h"

namespace {

using zelkar::test::ScopedEnv;
using zelkar::test::ScreenBitmap;

TEST(BitmapBitsTest, BitsGoInAndComeBackInEveryDepth) {
    // Each depth string goes to ZELKAR_DISPLAY_DEPTH for one iteration only, before ScreenBitmap
    // makes the bitmap.
    for (const char* depth : {"1", "4", "8", "15", "16", "24", "32"}) {
        SCOPED_TRACE(depth);
        ScopedEnv setting("ZELKAR_DISPLAY_DEPTH", depth);
        // An odd width, so that rows padded to 2 bytes differ from rows padded to 4.
        HBITMAP bitmap = ScreenBitmap(3, 5);
        BITMAP info{};
        ASSERT_NE(GetObjectA(bitmap, sizeof(info), &info), 0);
        // Row length in bytes, as GetObjectA reports it, times the row count: the bitmap's whole
        // set of bits.
        const auto size = static_cast<std::size_t>(info.bmWidthBytes * info.bmHeight);
        std::vector<std::uint8_t> pattern(size);
        for (std::size_t i = 0; i < size; ++i) {
            // A byte pattern that differs between neighbours: i = 0 gives 11, i = 1 gives 48, i =
            // 7 gives 270 - 256 = 14.
            pattern[i] = static_cast<std::uint8_t>(i * 37 + 11);
        }
        EXPECT_EQ(SetBitmapBits(bitmap, static_cast<DWORD>(size), pattern.data()),
                  static_cast<LONG>(size));
        // Eight spare bytes preset to 0xEE show any write past the `size` bytes asked for.
        std::vector<std::uint8_t> back(size + 8, 0xEE);
        EXPECT_EQ(GetBitmapBits(bitmap, static_cast<LONG>(size), back.data()),
                  static_cast<LONG>(size));
        EXPECT_EQ(std::vector<std::uint8_t>(back.begin(), back.begin() + static_cast<long>(size)),
                  pattern);
        EXPECT_EQ(back[size], 0xEE) << "written past the bytes asked for";
        DeleteObject(bitmap);
    }
}

TEST(BitmapBitsTest, TheTopRowComesFirstAndAShortBufferTakesWhatFits) {
    ScopedEnv setting("ZELKAR_DISPLAY_DEPTH", "32");
    HBITMAP bitmap = ScreenBitmap(2, 3);
    HDC dc = CreateCompatibleDC(nullptr);
    // The bitmap must be selected for ExtTextOutA to fill it, then deselected before its bits are
    // read.
    HGDIOBJ old = SelectObject(dc, bitmap);
    SetBkColor(dc, RGB(10, 20, 30));
    const RECT top{0, 0, 2, 1};
    // With ETO_OPAQUE and no text, only the rectangle is filled with the background colour: here
    // the top row.
    ExtTextOutA(dc, 0, 0, ETO_OPAQUE, &top, nullptr, 0, nullptr);
    SelectObject(dc, old);
    DeleteDC(dc);

    // At 32 bits, 2 pixels make 8 bytes per row, so 12 bytes hold the top row and the first pixel
    // of the second row.
    std::uint8_t bits[12] = {};
    EXPECT_EQ(GetBitmapBits(bitmap, sizeof(bits), bits), 12);
    // RGB(10, 20, 30) is stored per pixel as blue, green, red, then a zero byte.
    const std::uint8_t topRow[] = {30, 20, 10, 0, 30, 20, 10, 0};
    EXPECT_EQ(std::vector<std::uint8_t>(bits, bits + 8),
              std::vector<std::uint8_t>(topRow, topRow + 8));
    EXPECT_EQ(std::vector<std::uint8_t>(bits + 8, bits + 12), std::vector<std::uint8_t>(4, 0));
    std::uint8_t first[5] = {};
    // A 5-byte buffer gets the first 5 bytes of the top row, and the count returned is 5.
    EXPECT_EQ(GetBitmapBits(bitmap, sizeof(first), first), 5);
    EXPECT_EQ(std::vector<std::uint8_t>(first, first + 5),
              std::vector<std::uint8_t>(topRow, topRow + 5));
    // A null bitmap and a zero byte count both return 0.
    EXPECT_EQ(GetBitmapBits(nullptr, sizeof(bits), bits), 0);
    EXPECT_EQ(SetBitmapBits(bitmap, 0, bits), 0);
    DeleteObject(bitmap);
}

}  // namespace
