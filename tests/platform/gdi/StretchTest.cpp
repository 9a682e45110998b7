// StretchBlt through the layer: the exact box filter of halftone mode, the nearest pixel of the
// other modes, and clipping to the destination bitmap, on grey pictures small enough to check by
// hand.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/kernel/last_error.h"
#include "tests/support/CanvasPixels.h"

namespace {

// Built by a constructor rather than as an aggregate: nested as an aggregate in the StretchCase
// table, GCC 12 at -O3 reports its vector as maybe used uninitialized in the table's cleanup
// path, a false positive.
struct GreyPicture {
    GreyPicture(int pictureWidth, int pictureHeight, std::vector<int> greys)
        : width(pictureWidth), height(pictureHeight), values(std::move(greys)) {}

    int width;
    int height;
    std::vector<int> values;  // rows top to bottom
};

// A memory context holding a 24-bit top-down DIB section.
class DibCanvas {
public:
    DibCanvas(int width, int height) {
        const BITMAPINFO info = zelkar::test::DibHeader(width, -height, 24);
        m_dc = CreateCompatibleDC(nullptr);
        m_bitmap = CreateDIBSection(m_dc, &info, DIB_RGB_COLORS, &m_bits, nullptr, 0);
        m_old = SelectObject(m_dc, m_bitmap);
        m_stride = zelkar::test::DibStride(24, width);
    }
    ~DibCanvas() {
        SelectObject(m_dc, m_old);
        DeleteObject(m_bitmap);
        DeleteDC(m_dc);
    }

    HDC Dc() const { return m_dc; }
    std::uint8_t* Pixel(int x, int y) {
        return static_cast<std::uint8_t*>(m_bits) + static_cast<std::size_t>(y) * m_stride + 3 * x;
    }

private:
    HDC m_dc = nullptr;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_old = nullptr;
    void* m_bits = nullptr;
    std::size_t m_stride = 0;
};

void Paint(DibCanvas& canvas, const GreyPicture& picture) {
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const auto v = static_cast<std::uint8_t>(picture.values[y * picture.width + x]);
            std::uint8_t* p = canvas.Pixel(x, y);
            p[0] = p[1] = p[2] = v;
        }
    }
}

std::vector<int> Greys(DibCanvas& canvas, int width, int height) {
    std::vector<int> values;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* p = canvas.Pixel(x, y);
            EXPECT_TRUE(p[0] == p[1] && p[1] == p[2]) << "pixel " << x << "," << y;
            values.push_back(p[0]);
        }
    }
    return values;
}

struct StretchCase {
    std::string name;
    GreyPicture source;
    int mode;
    RECT dest;  // left, top, width, height in a destination of canvasWidth x canvasHeight
    int canvasWidth;
    int canvasHeight;
    std::vector<int> expected;  // the whole destination; it starts at 7 everywhere
};

void PrintTo(const StretchCase& c, std::ostream* os) {
    *os << c.name;
}

class StretchTest : public testing::TestWithParam<StretchCase> {};

TEST_P(StretchTest, GivesTheExpectedPixels) {
    const StretchCase& c = GetParam();
    DibCanvas source(c.source.width, c.source.height);
    Paint(source, c.source);
    DibCanvas dest(c.canvasWidth, c.canvasHeight);
    Paint(dest, GreyPicture{c.canvasWidth, c.canvasHeight,
                            std::vector<int>(static_cast<std::size_t>(c.canvasWidth) *
                                                 static_cast<std::size_t>(c.canvasHeight),
                                             7)});
    ASSERT_NE(SetStretchBltMode(dest.Dc(), c.mode), 0);
    ASSERT_TRUE(StretchBlt(dest.Dc(), c.dest.left, c.dest.top, c.dest.right, c.dest.bottom,
                           source.Dc(), 0, 0, c.source.width, c.source.height, SRCCOPY));
    EXPECT_EQ(Greys(dest, c.canvasWidth, c.canvasHeight), c.expected);
}

