// The rules of contexts and bitmaps: the display's depth, new bitmaps, selection, deletion and
// releases.
#include <gtest/gtest.h>

#include <string>

#include "platform/gdi/gdi.h"
#include "platform/kernel/last_error.h"
#include "tests/support/CanvasPixels.h"
#include "tests/support/TempDir.h"

namespace {

using zelkar::test::Bgr;
using zelkar::test::BitmapPixels;
using zelkar::test::DibHeader;
using zelkar::test::ScopedEnv;
using zelkar::test::ScreenBitmap;

// Fetches a bitmap's BITMAP record and expects GetObjectA to fill all of it; a failed call leaves
// the record zeroed.
BITMAP Describe(HGDIOBJ bitmap) {
    BITMAP record{};
    EXPECT_EQ(GetObjectA(bitmap, sizeof(record), &record), static_cast<int>(sizeof(record)));
    return record;
}

TEST(DisplayDepthTest, ScreenBitmapsTakeTheDepthSetWhenTheScreenContextIsTaken) {
    struct Case {
        const char* setting;
        int depth;
        int widthBytes;  // rows of a 10-pixel-wide device bitmap, padded to 2 bytes
    };
    // The first seven settings give their own depth. Empty, "12" and "8x" are not taken as a
    // depth, so they fall back to 32.
    const Case cases[] = {{"1", 1, 2},    {"4", 4, 6},    {"8", 8, 10},   {"15", 15, 20},
                          {"16", 16, 20}, {"24", 24, 30}, {"32", 32, 40}, {"", 32, 40},
                          {"12", 32, 40}, {"8x", 32, 40}};
    for (const Case& c : cases) {
        ScopedEnv depth("ZELKAR_DISPLAY_DEPTH", c.setting);
        // The depth is read from the setting when GetDC is called.
        HDC screen = GetDC(nullptr);
        EXPECT_EQ(GetDeviceCaps(screen, BITSPIXEL), c.depth) << c.setting;
        HBITMAP bitmap = CreateCompatibleBitmap(screen, 10, 3);
        const BITMAP record = Describe(bitmap);
        EXPECT_EQ(record.bmBitsPixel, c.depth) << c.setting;
        EXPECT_EQ(record.bmPlanes, 1);
        EXPECT_EQ(record.bmWidth, 10);
        EXPECT_EQ(record.bmHeight, 3);
        EXPECT_EQ(record.bmWidthBytes, c.widthBytes) << c.setting;
        // A device bitmap has no bits pointer; only a DIB section reports one (see 411).
        EXPECT_EQ(record.bmBits, nullptr);
        const BitmapPixels pixels(bitmap);
        ASSERT_TRUE(pixels.Ok()) << c.setting;
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 10; ++x) {
                // Every pixel of a new bitmap starts black.
                EXPECT_EQ(pixels.At(x, y), (Bgr{0, 0, 0})) << "a new bitmap is black";
            }
        }
        EXPECT_TRUE(DeleteObject(bitmap));
        // A screen context that has been taken releases with 1.
        EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
    }
}

TEST(DisplayDepthTest, ScreenContextKeepsTheDepthItWasTakenWith) {
    HDC screen = nullptr;
    {
        ScopedEnv depth("ZELKAR_DISPLAY_DEPTH", "8");
        screen = GetDC(nullptr);
    }
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 4, 4);
    EXPECT_EQ(Describe(bitmap).bmBitsPixel, 8);
    DeleteObject(bitmap);
    ReleaseDC(nullptr, screen);
}

TEST(MemoryContextTest, ModelsTheBitmapItHoldsNotTheScreen) {
    HDC screen = GetDC(nullptr);
    // A new memory context holds a 1 x 1 monochrome stock bitmap, so bitmaps made compatible with
    // it are 1-bit.
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP fromMemory = CreateCompatibleBitmap(memory, 4, 4);
    EXPECT_EQ(Describe(fromMemory).bmBitsPixel, 1) << "a new memory context holds a 1 x 1 mono";
    HBITMAP canvas = CreateCompatibleBitmap(screen, 4, 4);
    // SelectObject returns the bitmap it replaced, here the stock one. Keeping that bitmap is what
    // lets the canvas be freed later.
    HGDIOBJ stock = SelectObject(memory, canvas);
    ASSERT_NE(stock, nullptr);
    const BITMAP stockRecord = Describe(stock);
    EXPECT_EQ(stockRecord.bmWidth, 1);
    EXPECT_EQ(stockRecord.bmBitsPixel, 1);
    HBITMAP fromCanvas = CreateCompatibleBitmap(memory, 4, 4);
    // With the canvas selected, new compatible bitmaps take the canvas's depth, 32 here.
    EXPECT_EQ(Describe(fromCanvas).bmBitsPixel, 32);
    // Putting the stock bitmap back returns the canvas and frees it for deletion.
    EXPECT_EQ(SelectObject(memory, stock), canvas);
    for (HBITMAP bitmap : {fromMemory, canvas, fromCanvas}) {
        EXPECT_TRUE(DeleteObject(bitmap));
    }
    EXPECT_TRUE(DeleteDC(memory));
    ReleaseDC(nullptr, screen);
}

