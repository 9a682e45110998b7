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
// is its formula; the spline is fitted to libplacebo's pictures, and comes within 8 levels. A
// peak of 315 nits (a picture whose light ends at 300 nits, with libplacebo's margin of 5 %) is
// mapped by BT.2390's EETF, which keeps the light but for a knee under white and a toe at black
// (codes 214 to 576: 1.5, 15, 60, 105 and 210 nits); Method A for that peak was 8 to 11 levels
// off at both ends.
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
        {LightCoding::Pq, 315, 214, 25, 3},    {LightCoding::Pq, 315, 355, 78, 3},
        {LightCoding::Pq, 315, 465, 147, 3},   {LightCoding::Pq, 315, 513, 189, 3},
        {LightCoding::Pq, 315, 576, 245, 6},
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

struct PatchCase {
    const char* what;
    double nits[3];  // BT.2020 red, green, blue
    Rgb expected;    // as libplacebo shows it
};

// Each patch through the PQ mapping for a peak of 1,000 nits, within `tolerance` levels of what
// libplacebo shows.
template <std::size_t N>
void ExpectShownAsLibplacebo(const PatchCase (&cases)[N], int tolerance) {
    const PictureColour pq = ColourOf(LightCoding::Pq, 1000);
    for (const PatchCase& c : cases) {
        SCOPED_TRACE(c.what);
        const Rgb out = MapPixel(
            pq, {PqInverseEotf(c.nits[0]), PqInverseEotf(c.nits[1]), PqInverseEotf(c.nits[2])});
        EXPECT_NEAR(out.r, c.expected.r, tolerance);
        EXPECT_NEAR(out.g, c.expected.g, tolerance);
        EXPECT_NEAR(out.b, c.expected.b, tolerance);
    }
}

// BT.709 colours in BT.2020 light, as libplacebo (ffmpeg's libplacebo filter, defaults, without
// peak detection, HDR10 peak 1,000 nits) shows patches of them. Its screen has a black of a
// thousandth of its white, so a colour of little luminance comes out brighter than a grey of
// the same channel light (red and blue at 5 nits against the grey); colours of much green take
// some red and blue (green, cyan, yellow at 100 to 203 nits). A mapping that scaled each colour
// by its luminance's curve on a screen without black, keeping its hue exactly, was 14 to 36
// levels off on those; this one comes within 12 (the red and blue that colours of much green
// take are where it is farthest).
TEST(LightMappingTest, ShowsColoursAsLibplaceboDoes) {
    const PatchCase cases[] = {
        {"grey at 5 nits", {5.00, 5.00, 5.00}, Rgb{42, 42, 42}},
        {"red at 5 nits", {3.14, 0.35, 0.08}, Rgb{57, 0, 0}},
        {"blue at 5 nits", {0.22, 0.06, 4.48}, Rgb{0, 0, 68}},
        {"magenta at 20 nits", {13.41, 1.61, 18.24}, Rgb{82, 0, 81}},
        {"cyan at 100 nits", {37.26, 93.09, 98.36}, Rgb{19, 133, 134}},
        {"orange at 100 nits", {80.29, 53.17, 28.43}, Rgb{135, 99, 71}},
        {"sky blue at 100 nits", {36.48, 48.84, 94.37}, Rgb{72, 101, 138}},
        {"green at 203 nits", {66.84, 186.67, 17.87}, Rgb{33, 174, 30}},
        {"blue at 203 nits", {8.79, 2.31, 181.81}, Rgb{0, 0, 207}},
        {"yellow at 203 nits", {194.21, 200.69, 21.19}, Rgb{171, 172, 36}},
        {"light green at 400 nits", {265.86, 383.91, 217.60}, Rgb{161, 214, 160}},
    };
    ExpectShownAsLibplacebo(cases, 12);
}

TEST(LightMappingTest, ClipsColoursOutsideBt709) {
    const PictureColour pq = ColourOf(LightCoding::Pq, 1000);
    EXPECT_EQ(MapPixel(pq, {0, 0, 0}), (Rgb{0, 0, 0}));

    // BT.2020's own red is outside BT.709: its negative green and blue are dropped.
    const double white = PqInverseEotf(203);
    const Rgb red = MapPixel(pq, {white, 0, 0});
    EXPECT_GT(red.r, 128);
    EXPECT_EQ(red.g, 0);
    EXPECT_EQ(red.b, 0);

    // Tagged with BT.709 primaries, green stays BT.709's green (its red and blue raised alike, as
    // libplacebo shows it); read as BT.2020's, it would be a deeper green outside BT.709.
    const Rgb green = MapPixel(ColourOf(LightCoding::Pq, 1000, AVCOL_PRI_BT709), {0, white, 0});
    EXPECT_EQ(green.r, green.b);
    EXPECT_LT(green.r, 40);
    EXPECT_GT(green.g, 128);
    EXPECT_NE(MapPixel(pq, {0, white, 0}), green);

    const PictureColour sdr2020 = ColourOf(LightCoding::Sdr2020, 0);
    EXPECT_EQ(MapPixel(sdr2020, {0.5, 0.5, 0.5}), (Rgb{128, 128, 128}));
    EXPECT_EQ(MapPixel(sdr2020, {1, 0, 0}), (Rgb{255, 0, 0}));
}

// BT.709's red, blue and magenta at a luminance at or above the source's peak of 1,000 nits:
// their strongest channels are far above the peak. libplacebo (ffmpeg's libplacebo filter,
// defaults, without peak detection, on patches of these colours) clips each channel to the peak
// before tone mapping, so the colours turn towards white; scaled by their luminance alone they
// would stay pure red, blue and magenta (0 in the other channels). (The pull of bright colours
// towards the curve's colour channel by channel, fitted to darker patches, puts these up to 21
// levels above libplacebo's other channels.)
TEST(LightMappingTest, ClipsChannelsAboveThePeakAsLibplaceboDoes) {
    const PatchCase cases[] = {
        {"red at 650 nits", {1918, 211, 50}, Rgb{254, 117, 46}},
        {"red at 1,000 nits", {2951, 325, 77}, Rgb{253, 161, 73}},
        {"blue at 1,000 nits", {600, 157, 10000}, Rgb{254, 106, 254}},
        {"magenta at 1,000 nits", {2355, 282, 3202}, Rgb{254, 138, 254}},
    };
    ExpectShownAsLibplacebo(cases, 24);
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
