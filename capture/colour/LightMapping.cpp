#include "capture/colour/LightMapping.h"

#include "capture/colour/DoviReshaping.h"
#include "capture/colour/ToneCurve.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>

namespace {

// An SDR screen's response (BT.1886 with a black of 0): light = signal^2.4, white = 1.
constexpr double kSdrGamma = 2.4;

double SdrEotf(double signal) {
    return std::pow(signal, kSdrGamma);
}

double SdrInverseEotf(double light) {
    return std::pow(light, 1.0 / kSdrGamma);
}

// HLG's system gamma on its nominal display (BT.2100).
constexpr double kHlgSystemGamma = 1.2;

// The linear light that a signal of 0..1 codes: PQ relative to reference white, HLG as scene
// light 0..1, SDR as the screen shows it.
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

// The factor on the light of a pixel of luminance `luma` (relative to reference white): the
// screen's light for it over that luminance. Below the light of the screen's black the factor
// stays what it is there (as libplacebo's does): the screen's black over ever less light would
// make the faintest colours, the noise around black among them, as bright as that black.
constexpr double kLightOfScreenBlack = kScreenBlackNits / kReferenceWhiteNits;

double GainFor(const ToneCurve& curve, double luma) {
    luma = std::max(luma, kLightOfScreenBlack);
    return curve.ScreenLight(luma * kReferenceWhiteNits) / luma;
}

// The entry of a table indexed by the root of light (0..1 of the table's top) nearest `light`.
inline int RootIndex(float light, int size) {
    return static_cast<int>(std::sqrt(std::min(std::max(light, 0.0F), 1.0F)) * float(size - 1) +
                            0.5F);
}

// The share of each channel that goes into the others before the tone curve: libplacebo's
// crosstalk (its default, and what its pictures of pure colours show).
constexpr float kCrosstalk = 0.04F;
// How far a colour scaled by the curve of its luminance is pulled towards the colour the curve
// gives channel by channel: in proportion to its luminance, up to kChannelPull from 150 nits on.
// libplacebo's pictures of colour patches show such a pull (colours of much green take some red
// and blue, strong reds and blues darken a little); its own rule is not known here, and this one,
// fitted to the pictures of the HDR table, comes within a few levels of most patches.
constexpr float kChannelPull = 0.30F;
constexpr float kChannelPullSlope = kChannelPull * float(kReferenceWhiteNits / 150.0);

struct MappingKey {
    LightCoding light;
    AVColorPrimaries primaries;
    int iPeakNits;
    bool operator<(const MappingKey& other) const {
        return std::tie(light, primaries, iPeakNits) <
               std::tie(other.light, other.primaries, other.iPeakNits);
    }
};

}  // namespace

const LightMapping& LightMapping::For(const PictureColour& colour) {
    static std::mutex mutex;
    static std::map<MappingKey, std::unique_ptr<LightMapping>> mappings;
    const std::lock_guard<std::mutex> lock(mutex);
    // SDR on BT.2020 primaries is BT.2020's whatever it is tagged with; only HDR light has a peak.
    const MappingKey key{colour.light,
                         colour.light == LightCoding::Sdr2020 ? AVCOL_PRI_BT2020 : colour.primaries,
                         colour.light == LightCoding::Sdr2020 ? 0 : colour.iPeakNits};
    std::unique_ptr<LightMapping>& pMapping = mappings[key];
    if (pMapping == nullptr) {
        PictureColour keyed = colour;
        keyed.primaries = key.primaries;
        keyed.iPeakNits = key.iPeakNits;
        pMapping.reset(new LightMapping(keyed));
    }
    return *pMapping;
}

