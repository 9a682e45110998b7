// The peak light of HDR pictures as players measure it to fit their tone curve: the brightest
// channel of every pixel, on pictures made in memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include "capture/colour/FFmpegOwners.h"
#include "capture/colour/FramePeak.h"
#include "capture/colour/ToneCurve.h"
#include "tests/capture/CaptureTestSupport.h"

namespace zelkar::test {
namespace {

constexpr int kSize = 64;

struct Signals {
    double r, g, b;  // 0..1, BT.2020
};

// A picture of kSize x kSize pixels in `format` (10 bits, planar) whose pixel (x, y) codes the
// signals `at` gives, BT.2020's matrix, limited range. A colour sample takes the pixel at its
// top left corner.
capture::UniqueFrame PictureOf(AVPixelFormat format,
                               const std::function<Signals(int x, int y)>& at) {
    capture::UniqueFrame frame = BlankPicture(format, kSize, kSize);
    if (frame == nullptr) {
        return nullptr;
    }
    const int shift = format == AV_PIX_FMT_YUV420P10 ? 1 : 0;
    constexpr double kr = 0.2627;
    constexpr double kb = 0.0593;
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            const Signals s = at(x, y);
            const double luma = kr * s.r + (1.0 - kr - kb) * s.g + kb * s.b;
            reinterpret_cast<std::uint16_t*>(frame->data[0] + y * frame->linesize[0])[x] =
                static_cast<std::uint16_t>(std::lround(64 + 876 * luma));
            if ((x & shift) == 0 && (y & shift) == 0) {
                const double cb = (s.b - luma) / (2.0 * (1.0 - kb));
                const double cr = (s.r - luma) / (2.0 * (1.0 - kr));
                const int cy = y >> shift;
                const int cx = x >> shift;
                reinterpret_cast<std::uint16_t*>(frame->data[1] + cy * frame->linesize[1])[cx] =
                    static_cast<std::uint16_t>(std::lround(512 + 896 * cb));
                reinterpret_cast<std::uint16_t*>(frame->data[2] + cy * frame->linesize[2])[cx] =
                    static_cast<std::uint16_t>(std::lround(512 + 896 * cr));
            }
        }
    }
    return frame;
}

PictureColour ColourOf(LightCoding light) {
    PictureColour colour;
    colour.light = light;
    colour.primaries = AVCOL_PRI_BT2020;
    colour.iMatrix = SWS_CS_BT2020;
    colour.iRange = 0;
    return colour;
}

Signals Pq(double r, double g, double b) {
    return Signals{PqInverseEotf(r), PqInverseEotf(g), PqInverseEotf(b)};
}

// A grey of 100 nits with one block of 2 x 2 pixels of BT.709's blue at 600 nits (BT.2020's 26,
// 7, 537 nits): libplacebo's curve follows such a block, however small. Measured on every fourth
// pixel, the block was missed and the peak taken as the grey's.
TEST(FramePeakTest, ASmallBrightBlockIsThePeak) {
    const auto picture = PictureOf(AV_PIX_FMT_YUV444P10, [](int x, int y) {
        return x / 2 == 13 && y / 2 == 9 ? Pq(26, 7, 537) : Pq(100, 100, 100);
    });
    ASSERT_NE(picture, nullptr);
    EXPECT_NEAR(PeakNitsOf(picture.get(), ColourOf(LightCoding::Pq)), 537, 537 * 0.02);
}

// HLG's light is the display's: a saturated red of scene light (0.6, 0.02, 0.02) has a luminance
// Ys of 0.172, so its red is shown at 1,000 x Ys^0.2 x 0.6 = 422 nits (libplacebo's curve follows
// that), where a grey of that red's signal would be 541 nits.
TEST(FramePeakTest, HlgLightIsTheDisplays) {
    const auto picture = PictureOf(AV_PIX_FMT_YUV444P10, [](int x, int) {
        const double a = 0.17883277;
        const double b = 1 - 4 * a;
        const double c = 0.5 - a * std::log(4 * a);
        auto oetf = [&](double e) {
            return e <= 1.0 / 12 ? std::sqrt(3 * e) : a * std::log(12 * e - b) + c;
        };
        return x < kSize / 2 ? Signals{oetf(0.6), oetf(0.02), oetf(0.02)}
                             : Signals{oetf(0.1), oetf(0.1), oetf(0.1)};
    });
    ASSERT_NE(picture, nullptr);
    EXPECT_NEAR(PeakNitsOf(picture.get(), ColourOf(LightCoding::Hlg)), 422, 422 * 0.02);
}

// A sharp edge between a red and a grey half of a 4:2:0 picture: the colour samples upsampled as
// a player upsamples them overshoot at the edge, and the pixels there are brighter than either
// half (as libplacebo measures them); read from the sample covering each pixel they were not.
TEST(FramePeakTest, UpsampledColourOvershootsAtSharpEdges) {
    const auto picture = PictureOf(
        AV_PIX_FMT_YUV420P10, [](int x, int) { return x < 31 ? Pq(400, 20, 20) : Pq(50, 50, 50); });
    ASSERT_NE(picture, nullptr);
    EXPECT_GT(PeakNitsOf(picture.get(), ColourOf(LightCoding::Pq)), 400 * 1.05);
}

}  // namespace
}  // namespace zelkar::test
