// Videos with a display rotation or mirror, made with the ffmpeg command: the thumbnail shows the
// picture the way the command shows it (`ffmpeg -i video -frames:v 1 out.png`, which turns the
// picture by the stream's display matrix), letterboxed by the shown size. The ffmpeg command of
// this generation turns by the matrix's angle but ignores its mirror; the mirrored references are
// made from the stored picture with the mirror applied by name (hflip, transpose).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "capture/CreateThumbnail.h"
#include "tests/capture/CaptureTestSupport.h"
#include "tests/capture/ExactMeans.h"

namespace zelkar::test {
namespace {

// The command turns the YUV picture and converts it, the capture converts and turns: here both
// give the same colours (measured: no difference at all). The tolerance leaves room for another
// converter's rounding, far below what a wrong turn would give (the picture's gradients span 200
// levels and its blue quarter 190).
constexpr int kTolerance = 2;

struct UprightCase {
    const char* video;
    const char* reference;
    CanvasRect rect;
};

void PrintTo(const UprightCase& c, std::ostream* os) {
    *os << c.video;
}

class UprightTest : public CaptureLogTest, public testing::WithParamInterface<UprightCase> {};

TEST_P(UprightTest, DrawsThePictureAsTheFfmpegCommandShowsIt) {
    const UprightCase& c = GetParam();
    const std::string output = m_out / "thumb.bmp";
    CreateThumbnail(FixtureVideo(c.video).c_str(), output.c_str());
    const auto bmp = BmpFile::Read(output);
    ASSERT_TRUE(bmp.has_value());
    const auto reference = ReadPicture(FixtureVideo(c.reference));
    ASSERT_TRUE(reference.has_value());

    // The reference letterboxed the same way: its exact means in the fitted rectangle.
    const std::vector<std::uint8_t> means = ExactMeans(
        reference->rgb, reference->width, reference->height, c.rect.width, c.rect.height);
    int worst = 0;
    int wrongOutside = 0;
    for (int y = 0; y < kCanvasSize; ++y) {
        for (int x = 0; x < kCanvasSize; ++x) {
            const Rgb pixel = bmp->At(x, y);
            if (!c.rect.Contains(x, y)) {
                wrongOutside += pixel == Rgb{0, 0, 0} ? 0 : 1;
                continue;
            }
            const std::uint8_t* mean =
                means.data() +
                (static_cast<std::size_t>(y - c.rect.top) * c.rect.width + (x - c.rect.left)) * 3;
            worst = std::max({worst, std::abs(pixel.r - mean[0]), std::abs(pixel.g - mean[1]),
                              std::abs(pixel.b - mean[2])});
        }
    }
    EXPECT_LE(worst, kTolerance) << "largest difference from the reference";
    EXPECT_EQ(wrongOutside, 0) << "band pixels that are not black";
}

// The stored picture is 128 x 72: turned by a quarter it is shown 72 x 128, a portrait.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, UprightTest,
    testing::Values(UprightCase{"rotate_90.mp4", "rotate_90.png", kPortrait9x16},
                    UprightCase{"rotate_180.mp4", "rotate_180.png", kLandscape16x9},
                    UprightCase{"rotate_270.mp4", "rotate_270.png", kPortrait9x16},
                    UprightCase{"mirror.mp4", "mirror.png", kLandscape16x9},
                    UprightCase{"mirror_transposed.mp4", "mirror_transposed.png", kPortrait9x16}),
    [](const testing::TestParamInfo<UprightCase>& info) { return CaseNameOf(info.param.video); });

}  // namespace
}  // namespace zelkar::test
