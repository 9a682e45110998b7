// The mapping of HDR and BT.2020 light to an SDR screen, on single pixels of known light.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "capture/LightMapping.h"

namespace zelkar::test {
namespace {

// The PQ signal (0..1) of absolute light in nits: ST 2084's inverse EOTF.
double PqSignal(double nits) {
    const double m1 = 2610.0 / 16384.0;
    const double m2 = 2523.0 / 4096.0 * 128.0;
    const double c1 = 3424.0 / 4096.0;
    const double c2 = 2413.0 / 4096.0 * 32.0;
    const double c3 = 2392.0 / 4096.0 * 32.0;
    const double y = std::pow(nits / 10000.0, m1);
    return std::pow((c1 + c2 * y) / (1.0 + c3 * y), m2);
}

// The HLG signal of scene light (0..1): BT.2100's OETF.
double HlgSignal(double light) {
    const double a = 0.17883277;
    const double b = 1.0 - 4.0 * a;
    const double c = 0.5 - a * std::log(4.0 * a);
    return light <= 1.0 / 12.0 ? std::sqrt(3.0 * light) : a * std::log(12.0 * light - b) + c;
}

std::uint16_t Code(double signal) {
    return static_cast<std::uint16_t>(std::lround(signal * 65535.0));
}

struct PixelCase {
    const char* what;
    LightCoding coding;
    double in[3];  // signals, BT.2020 red, green, blue
    int out[3];    // the SDR screen's 8-bit signal
};

// The light of a 1000-nit HLG display showing grey of 100 nits: Yd = 0.1, so the scene light of
// each channel is Ys = 0.1^(1/1.2).
const double kHlgGrey100 = HlgSignal(std::pow(0.1, 1.0 / 1.2));
const double kHlgGrey50 = HlgSignal(std::pow(0.05, 1.0 / 1.2));

TEST(LightMappingTest, MapsKnownLightToTheScreensSignal) {
    const double white = PqSignal(100);
    const PixelCase cases[] = {
        {"PQ black", LightCoding::Pq, {0, 0, 0}, {0, 0, 0}},
        {"PQ reference white, 100 nits", LightCoding::Pq, {white, white, white}, {255, 255, 255}},
        // Half the light of white: 255 x 0.5^(1/2.4).
        {"PQ grey of 50 nits",
         LightCoding::Pq,
         {PqSignal(50), PqSignal(50), PqSignal(50)},
         {191, 191, 191}},
        {"PQ white of 1000 nits",
         LightCoding::Pq,
         {PqSignal(1000), PqSignal(1000), PqSignal(1000)},
         {255, 255, 255}},
        // BT.2020 (4, 2, 0.4) x 100 nits is BT.709 (5.44, 1.76, 0.17): scaled by 1 / 5.44 it keeps
        // its hue, an orange (255, 159, 61); clipped channel by channel it would be a yellow.
        {"PQ orange above white",
         LightCoding::Pq,
         {PqSignal(400), PqSignal(200), PqSignal(40)},
         {255, 159, 61}},
        {"HLG grey of 100 nits",
         LightCoding::Hlg,
         {kHlgGrey100, kHlgGrey100, kHlgGrey100},
         {255, 255, 255}},
        {"HLG grey of 50 nits",
         LightCoding::Hlg,
         {kHlgGrey50, kHlgGrey50, kHlgGrey50},
         {191, 191, 191}},
        {"HLG peak", LightCoding::Hlg, {1, 1, 1}, {255, 255, 255}},
        // BT.2020's own red is outside BT.709: its negative parts are dropped.
        {"SDR BT.2020 grey", LightCoding::Sdr2020, {0.5, 0.5, 0.5}, {128, 128, 128}},
        {"SDR BT.2020 red", LightCoding::Sdr2020, {1, 0, 0}, {255, 0, 0}},
    };
    for (const PixelCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::uint16_t in[3] = {Code(c.in[0]), Code(c.in[1]), Code(c.in[2])};
        std::uint8_t out[3] = {};
        LightMapping::For(c.coding).MapRow(in, out, 1);
        for (int channel = 0; channel < 3; ++channel) {
            EXPECT_NEAR(out[channel], c.out[channel], 1) << "channel " << channel;
        }
    }
}

}  // namespace
}  // namespace zelkar::test