// Box-filter values by hand: destination pixel d of an axis scaled from S to D covers the source
// interval [d*S/D, (d+1)*S/D); its value is the overlap-weighted mean, rounded to nearest.
INSTANTIATE_TEST_SUITE_P(
    Layer, StretchTest,
    testing::Values(
        // (0 + 255) / 2 = 127.5 rounds up.
        StretchCase{"HalvesTwoPixels", {2, 1, {0, 255}}, HALFTONE, {0, 0, 1, 1}, 1, 1, {128}},
        // Thirds: (2*0 + 90) / 3 = 30 and (90 + 2*180) / 3 = 150.
        StretchCase{"ThreeToTwo", {3, 1, {0, 90, 180}}, HALFTONE, {0, 0, 2, 1}, 2, 1, {30, 150}},
        // Enlarging 2 -> 3: the middle pixel straddles both sources half and half.
        StretchCase{"TwoToThree", {2, 1, {0, 255}}, HALFTONE, {0, 0, 3, 1}, 3, 1, {0, 128, 255}},
        StretchCase{
            "OneToThree", {1, 1, {77}}, HALFTONE, {0, 0, 3, 2}, 3, 2, {77, 77, 77, 77, 77, 77}},
        // Both axes: (10 + 20 + 30 + 41) / 4 = 25.25.
        StretchCase{"SquareMean", {2, 2, {10, 20, 30, 41}}, HALFTONE, {0, 0, 1, 1}, 1, 1, {25}},
        // A lone centre pixel of 90 in 3 x 3 -> 2 x 2 has weight 1 x 1 of 9 in every corner.
        StretchCase{"CentreSharedByFour",
                    {3, 3, {0, 0, 0, 0, 90, 0, 0, 0, 0}},
                    HALFTONE,
                    {0, 0, 2, 2},
                    2,
                    2,
                    {10, 10, 10, 10}},
        // 4 x 1 -> 3 x 1: weights (3,1), (2,2), (1,3) of 4.
        StretchCase{
            "FourToThree", {4, 1, {0, 40, 80, 120}}, HALFTONE, {0, 0, 3, 1}, 3, 1, {10, 60, 110}},
        StretchCase{"SameSizeIsACopy",
                    {3, 2, {1, 2, 3, 250, 251, 252}},
                    HALFTONE,
                    {0, 0, 3, 2},
                    3,
                    2,
                    {1, 2, 3, 250, 251, 252}},
        // The centre of destination pixel d lies over source pixel (2d + 1) * S / (2D).
        StretchCase{"NearestPicksCentres",
                    {4, 1, {10, 20, 30, 40}},
                    COLORONCOLOR,
                    {0, 0, 2, 1},
                    2,
                    1,
                    {20, 40}},
        StretchCase{"NearestEnlarges",
                    {2, 1, {10, 20}},
                    BLACKONWHITE,
                    {0, 0, 4, 1},
                    4,
                    1,
                    {10, 10, 20, 20}},
        // Clipping keeps the mapping of the whole rectangle: only its visible part is written.
        StretchCase{"ClipsTopLeft",
                    {2, 2, {10, 20, 30, 40}},
                    HALFTONE,
                    {-1, -1, 2, 2},
                    2,
                    2,
                    {40, 7, 7, 7}},
        StretchCase{"ClipsBottomRight",
                    {2, 2, {10, 20, 30, 40}},
                    HALFTONE,
                    {1, 1, 2, 2},
                    2,
                    2,
                    {7, 7, 7, 10}},
        StretchCase{"ZeroHeightDrawsNothing",
                    {2, 2, {1, 2, 3, 4}},
                    HALFTONE,
                    {0, 1, 2, 0},
                    2,
                    2,
                    {7, 7, 7, 7}}),
    [](const testing::TestParamInfo<StretchCase>& info) { return info.param.name; });

