// The mapping of HDR and BT.2020 light to an SDR screen, on single pixels of known light.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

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

}  // namespace
}  // namespace zelkar::test