LightMapping::LightMapping(const PictureColour& colour)
    : m_bToneMapped(colour.light == LightCoding::Pq || colour.light == LightCoding::Hlg),
      m_primaries(PrimariesConversion::From(colour.primaries)) {
    const double peakNits = colour.iPeakNits > 0               ? colour.iPeakNits
                            : colour.light == LightCoding::Hlg ? kHlgPeakNits
                                                               : kPqPeakNits;
    // PQ light above the source's peak is no light the source shows: each of red, green and blue
    // is clipped to the peak before the tone curve (as libplacebo does), so that a colour brighter
    // than the peak turns towards white as it would on the mastering display, rather than keeping
    // its full saturation at the screen's white.
    const double largestLight = colour.light == LightCoding::Pq
                                    ? peakNits / kReferenceWhiteNits
                                    : std::numeric_limits<double>::infinity();
    for (int i = 0; i < kDecodeSize; ++i) {
        m_decode[i] = static_cast<float>(
            std::min(DecodeSignal(colour.light, i / double(kDecodeSize - 1)), largestLight));
    }
    m_largestLight =
        static_cast<float>(std::min(largestLight, double(kPqPeakNits) / kReferenceWhiteNits));
    const ToneCurve curve(peakNits);
    // The largest light, relative to reference white, that a pixel can show on the source's
    // display.
    const double lightTop = colour.light == LightCoding::Pq ? kPqPeakNits / kReferenceWhiteNits
                                                            : kHlgPeakNits / kReferenceWhiteNits;
    m_lightScale = static_cast<float>(1.0 / lightTop);
    m_bHlg = colour.light == LightCoding::Hlg;
    // Each entry takes the curve once (a table takes thousands of its values, each a handful of
    // powers): the gain is the curve's light over the luminance, the same below black.
    const double gainBelowBlack = GainFor(curve, 0.0);
    for (int i = 0; i < kGainSize; ++i) {
        // The middle of the entry's span near black, where the gain's denominator vanishes.
        const double root = std::max(i, 1) / double(kGainSize - 1);
        const double light = root * root * lightTop;
        if (m_bToneMapped) {
            const double screenLight = curve.ScreenLight(light * kReferenceWhiteNits);
            m_gain[i] = static_cast<float>(light < kLightOfScreenBlack ? gainBelowBlack
                                                                       : screenLight / light);
            m_channelLight[i] = static_cast<float>(screenLight);
        } else {
            m_gain[i] = 1.0F;
            m_channelLight[i] = 0.0F;
        }
        // HLG's OOTF: a scene luminance Ys (0..1) is shown at peak x Ys^1.2 on its display.
        m_ootf[i] = m_bHlg ? static_cast<float>(kHlgPeakNits / kReferenceWhiteNits *
                                                std::pow(root * root, kHlgSystemGamma - 1.0))
                           : 0.0F;
    }
    // Indexed by the square root of the light: the screen's inverse response is steep near black,
    // where a table of even steps would lose the darkest levels.
    for (int i = 0; i < kEncodeSize; ++i) {
        const double root = i / double(kEncodeSize - 1);
        const double signal =
            m_bToneMapped ? ScreenInverseEotf(root * root) : SdrInverseEotf(root * root);
        m_encode[i] = static_cast<std::uint8_t>(std::lround(255.0 * signal));
    }
}

void LightMapping::ShowOnHlgDisplay(Signals& signals, int count) const {
    const float* const luma = m_primaries.luma;
    for (int x = 0; x < count; ++x) {
        const float ys = luma[0] * signals.r[x] + luma[1] * signals.g[x] + luma[2] * signals.b[x];
        const float ootf = m_ootf[RootIndex(ys, kGainSize)];
        signals.r[x] *= ootf;
        signals.g[x] *= ootf;
        signals.b[x] *= ootf;
    }
}