TEST(SelectionTest, ABitmapIsSelectedIntoOneContextAtATime) {
    HBITMAP bitmap = ScreenBitmap(5, 5);
    HDC first = CreateCompatibleDC(nullptr);
    HDC second = CreateCompatibleDC(nullptr);
    HGDIOBJ stockOfFirst = SelectObject(first, bitmap);
    ASSERT_NE(stockOfFirst, nullptr);
    // Refused because the bitmap is already selected into `first`.
    EXPECT_EQ(SelectObject(second, bitmap), nullptr);
    EXPECT_EQ(SelectObject(first, bitmap), bitmap) << "selecting it again where it is is fine";
    // The stock bitmap may be in any number of contexts.
    EXPECT_EQ(SelectObject(first, stockOfFirst), bitmap);
    // Once `first` holds its stock bitmap again, the bitmap is free for `second`.
    EXPECT_NE(SelectObject(second, bitmap), nullptr);
    EXPECT_TRUE(DeleteDC(second)) << "deleting the context lets the bitmap go";
    EXPECT_NE(SelectObject(first, bitmap), nullptr);
    EXPECT_TRUE(DeleteDC(first));
    EXPECT_TRUE(DeleteObject(bitmap));
}

TEST(SelectionTest, ASelectedBitmapCanNeitherBeDeletedNorRead) {
    HBITMAP bitmap = ScreenBitmap(5, 5);
    HDC memory = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(memory, bitmap);
    // A selected bitmap can be neither deleted nor read. The read fails with
    // ERROR_INVALID_PARAMETER, which is why the error is cleared first.
    EXPECT_FALSE(DeleteObject(bitmap));
    SetLastError(0);
    EXPECT_FALSE(BitmapPixels(bitmap).Ok());
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    SelectObject(memory, old);
    EXPECT_TRUE(BitmapPixels(bitmap).Ok());
    EXPECT_TRUE(DeleteObject(bitmap));
    EXPECT_TRUE(DeleteDC(memory));
}

TEST(HandlesTest, GoneObjectsAreNotFound) {
    HBITMAP bitmap = ScreenBitmap(2, 2);
    HDC memory = CreateCompatibleDC(nullptr);
    ASSERT_TRUE(DeleteObject(bitmap));
    ASSERT_TRUE(DeleteDC(memory));
    SetLastError(0);
    // A deleted bitmap is an unknown handle, and the error says so.
    EXPECT_FALSE(DeleteObject(bitmap));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    // Each call on the deleted context fails in its own way: a null object, FALSE, 0 and
    // CLR_INVALID.
    EXPECT_EQ(SelectObject(memory, ScreenBitmap(1, 1)), nullptr);
    EXPECT_FALSE(DeleteDC(memory));
    BITMAP record{};
    EXPECT_EQ(GetObjectA(bitmap, sizeof(record), &record), 0);
    EXPECT_EQ(SetStretchBltMode(memory, HALFTONE), 0);
    EXPECT_EQ(SetBkColor(memory, 0), CLR_INVALID);
}

TEST(HandlesTest, ScreenContextsAreReleasedNotDeleted) {
    HDC screen = GetDC(nullptr);
    // A context from GetDC is not a memory context, so DeleteDC refuses it and no bitmap can be
    // selected into it.
    EXPECT_FALSE(DeleteDC(screen));
    EXPECT_EQ(SelectObject(screen, ScreenBitmap(1, 1)), nullptr) << "no bitmap goes into a screen";
    EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
    // A second release of the same context finds nothing and returns 0.
    EXPECT_EQ(ReleaseDC(nullptr, screen), 0);
    HDC desktop = GetWindowDC(GetDesktopWindow());
    ASSERT_NE(desktop, nullptr);
    EXPECT_EQ(GetDesktopWindow(), GetDesktopWindow());
    // A window context must be released with the window it came from; a null window fails.
    EXPECT_EQ(ReleaseDC(nullptr, desktop), 0) << "released with the window it was taken for";
    EXPECT_EQ(ReleaseDC(GetDesktopWindow(), desktop), 1);
    HDC memory = CreateCompatibleDC(nullptr);
    // A memory context cannot be released, only deleted.
    EXPECT_EQ(ReleaseDC(nullptr, memory), 0);
    EXPECT_TRUE(DeleteDC(memory));
}

