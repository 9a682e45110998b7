// The mapping of HDR and BT.2020 light to an SDR screen, on single pixels of known light.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/common.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include "capture/colour/FFmpegOwners.h"
#include "capture/colour/LightMapping.h"
#include "capture/colour/ToneCurve.h"
#include "tests/support/BmpFile.h"

namespace zelkar::test {
namespace {

std::uint16_t Code(double signal) {
    return static_cast<std::uint16_t>(std::lround(signal * 65535.0));
}

// One pixel (16-bit red, green, blue signals) through the mapping of `colour`.
Rgb MapPixel(const PictureColour& colour, const double (&in)[3]) {
    const std::uint16_t codes[3] = {Code(in[0]), Code(in[1]), Code(in[2])};
    std::uint8_t out[3] = {};
    LightMapping::For(colour).MapRow(codes, out, 1);
    return Rgb{out[0], out[1], out[2]};
}

PictureColour ColourOf(LightCoding light, int peakNits,
                       AVColorPrimaries primaries = AVCOL_PRI_BT2020) {
    PictureColour colour;
    colour.light = light;
    colour.primaries = primaries;
    colour.iPeakNits = peakNits;
    return colour;
}

struct GreyCase {
    LightCoding light;
    int peakNits;
    int code;      // the 10-bit limited-range luma of a grey
    int expected;  // the 8-bit signal libplacebo shows it with
    int tolerance;
};

// Greys as libplacebo (ffmpeg's libplacebo filter, defaults, BT.709 SDR output) shows them, read
// off its pictures of grey ramps: PQ with HDR10 peaks of 1,000 nits (BT.2446 Method A) and 4,000
// nits (its spline), and HLG (Method A on the 1,000-nit display's light). Luma codes 174 to 831
// are PQ's 0.6, 25, 92, 311, 994 and 3,115 nits; 722 is HLG's 75 % (reference white). Method A
// is its formula; the spline is fitted to libplacebo's pictures, and comes within 8 levels.
TEST(LightMappingTest, ShowsGreysAsLibplaceboDoes) {
    const GreyCase cases[] = {
        {LightCoding::Pq, 1000, 174, 18, 3},   {LightCoding::Pq, 1000, 393, 77, 3},
        {LightCoding::Pq, 1000, 502, 126, 3},  {LightCoding::Pq, 1000, 612, 194, 3},
        {LightCoding::Pq, 1000, 722, 254, 3},  {LightCoding::Pq, 1000, 831, 255, 3},
        {LightCoding::Pq, 4000, 174, 15, 8},   {LightCoding::Pq, 4000, 393, 93, 8},
        {LightCoding::Pq, 4000, 502, 144, 8},  {LightCoding::Pq, 4000, 612, 187, 8},
        {LightCoding::Pq, 4000, 722, 222, 8},  {LightCoding::Pq, 4000, 831, 249, 8},
        {LightCoding::Hlg, 1000, 174, 30, 3},  {LightCoding::Hlg, 1000, 393, 79, 3},
        {LightCoding::Hlg, 1000, 502, 102, 3}, {LightCoding::Hlg, 1000, 612, 130, 3},
        {LightCoding::Hlg, 1000, 722, 171, 3}, {LightCoding::Hlg, 1000, 831, 215, 3},
    };
    for (const GreyCase& c : cases) {
        SCOPED_TRACE(std::string(c.light == LightCoding::Pq ? "PQ, peak " : "HLG, peak ") +
                     std::to_string(c.peakNits) + ", code " + std::to_string(c.code));
        const double signal = (c.code - 64) / 876.0;
        const Rgb out = MapPixel(ColourOf(c.light, c.peakNits), {signal, signal, signal});
        EXPECT_NEAR(out.r, c.expected, c.tolerance);
        EXPECT_EQ(out.g, out.r);
        EXPECT_EQ(out.b, out.r);
    }
}

// The screen's linear light of an 8-bit signal.
double Light(int signal) {
    return std::pow(signal / 255.0, 2.4);
}

TEST(LightMappingTest, KeepsHuesAndClipsColoursOutsideBt709) {
    const PictureColour pq = ColourOf(LightCoding::Pq, 1000);
    EXPECT_EQ(MapPixel(pq, {0, 0, 0}), (Rgb{0, 0, 0}));

    // BT.2020's own red is outside BT.709: its negative green and blue are dropped.
    const double white = PqInverseEotf(203);
    const Rgb red = MapPixel(pq, {white, 0, 0});
    EXPECT_GT(red.r, 128);
    EXPECT_EQ(red.g, 0);
    EXPECT_EQ(red.b, 0);

    // A colour's channels are rolled off together, so its hue stays: BT.2020 (4, 2, 0.4) is BT.709
    // (5.44, 1.76, 0.17).
    const Rgb orange = MapPixel(pq, {PqInverseEotf(100), PqInverseEotf(50), PqInverseEotf(10)});
    EXPECT_NEAR(Light(orange.g) / Light(orange.r), 1.76 / 5.44, 0.02);
    EXPECT_NEAR(Light(orange.b) / Light(orange.r), 0.17 / 5.44, 0.01);

    // Tagged with BT.709 primaries, green stays BT.709's green, as bright as that grey's share of
    // it; read as BT.2020's, it would be a deeper green outside BT.709.
    const Rgb green = MapPixel(ColourOf(LightCoding::Pq, 1000, AVCOL_PRI_BT709), {0, white, 0});
    EXPECT_EQ(green.r, 0);
    EXPECT_GT(green.g, 128);
    EXPECT_EQ(green.b, 0);
    EXPECT_NE(MapPixel(pq, {0, white, 0}), green);

    const PictureColour sdr2020 = ColourOf(LightCoding::Sdr2020, 0);
    EXPECT_EQ(MapPixel(sdr2020, {0.5, 0.5, 0.5}), (Rgb{128, 128, 128}));
    EXPECT_EQ(MapPixel(sdr2020, {1, 0, 0}), (Rgb{255, 0, 0}));
}

struct BrightCase {
    const char* what;
    double nits[3];  // BT.2020 red, green, blue
    Rgb expected;    // as libplacebo shows it
};

// BT.709's red, blue and magenta at a luminance at or above the source's peak of 1,000 nits:
// their strongest channels are far above the peak. libplacebo (ffmpeg's libplacebo filter,
// defaults, without peak detection, on patches of these colours) clips each channel to the peak
// before tone mapping, so the colours turn towards white; scaled by their luminance alone they
// would stay pure red, blue and magenta (0 in the other channels).
TEST(LightMappingTest, ClipsChannelsAboveThePeakAsLibplaceboDoes) {
    const BrightCase cases[] = {
        {"red at 650 nits", {1918, 211, 50}, Rgb{254, 117, 46}},
        {"red at 1,000 nits", {2951, 325, 77}, Rgb{253, 161, 73}},
        {"blue at 1,000 nits", {600, 157, 10000}, Rgb{254, 106, 254}},
        {"magenta at 1,000 nits", {2355, 282, 3202}, Rgb{254, 138, 254}},
    };
    const PictureColour pq = ColourOf(LightCoding::Pq, 1000);
    for (const BrightCase& c : cases) {
        SCOPED_TRACE(c.what);
        const Rgb out = MapPixel(
            pq, {PqInverseEotf(c.nits[0]), PqInverseEotf(c.nits[1]), PqInverseEotf(c.nits[2])});
        EXPECT_NEAR(out.r, c.expected.r, 12);
        EXPECT_NEAR(out.g, c.expected.g, 12);
        EXPECT_NEAR(out.b, c.expected.b, 12);
    }
}

struct BlockCase {
    AVPixelFormat format;
    int width;  // no multiple of the block: the last blocks are cut short
    int height;
    int block;
};

// A picture of flat tiles of block x block pixels, aligned to the blocks, each of its own colour
// (highlights among them): mapped in blocks, every pixel must show what it shows mapped alone. A
// block that read colour samples of other rows or columns than its own, or averaged a cut block
// over its full size, would show another colour.
TEST(LightMappingTest, MapsBlocksOfOneColourAsTheirPixels) {
    const BlockCase cases[] = {
        {AV_PIX_FMT_YUV420P10, 1701, 1003, 8},
        {AV_PIX_FMT_YUV422P, 1002, 598, 4},
        {AV_PIX_FMT_YUV444P12, 850, 401, 12},
    };
    PictureColour colour = ColourOf(LightCoding::Pq, 1000);
    colour.iMatrix = SWS_CS_BT2020;
    colour.iRange = 0;
    for (const BlockCase& c : cases) {
        SCOPED_TRACE(std::string(av_get_pix_fmt_name(c.format)) + ", blocks of " +
                     std::to_string(c.block));
        const capture::UniqueFrame frame = capture::NewFrame();
        frame->format = c.format;
        frame->width = c.width;
        frame->height = c.height;
        ASSERT_EQ(av_frame_get_buffer(frame.get(), 0), 0);
        const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(c.format);
        const int top = (1 << desc->comp[0].depth) - 1;
        for (int plane = 0; plane < 3; ++plane) {
            const int shiftX = plane == 0 ? 0 : desc->log2_chroma_w;
            const int shiftY = plane == 0 ? 0 : desc->log2_chroma_h;
            const int width = AV_CEIL_RSHIFT(c.width, shiftX);
            const int height = AV_CEIL_RSHIFT(c.height, shiftY);
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    // A tile's own pseudo-random sample, the same for all its pixels.
                    const unsigned tile = static_cast<unsigned>(((y << shiftY) / c.block) * 7919 +
                                                                ((x << shiftX) / c.block) * 104729 +
                                                                plane * 15485863);
                    const int value = static_cast<int>((tile * 2654435761U >> 8) % (top + 1));
                    std::uint8_t* row = frame->data[plane] + y * frame->linesize[plane];
                    if (top > 255) {
                        reinterpret_cast<std::uint16_t*>(row)[x] =
                            static_cast<std::uint16_t>(value);
                    } else {
                        row[x] = static_cast<std::uint8_t>(value);
                    }
                }
            }
        }
        YuvReading reading;
        ASSERT_TRUE(YuvReading::For(c.format, colour, reading));
        const LightMapping& mapping = LightMapping::For(colour);
        std::vector<std::uint8_t> blocks(static_cast<std::size_t>(c.width) * 3);
        std::vector<std::uint8_t> pixels(blocks.size());
        int differing = 0;
        for (int y = 0; y < c.height; ++y) {
            if (y % c.block == 0) {
                mapping.MapYuvBlocks(frame.get(), reading, y, std::min(c.block, c.height - y),
                                     c.block, blocks.data());
            }
            mapping.MapYuvRow(frame.get(), reading, y, pixels.data());
            for (std::size_t i = 0; i < pixels.size(); ++i) {
                // A mean of equal samples may round a hair away from them: one level at most.
                ASSERT_NEAR(blocks[i], pixels[i], 1) << "row " << y << ", pixel " << i / 3;
                differing += blocks[i] != pixels[i] ? 1 : 0;
            }
        }
        EXPECT_LT(differing, c.width * c.height / 1000);
    }
}

}  // namespace
}  // namespace zelkar::test
