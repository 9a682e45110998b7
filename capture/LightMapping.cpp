#include "capture/LightMapping.h"

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace {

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

void LightMapping::MapSignals(Signals& signals, int count, std::uint8_t* pOut) const {
    // In steps that each go over the pixels of the chunk: the table look-ups one at a time, the
    // arithmetic between them in a loop the compiler can turn into vector instructions. (min and
    // max rather than clamps: they compile without branches.)
    float* const pR = signals.r;
    float* const pG = signals.g;
    float* const pB = signals.b;
    int index[3][kChunk];
    for (int x = 0; x < count; ++x) {
        index[0][x] =
            static_cast<int>(std::min(std::max(pR[x], 0.0F), 1.0F) * (kDecodeSize - 1) + 0.5F);
        index[1][x] =
            static_cast<int>(std::min(std::max(pG[x], 0.0F), 1.0F) * (kDecodeSize - 1) + 0.5F);
        index[2][x] =
            static_cast<int>(std::min(std::max(pB[x], 0.0F), 1.0F) * (kDecodeSize - 1) + 0.5F);
    }
    for (int x = 0; x < count; ++x) {
        pR[x] = m_decode[index[0][x]];
        pG[x] = m_decode[index[1][x]];
        pB[x] = m_decode[index[2][x]];
    }
    if (m_coding == LightCoding::Hlg) {
        for (int x = 0; x < count; ++x) {
            const float ys =
                kBt2020Luma[0] * pR[x] + kBt2020Luma[1] * pG[x] + kBt2020Luma[2] * pB[x];
            const float gain =
                m_ootf[static_cast<int>(std::min(ys, 1.0F) * (kOotfSize - 1) + 0.5F)];
            pR[x] *= gain;
            pG[x] *= gain;
            pB[x] *= gain;
        }
    }
    for (int x = 0; x < count; ++x) {
        const float r = pR[x];
        const float g = pG[x];
        const float b = pB[x];
        const float r709 = std::max(
            kBt2020To709[0][0] * r + kBt2020To709[0][1] * g + kBt2020To709[0][2] * b, 0.0F);
        const float g709 = std::max(
            kBt2020To709[1][0] * r + kBt2020To709[1][1] * g + kBt2020To709[1][2] * b, 0.0F);
        const float b709 = std::max(
            kBt2020To709[2][0] * r + kBt2020To709[2][1] * g + kBt2020To709[2][2] * b, 0.0F);
        // Brighter than white: scaled down to white's level, keeping the hue. The encoding table
        // is indexed by the root of the light.
        const float scale = float((kEncodeSize - 1) * (kEncodeSize - 1)) /
                            std::max(std::max(std::max(r709, g709), b709), 1.0F);
        index[0][x] = static_cast<int>(std::sqrt(r709 * scale) + 0.5F);
        index[1][x] = static_cast<int>(std::sqrt(g709 * scale) + 0.5F);
        index[2][x] = static_cast<int>(std::sqrt(b709 * scale) + 0.5F);
    }
    for (int x = 0; x < count; ++x, pOut += 3) {
        pOut[0] = m_encode[index[0][x]];
        pOut[1] = m_encode[index[1][x]];
        pOut[2] = m_encode[index[2][x]];
    }
}

void LightMapping::MapRow(const std::uint16_t* pIn, std::uint8_t* pOut, int width) const {
    constexpr float kUnit = 1.0F / 65535.0F;
    Signals signals;
    for (int first = 0; first < width; first += kChunk) {
        const int count = std::min(kChunk, width - first);
        for (int x = 0; x < count; ++x, pIn += 3) {
            signals.r[x] = pIn[0] * kUnit;
            signals.g[x] = pIn[1] * kUnit;
            signals.b[x] = pIn[2] * kUnit;
        }
        MapSignals(signals, count, pOut + static_cast<std::ptrdiff_t>(first) * 3);
    }
}

namespace {

// Sample x of a row of 1- or 2-byte samples.
template <typename Sample>
inline float SampleAt(const std::uint8_t* pRow, int x) {
    return static_cast<float>(reinterpret_cast<const Sample*>(pRow)[x]);
}

// The luma weights (red, blue) of swscale's matrices.
void LumaWeights(int iMatrix, float& kr, float& kb) {
    switch (iMatrix) {
        case SWS_CS_ITU709:
            kr = 0.2126F;
            kb = 0.0722F;
            return;
        case SWS_CS_FCC:
            kr = 0.30F;
            kb = 0.11F;
            return;
        case SWS_CS_SMPTE240M:
            kr = 0.212F;
            kb = 0.087F;
            return;
        case SWS_CS_BT2020:
            kr = 0.2627F;
            kb = 0.0593F;
            return;
        default:  // BT.601, swscale's default
            kr = 0.299F;
            kb = 0.114F;
            return;
    }
}

}  // namespace

template <typename Sample>
void LightMapping::MapYuvRowOf(const AVFrame* pFrame, const YuvReading& reading, int y,
                               std::uint8_t* pOut) const {
    const std::uint8_t* pY = pFrame->data[0] + static_cast<std::ptrdiff_t>(y) * pFrame->linesize[0];
    const int cy = y >> reading.chromaShiftY;
    const std::uint8_t* pCb =
        pFrame->data[1] + static_cast<std::ptrdiff_t>(cy) * pFrame->linesize[1];
    const std::uint8_t* pCr =
        pFrame->data[2] + static_cast<std::ptrdiff_t>(cy) * pFrame->linesize[2];
    Signals signals;
    for (int first = 0; first < pFrame->width; first += kChunk) {
        const int count = std::min(kChunk, pFrame->width - first);
        for (int i = 0; i < count; ++i) {
            const int x = first + i;
            const int cx = x >> reading.chromaShiftX;
            const float luma = SampleAt<Sample>(pY, x) * reading.yScale - reading.yOffset;
            const float cb = SampleAt<Sample>(pCb, cx) * reading.cScale - reading.cOffset;
            const float cr = SampleAt<Sample>(pCr, cx) * reading.cScale - reading.cOffset;
            signals.r[i] = luma + reading.crToR * cr;
            signals.g[i] = luma - reading.cbToG * cb - reading.crToG * cr;
            signals.b[i] = luma + reading.cbToB * cb;
        }
        MapSignals(signals, count, pOut + static_cast<std::ptrdiff_t>(first) * 3);
    }
}

void LightMapping::MapYuvRow(const AVFrame* pFrame, const YuvReading& reading, int y,
                             std::uint8_t* pOut) const {
    if (reading.wide) {
        MapYuvRowOf<std::uint16_t>(pFrame, reading, y, pOut);
    } else {
        MapYuvRowOf<std::uint8_t>(pFrame, reading, y, pOut);
    }
}

bool YuvReading::For(AVPixelFormat format, const PictureColour& colour, YuvReading& reading) {
    const AVPixFmtDescriptor* pDescriptor = av_pix_fmt_desc_get(format);
    if (pDescriptor == nullptr || pDescriptor->nb_components < 3 ||
        (pDescriptor->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BE |
                               AV_PIX_FMT_FLAG_BITSTREAM | AV_PIX_FMT_FLAG_FLOAT)) != 0 ||
        (pDescriptor->flags & AV_PIX_FMT_FLAG_PLANAR) == 0) {
        return false;
    }
    const int depth = pDescriptor->comp[0].depth;
    const int step = depth > 8 ? 2 : 1;
    for (int i = 0; i < 3; ++i) {
        const AVComponentDescriptor& component = pDescriptor->comp[i];
        if (component.plane != i || component.step != step || component.offset != 0 ||
            component.shift != 0 || component.depth != depth) {
            return false;
        }
    }
    if (depth > 16) {
        return false;
    }
    float kr = 0;
    float kb = 0;
    LumaWeights(colour.iMatrix, kr, kb);
    const float kg = 1.0F - kr - kb;
    const float unit = static_cast<float>(1 << (depth - 8));  // one 8-bit step in samples
    if (colour.iRange == 1) {
        const float top = static_cast<float>((1 << depth) - 1);
        reading.yScale = 1.0F / top;
        reading.yOffset = 0;
        reading.cScale = 1.0F / top;
        reading.cOffset = 128.0F * unit / top;
    } else {
        reading.yScale = 1.0F / (219.0F * unit);
        reading.yOffset = 16.0F / 219.0F;
        reading.cScale = 1.0F / (224.0F * unit);
        reading.cOffset = 128.0F / 224.0F;
    }
    reading.crToR = 2.0F * (1.0F - kr);
    reading.cbToB = 2.0F * (1.0F - kb);
    reading.cbToG = 2.0F * (1.0F - kb) * kb / kg;
    reading.crToG = 2.0F * (1.0F - kr) * kr / kg;
    reading.chromaShiftX = pDescriptor->log2_chroma_w;
    reading.chromaShiftY = pDescriptor->log2_chroma_h;
    reading.wide = step == 2;
    return true;
}