TEST(DibSectionTest, RowsArePaddedToFourBytesAndTopDownWhenHeightIsNegative) {
    // 854 pixels x 3 bytes = 2562 bytes, padded up to a multiple of 4, gives 2564. A height of -3
    // makes the rows top-down, and bmHeight reports 3.
    const BITMAPINFO info = DibHeader(854, -3, 24);
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(dib, nullptr);
    const BITMAP record = Describe(dib);
    EXPECT_EQ(record.bmWidthBytes, 2564);
    EXPECT_EQ(record.bmHeight, 3);
    EXPECT_EQ(record.bmBitsPixel, 24);
    // For a DIB section, bmBits is the same memory CreateDIBSection handed back.
    EXPECT_EQ(record.bmBits, bits);
    auto* bytes = static_cast<std::uint8_t*>(bits);
    for (std::size_t i = 0; i < 2564 * 3; ++i) {
        ASSERT_EQ(bytes[i], 0) << "a new section is black";
    }
    // Blue, green, red of the first pixel of the second row in memory: the second row from top.
    bytes[2564] = 1;
    bytes[2564 + 1] = 2;
    bytes[2564 + 2] = 3;
    const BitmapPixels pixels(dib);
    ASSERT_TRUE(pixels.Ok());
    // In a top-down section the second row in memory is row y = 1 from the top.
    EXPECT_EQ(pixels.At(0, 1), (Bgr{1, 2, 3}));
    EXPECT_EQ(pixels.At(0, 0), (Bgr{0, 0, 0}));
    EXPECT_TRUE(DeleteObject(dib));
}

TEST(DibSectionTest, RefusesWhatItCannotHold) {
    struct Case {
        const char* what;
        WORD bitCount;
        LONG width;
        LONG height;
        DWORD compression;
    };
    const Case cases[] = {
        {"8 bits", 8, 4, 4, BI_RGB},        {"compressed", 24, 4, 4, 1},
        {"no width", 24, 0, 4, BI_RGB},     {"no height", 24, 4, 0, BI_RGB},
        {"too wide", 24, 70000, 1, BI_RGB}, {"too large", 32, 65535, 65535, BI_RGB}};
    for (const Case& c : cases) {
        BITMAPINFO info = DibHeader(c.width, c.height, c.bitCount, c.compression);
        // `bits` starts non-null to show that a refusal resets it to null.
        void* bits = &info;
        EXPECT_EQ(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr)
            << c.what;
        EXPECT_EQ(bits, nullptr) << c.what;
        EXPECT_NE(GetLastError(), 0u) << c.what;
    }
}

TEST(FillTest, OpaqueTextOutFillsTheRectangleClippedToTheBitmap) {
    HBITMAP bitmap = ScreenBitmap(4, 3);
    HDC memory = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(memory, bitmap);
    // A new memory context's background is white; SetBkColor returns the old colour.
    EXPECT_EQ(SetBkColor(memory, RGB(10, 20, 30)), RGB(255, 255, 255));
    // Left 2, top -5, right 100, bottom 2 clips to columns 2 and 3 and rows 0 and 1 of the 4 x 3
    // bitmap.
    const RECT rect{2, -5, 100, 2};
    EXPECT_TRUE(ExtTextOutA(memory, 0, 0, ETO_OPAQUE, &rect, nullptr, 0, nullptr));
    SetLastError(0);
    // With text to draw, the call is refused with ERROR_NOT_SUPPORTED; only the plain fill is
    // handled.
    EXPECT_FALSE(ExtTextOutA(memory, 0, 0, ETO_OPAQUE, &rect, "text", 4, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
    SelectObject(memory, old);
    const BitmapPixels pixels(bitmap);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x) {
            // Filled pixels read back as blue 30, green 20, red 10; everything outside the clipped
            // rectangle stays black.
            const Bgr expected = x >= 2 && y < 2 ? Bgr{30, 20, 10} : Bgr{0, 0, 0};
            EXPECT_EQ(pixels.At(x, y), expected) << x << "," << y;
        }
    }
    DeleteObject(bitmap);
    DeleteDC(memory);
}

}  // namespace
