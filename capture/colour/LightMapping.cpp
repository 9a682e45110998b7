#include "capture/colour/LightMapping.h"

#include "capture/colour/ToneCurve.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>

extern "C" {
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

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

// The factor on the decoded light of a pixel of luminance `luma` (as decoded): the screen's light
// for it over that luminance.
double GainFor(LightCoding coding, const ToneCurve& curve, double luma) {
    if (coding == LightCoding::Hlg) {
        // The OOTF: the display's luminance is peak x Ys^1.2.
        return curve.ScreenLight(kHlgPeakNits * std::pow(luma, kHlgSystemGamma)) / luma;
    }
    return curve.ScreenLight(luma * kReferenceWhiteNits) / luma;
}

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
    for (int i = 0; i < kDecodeSize; ++i) {
        m_decode[i] = static_cast<float>(DecodeSignal(colour.light, i / double(kDecodeSize - 1)));
    }
    const double peakNits = colour.iPeakNits > 0               ? colour.iPeakNits
                            : colour.light == LightCoding::Hlg ? kHlgPeakNits
                                                               : kPqPeakNits;
    const ToneCurve curve(peakNits);
    // The largest luminance a pixel can decode to.
    const double lumaTop =
        colour.light == LightCoding::Pq ? kPqPeakNits / kReferenceWhiteNits : 1.0;
    m_lumaScale = static_cast<float>(1.0 / lumaTop);
    for (int i = 0; i < kGainSize; ++i) {
        // The middle of the entry's span near black, where the gain's denominator vanishes.
        const double root = std::max(i, 1) / double(kGainSize - 1);
        m_gain[i] = m_bToneMapped
                        ? static_cast<float>(GainFor(colour.light, curve, root * root * lumaTop))
                        : 1.0F;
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
    if (m_bToneMapped) {
        const float* const luma = m_primaries.luma;
        for (int x = 0; x < count; ++x) {
            const float y = luma[0] * pR[x] + luma[1] * pG[x] + luma[2] * pB[x];
            const float root = std::sqrt(std::min(std::max(y * m_lumaScale, 0.0F), 1.0F));
            const float gain = m_gain[static_cast<int>(root * (kGainSize - 1) + 0.5F)];
            pR[x] *= gain;
            pG[x] *= gain;
            pB[x] *= gain;
        }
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