// libplacebo's default tone mapping, as its pictures of colour patches show it: each channel
// takes a share of the others (its crosstalk), the colour is scaled by the tone curve of its
// luminance (keeping its hue) and pulled a little towards the colour the curve gives channel by
// channel (kChannelPull), and the crosstalk is taken out again.
void LightMapping::RollOff(Signals& signals, int count) const {
    const float* const luma = m_primaries.luma;
    constexpr float kOwn = 1.0F - 3.0F * kCrosstalk;
    for (int x = 0; x < count; ++x) {
        const float share = kCrosstalk * (signals.r[x] + signals.g[x] + signals.b[x]);
        const float r = kOwn * signals.r[x] + share;
        const float g = kOwn * signals.g[x] + share;
        const float b = kOwn * signals.b[x] + share;
        const float y = luma[0] * r + luma[1] * g + luma[2] * b;
        const float gain = m_gain[RootIndex(y * m_lightScale, kGainSize)];
        const float pull = std::min(kChannelPull, y * kChannelPullSlope);
        const float keep = gain * (1.0F - pull);
        const float mappedR =
            keep * r + pull * m_channelLight[RootIndex(r * m_lightScale, kGainSize)];
        const float mappedG =
            keep * g + pull * m_channelLight[RootIndex(g * m_lightScale, kGainSize)];
        const float mappedB =
            keep * b + pull * m_channelLight[RootIndex(b * m_lightScale, kGainSize)];
        const float shared = kCrosstalk * (mappedR + mappedG + mappedB);
        signals.r[x] = (mappedR - shared) / kOwn;
        signals.g[x] = (mappedG - shared) / kOwn;
        signals.b[x] = (mappedB - shared) / kOwn;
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
    MapLight(signals, count, pOut);
}

void LightMapping::MapLight(Signals& signals, int count, std::uint8_t* pOut) const {
    float* const pR = signals.r;
    float* const pG = signals.g;
    float* const pB = signals.b;
    int index[3][kChunk];
    if (m_bToneMapped) {
        if (m_bHlg) {
            ShowOnHlgDisplay(signals, count);
        }
        RollOff(signals, count);
    }
    const auto& m = m_primaries.toBt709;
    constexpr float kTop = float((kEncodeSize - 1) * (kEncodeSize - 1));
    for (int x = 0; x < count; ++x) {
        const float r = pR[x];
        const float g = pG[x];
        const float b = pB[x];
        const float r709 = std::max(m[0][0] * r + m[0][1] * g + m[0][2] * b, 0.0F);
        const float g709 = std::max(m[1][0] * r + m[1][1] * g + m[1][2] * b, 0.0F);
        const float b709 = std::max(m[2][0] * r + m[2][1] * g + m[2][2] * b, 0.0F);
        // Light above white: HDR light, already rolled off, is clipped channel by channel, as a
        // colour outside BT.709 is; SDR light brighter than white is scaled down to white's
        // level, keeping its hue. The encoding table is indexed by the root of the light.
        const float scale =
            m_bToneMapped ? kTop : kTop / std::max(std::max(std::max(r709, g709), b709), 1.0F);
        index[0][x] = static_cast<int>(std::sqrt(std::min(r709 * scale, kTop)) + 0.5F);
        index[1][x] = static_cast<int>(std::sqrt(std::min(g709 * scale, kTop)) + 0.5F);
        index[2][x] = static_cast<int>(std::sqrt(std::min(b709 * scale, kTop)) + 0.5F);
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

void LightMapping::MapReshaped(Signals& samples, int count, const DoviReshaping& reshaping,
                               std::uint8_t* pOut) const {
    reshaping.ToLight(samples.r, samples.g, samples.b, count);
    const float largest = m_largestLight;
    for (int x = 0; x < count; ++x) {
        samples.r[x] = std::min(std::max(samples.r[x], 0.0F), largest);
        samples.g[x] = std::min(std::max(samples.g[x], 0.0F), largest);
        samples.b[x] = std::min(std::max(samples.b[x], 0.0F), largest);
    }
    MapLight(samples, count, pOut);
}

void LightMapping::MapYuvRow(const AVFrame* pFrame, const YuvReading& reading, int y,
                             std::uint8_t* pOut, const DoviReshaping* pReshaping) const {
    Signals signals;
    for (int first = 0; first < pFrame->width; first += kChunk) {
        const int count = std::min(kChunk, pFrame->width - first);
        std::uint8_t* const pChunkOut = pOut + static_cast<std::ptrdiff_t>(first) * 3;
        if (pReshaping != nullptr) {
            reading.RowSamples(pFrame, y, first, count, signals.r, signals.g, signals.b);
            MapReshaped(signals, count, *pReshaping, pChunkOut);
        } else {
            reading.RowSignals(pFrame, y, first, count, signals.r, signals.g, signals.b);
            MapSignals(signals, count, pChunkOut);
        }
    }
}

void LightMapping::MapYuvBlocks(const AVFrame* pFrame, const YuvReading& reading, int y, int rows,
                                int block, std::uint8_t* pOut,
                                const DoviReshaping* pReshaping) const {
    const int width = pFrame->width;
    YuvReading::BlockMeans means;
    reading.MeansOfBlocks(pFrame, y, rows, block, means);
    const int blocks = static_cast<int>(means.luma.size());
    Signals signals;
    std::uint8_t colours[kChunk * 3];
    for (int first = 0; first < blocks; first += kChunk) {
        const int count = std::min(kChunk, blocks - first);
        if (pReshaping != nullptr) {
            for (int i = 0; i < count; ++i) {
                const auto b = static_cast<std::size_t>(first + i);
                signals.r[i] = means.luma[b];
                signals.g[i] = means.cb[b];
                signals.b[i] = means.cr[b];
            }
            MapReshaped(signals, count, *pReshaping, colours);
        } else {
            for (int i = 0; i < count; ++i) {
                const auto b = static_cast<std::size_t>(first + i);
                reading.Signals(means.luma[b], means.cb[b], means.cr[b], signals.r[i], signals.g[i],
                                signals.b[i]);
            }
            MapSignals(signals, count, colours);
        }
        for (int i = 0; i < count; ++i) {
            const std::uint8_t red = colours[3 * i];
            const std::uint8_t green = colours[3 * i + 1];
            const std::uint8_t blue = colours[3 * i + 2];
            std::uint8_t* pEnd = pOut + 3 * std::min((first + i + 1) * block, width);
            for (std::uint8_t* pPixel = pOut + 3 * (first + i) * block; pPixel < pEnd;
                 pPixel += 3) {
                pPixel[0] = red;
                pPixel[1] = green;
                pPixel[2] = blue;
            }
        }
    }
}
