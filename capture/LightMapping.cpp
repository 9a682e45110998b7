#include "capture/LightMapping.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kDecodeSize = 4096;  // a 16-bit signal's top 12 bits
constexpr int kOotfSize = 16384;
constexpr int kEncodeSize = 4096;

// Reference white in nits: SDR white.
constexpr double kReferenceWhiteNits = 100.0;

// SMPTE ST 2084 (BT.2100 PQ): signal to absolute light, 0..10000 nits.
double PqEotfNits(double signal) {
    constexpr double m1 = 2610.0 / 16384.0;
    constexpr double m2 = 2523.0 / 4096.0 * 128.0;
    constexpr double c1 = 3424.0 / 4096.0;
    constexpr double c2 = 2413.0 / 4096.0 * 32.0;
    constexpr double c3 = 2392.0 / 4096.0 * 32.0;
    const double p = std::pow(signal, 1.0 / m2);
    return 10000.0 * std::pow(std::max(p - c1, 0.0) / (c2 - c3 * p), 1.0 / m1);
}

// BT.2100 HLG inverse OETF: signal to scene light 0..1.
double HlgInverseOetf(double signal) {
    constexpr double a = 0.17883277;
    constexpr double b = 1.0 - 4.0 * a;
    const double c = 0.5 - a * std::log(4.0 * a);
    if (signal <= 0.5) {
        return signal * signal / 3.0;
    }
    return (std::exp((signal - c) / a) + b) / 12.0;
}

// HLG's OOTF for a display of this peak: display light = peak x Ys^(gamma - 1) x scene light.
constexpr double kHlgDisplayPeakNits = 1000.0;
constexpr double kHlgSystemGamma = 1.2;

// An SDR screen's response (BT.1886 with a black of 0): light = signal^2.4, white = 1.
constexpr double kSdrGamma = 2.4;

double SdrEotf(double signal) {
    return std::pow(signal, kSdrGamma);
}

double SdrInverseEotf(double light) {
    return std::pow(light, 1.0 / kSdrGamma);
}

// BT.2020 primaries to BT.709 ones in linear light (BT.2087).
constexpr float kBt2020To709[3][3] = {
    {1.660491F, -0.587641F, -0.072850F},
    {-0.124551F, 1.132900F, -0.008349F},
    {-0.018151F, -0.100579F, 1.118730F},
};

// BT.2020's luminance weights, for HLG's OOTF.
constexpr float kBt2020Luma[3] = {0.2627F, 0.6780F, 0.0593F};

// The light, relative to reference white, that a signal of 0..1 codes (scene light for HLG).
double DecodeSignal(LightCoding coding, double signal) {
    switch (coding) {
    case LightCoding::Pq:
        return PqEotfNits(signal) / kReferenceWhiteNits;
    case LightCoding::Hlg:
        return HlgInverseOetf(signal);
    default:
        return SdrEotf(signal);
    }
}

}  // namespace

const LightMapping& LightMapping::For(LightCoding coding) {
    // Made once each, on first use; read-only after.
    static const LightMapping pq(LightCoding::Pq);
    static const LightMapping hlg(LightCoding::Hlg);
    static const LightMapping sdr2020(LightCoding::Sdr2020);
    switch (coding) {
    case LightCoding::Pq:
        return pq;
    case LightCoding::Hlg:
        return hlg;
    default:
        return sdr2020;
    }
}

LightMapping::LightMapping(LightCoding coding) : m_coding(coding) {
    for (int i = 0; i < kDecodeSize; ++i) {
        m_decode[i] = static_cast<float>(DecodeSignal(coding, i / double(kDecodeSize - 1)));
    }
    // Display light relative to reference white: gain x scene light, the gain being
    // peak / white x Ys^(gamma - 1).
    for (int i = 0; i < kOotfSize; ++i) {
        const double ys = i / double(kOotfSize - 1);
        m_ootf[i] = static_cast<float>(kHlgDisplayPeakNits / kReferenceWhiteNits *
                                       std::pow(ys, kHlgSystemGamma - 1.0));
    }
    // Indexed by the square root of the light: the screen's inverse response is steep near black,
    // where a table of even steps would lose the darkest levels.
    for (int i = 0; i < kEncodeSize; ++i) {
        const double root = i / double(kEncodeSize - 1);
        m_encode[i] = static_cast<std::uint8_t>(std::lround(255.0 * SdrInverseEotf(root * root)));
    }
}

void LightMapping::MapRow(const std::uint16_t* pIn, std::uint8_t* pOut, int width) const {
    const bool bHlg = m_coding == LightCoding::Hlg;
    for (int x = 0; x < width; ++x, pIn += 3, pOut += 3) {
        float r = m_decode[pIn[0] >> 4];
        float g = m_decode[pIn[1] >> 4];
        float b = m_decode[pIn[2] >> 4];
        if (bHlg) {
            const float ys = kBt2020Luma[0] * r + kBt2020Luma[1] * g + kBt2020Luma[2] * b;
            const float gain = m_ootf[static_cast<int>(std::min(ys, 1.0F) * (kOotfSize - 1) + 0.5F)];
            r *= gain;
            g *= gain;
            b *= gain;
        }
        float out[3];
        for (int c = 0; c < 3; ++c) {
            out[c] = std::max(kBt2020To709[c][0] * r + kBt2020To709[c][1] * g +
                                  kBt2020To709[c][2] * b,
                              0.0F);
        }
        // Brighter than white: scaled down to white's level, keeping the hue.
        const float brightest = std::max({out[0], out[1], out[2]});
        const float scale = brightest > 1.0F ? 1.0F / brightest : 1.0F;
        for (int c = 0; c < 3; ++c) {
            pOut[c] = m_encode[static_cast<int>(std::sqrt(out[c] * scale) * (kEncodeSize - 1) + 0.5F)];
        }
    }
}