// The tallest bitmap the layer makes, shrunk to one pixel: the sums reach their largest and
// must still be exact. 32768 rows of 255 among 65535: 127.5019... rounds to 128.
TEST(StretchBltTest, AveragesTheTallestColumnExactly) {
    constexpr int kRows = 65535;
    GreyPicture column{1, kRows, std::vector<int>(kRows)};
    for (int y = 0; y < kRows; y += 2) {
        column.values[static_cast<std::size_t>(y)] = 255;
    }
    DibCanvas source(1, kRows);
    Paint(source, column);
    DibCanvas dest(1, 1);
    SetStretchBltMode(dest.Dc(), HALFTONE);
    ASSERT_TRUE(StretchBlt(dest.Dc(), 0, 0, 1, 1, source.Dc(), 0, 0, 1, kRows, SRCCOPY));
    EXPECT_EQ(Greys(dest, 1, 1), std::vector<int>{128});
    // All rows white but the last: 65534 x 255 / 65535 = 254.996... rounds to 255.
    std::fill(column.values.begin(), column.values.end(), 255);
    column.values.back() = 0;
    Paint(source, column);
    ASSERT_TRUE(StretchBlt(dest.Dc(), 0, 0, 1, 1, source.Dc(), 0, 0, 1, kRows, SRCCOPY));
    EXPECT_EQ(Greys(dest, 1, 1), std::vector<int>{255});
}

TEST(StretchBltTest, KeepsChannelsApart) {
    DibCanvas source(2, 1);
    const std::uint8_t pixels[2][3] = {{0, 100, 200}, {50, 101, 255}};
    for (int x = 0; x < 2; ++x) {
        std::copy(pixels[x], pixels[x] + 3, source.Pixel(x, 0));
    }
    DibCanvas dest(1, 1);
    SetStretchBltMode(dest.Dc(), HALFTONE);
    ASSERT_TRUE(StretchBlt(dest.Dc(), 0, 0, 1, 1, source.Dc(), 0, 0, 2, 1, SRCCOPY));
    EXPECT_EQ(dest.Pixel(0, 0)[0], 25);   // (0 + 50) / 2
    EXPECT_EQ(dest.Pixel(0, 0)[1], 101);  // 100.5 rounds up
    EXPECT_EQ(dest.Pixel(0, 0)[2], 228);  // 227.5 rounds up
}

// Source and destination in one bitmap, overlapping: every row is read as it was before the
// copy, so a column moved down by one pixel does not smear its first value down the column.
TEST(StretchBltTest, CopiesWithinOneBitmapFromItsPixelsBeforeTheCopy) {
    for (const int mode : {COLORONCOLOR, HALFTONE}) {
        SCOPED_TRACE(mode);
        DibCanvas canvas(1, 4);
        Paint(canvas, GreyPicture{1, 4, {10, 20, 30, 40}});
        SetStretchBltMode(canvas.Dc(), mode);
        ASSERT_TRUE(StretchBlt(canvas.Dc(), 0, 1, 1, 3, canvas.Dc(), 0, 0, 1, 3, SRCCOPY));
        EXPECT_EQ(Greys(canvas, 1, 4), (std::vector<int>{10, 10, 20, 30}));
    }
}

TEST(StretchBltTest, RefusesWhatItCannotDo) {
    DibCanvas source(4, 4);
    DibCanvas dest(4, 4);
    struct Refused {
        const char* what;
        int xSrc, ySrc, wSrc, hSrc, wDest;
        DWORD rop;
    };
    const Refused cases[] = {
        {"source beyond the right edge", 1, 0, 4, 4, 4, SRCCOPY},
        {"source above the top", 0, -1, 4, 4, 4, SRCCOPY},
        {"mirrored destination", 0, 0, 4, 4, -4, SRCCOPY},
        {"another raster operation", 0, 0, 4, 4, 4, 0x00EE0086},
    };
    for (const Refused& c : cases) {
        SetLastError(0);
        EXPECT_FALSE(StretchBlt(dest.Dc(), 0, 0, c.wDest, 4, source.Dc(), c.xSrc, c.ySrc, c.wSrc,
                                c.hSrc, c.rop))
            << c.what;
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER) << c.what;
    }
}

}  // namespace
