// Videos made with the ffmpeg command from one known SDR picture, each coded another way: YUV of
// BT.709's matrix in limited and full range, BT.2020 SDR, and anamorphic MPEG-2 (PAL 16:9 and NTSC
// 4:3, stored 720 pixels wide). The thumbnail shows the picture as it was before coding: in the
// rectangle of its shown size, in its own colours. (HDR videos are shown as players show them, not
// as their SDR source: HdrColoursTest.)
//
// The yardstick is the PSNR of the means of 4 x 4-pixel blocks of the drawn rectangle against the
// source picture letterboxed the same way (each drawn pixel the exact mean of the source pixels
// under it). The figures are printed, so a run of this test reproduces them:
//   zelkar_capture_test --gtest_filter='Fixtures/ShownColoursTest.*'
// What a wrong step gives, for scale (measured on these videos): every picture converted with
// BT.601's matrix and its format's range, 28 dB for both BT.709 videos, 8 to 11 dB for BT.2020;
// the anamorphic pictures fitted by their stored size, 15 and 23 dB, with rows
// drawn outside the rectangle.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "capture/CreateThumbnail.h"
#include "tests/capture/BlockMeanPsnr.h"
#include "tests/capture/CaptureTestSupport.h"
#include "tests/capture/ExactMeans.h"

namespace zelkar::test {
namespace {

struct ShownCase {
    const char* video;
    const char* source;  // the picture before coding, at its shown size
    CanvasRect rect;
    double minPsnr;  // dB
};

void PrintTo(const ShownCase& c, std::ostream* os) {
    *os << c.video;
}

class ShownColoursTest : public CaptureLogTest, public testing::WithParamInterface<ShownCase> {};

TEST_P(ShownColoursTest, DrawsTheSourcePictureInItsShownRectangle) {
    const ShownCase& c = GetParam();
    const std::string output = m_out / "thumb.bmp";
    CreateThumbnail(FixtureVideo(c.video).c_str(), output.c_str());
    const auto bmp = BmpFile::Read(output);
    ASSERT_TRUE(bmp.has_value());
    const auto source = ReadPicture(FixtureVideo(c.source));
    ASSERT_TRUE(source.has_value());

    int wrongOutside = 0;
    for (int y = 0; y < kCanvasSize; ++y) {
        for (int x = 0; x < kCanvasSize; ++x) {
            if (!c.rect.Contains(x, y) && !(bmp->At(x, y) == Rgb{0, 0, 0})) {
                ++wrongOutside;
            }
        }
    }
    EXPECT_EQ(wrongOutside, 0) << "band pixels that are not black";

    const double psnr = BlockMeanPsnr(
        *bmp, c.rect,
        ExactMeans(source->rgb, source->width, source->height, c.rect.width, c.rect.height));
    std::printf("%-26s %5.1f dB (at least %.0f)\n", c.video, psnr, c.minPsnr);
    RecordProperty("psnr_db", std::to_string(psnr));
    EXPECT_GE(psnr, c.minPsnr);
}

// Goals: at least 38 dB where the picture's colours are only recoded (the figure the ffmpeg
// command's own conversion reaches is about 45). BT.2020 SDR is taken back to BT.709 primaries in
// linear light, where the 10-bit coding's small errors in the weak channels of saturated colours (0
// in the source) grow on the way back to the screen's signal, which is steep near black; it reaches
// about 32 dB. The anamorphic pictures were squeezed to 720 pixels and stretched back, which blurs
// them; their figure mainly tells the rectangle is right.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, ShownColoursTest,
    testing::Values(
        ShownCase{"bt709_limited.mp4", "colour_source_1280x720.png", kLandscape16x9, 38},
        ShownCase{"bt709_full.mp4", "colour_source_1280x720.png", kLandscape16x9, 38},
        ShownCase{"bt2020_sdr.mkv", "colour_source_1280x720.png", kLandscape16x9, 30},
        // 720 x 576 of 64:45 is shown 1024 x 576; 720 x 480 of 8:9 is shown 640 x 480.
        ShownCase{"anamorphic_pal_16x9.mpg", "colour_source_1024x576.png", kLandscape16x9, 30},
        ShownCase{"anamorphic_ntsc_4x3.mpg", "colour_source_640x480.png",
                  CanvasRect{0, 12, 100, 75}, 30}),
    [](const testing::TestParamInfo<ShownCase>& info) { return CaseNameOf(info.param.video); });

}  // namespace
}  // namespace zelkar::test
