#include "capture/colour/DoviReshaping.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

extern "C" {
#include <libavutil/dovi_meta.h>
}

#include "capture/colour/ColourPrimaries.h"
#include "capture/colour/ToneCurve.h"

namespace {

// The largest magnitude taken from a matrix of the metadata: real ones stay within a few units.
constexpr double kLargestMatrixValue = 64.0;
// The PQ code of the source's light is one of 12 bits.
constexpr int kLargestPqCode = 4095;

// The part of the side data at `offset`, when a whole T fits there.
template <typename T>
const T* PartAt(const AVFrameSideData& sideData, std::size_t offset) {
    if (offset > sideData.size || sideData.size - offset < sizeof(T) || offset % alignof(T) != 0) {
        return nullptr;
    }
    return reinterpret_cast<const T*>(sideData.data + offset);
}

// A rational of the metadata as a number; false when it is none or out of all reason.
bool ValueOf(AVRational rational, float& value) {
    if (rational.den <= 0) {
        return false;
    }
    const double number = av_q2d(rational);
    if (!(std::fabs(number) <= kLargestMatrixValue)) {
        return false;
    }
    value = static_cast<float>(number);
    return true;
}

bool MatrixOf(const AVRational (&rationals)[9], double matrix[3][3]) {
    for (int i = 0; i < 9; ++i) {
        float value = 0;
        if (!ValueOf(rationals[i], value)) {
            return false;
        }
        matrix[i / 3][i % 3] = value;
    }
    return true;
}

// BT.2100's ICtCp matrix from BT.2020 RGB to LMS: the Hunt-Pointer-Estevez LMS with 4 % crosstalk
// (each of L, M, S takes 4 % of the other two).
constexpr double kIctcpRgbToLms[3][3] = {{1688 / 4096.0, 2146 / 4096.0, 262 / 4096.0},
                                         {683 / 4096.0, 2951 / 4096.0, 462 / 4096.0},
                                         {99 / 4096.0, 309 / 4096.0, 3688 / 4096.0}};
constexpr double kIctcpCrosstalk = 0.04;

void Multiply(const double a[3][3], const double b[3][3], double product[3][3]) {
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            product[r][c] = a[r][0] * b[0][c] + a[r][1] * b[1][c] + a[r][2] * b[2][c];
        }
    }
}

// LMS (Hunt-Pointer-Estevez, without crosstalk) to linear BT.2020 red, green and blue: the inverse
// of ICtCp's matrix with its crosstalk taken out.
void HpeLmsToBt2020(double matrix[3][3]) {
    constexpr double c = kIctcpCrosstalk;
    const double crosstalk[3][3] = {{1 - 2 * c, c, c}, {c, 1 - 2 * c, c}, {c, c, 1 - 2 * c}};
    double withoutCrosstalk[3][3];
    double rgbToLms[3][3];
    InvertMatrix(crosstalk, withoutCrosstalk);
    Multiply(withoutCrosstalk, kIctcpRgbToLms, rgbToLms);
    InvertMatrix(rgbToLms, matrix);
}

// PQ signal 0..1 to linear light relative to reference white, in a table.
constexpr int kPqSize = 4096;
struct PqTable {
    float light[kPqSize];
    PqTable() {
        for (int i = 0; i < kPqSize; ++i) {
            light[i] =
                static_cast<float>(PqEotfNits(i / double(kPqSize - 1)) / kReferenceWhiteNits);
        }
    }
};
const PqTable& Pq() {
    static const PqTable table;
    return table;
}

// 0..1, and 0 for what is not a number (no metadata can make one, but a table index must never
// be one).
inline float Clamp01(float value) {
    return value > 0.0F ? (value < 1.0F ? value : 1.0F) : 0.0F;
}

// The curve of one component from the metadata, checked: 2 to 9 pivots, ascending, within the
// samples' range; methods and orders that exist.
bool CurveOf(const AVDOVIReshapingCurve& source, int largestSample, double unit,
             DoviReshaping::Curve& curve) {
    if (source.num_pivots < 2 || source.num_pivots > AV_DOVI_MAX_PIECES + 1) {
        return false;
    }
    curve.pieces = source.num_pivots - 1;
    for (int i = 0; i < source.num_pivots; ++i) {
        if (source.pivots[i] > largestSample ||
            (i > 0 && source.pivots[i] < source.pivots[i - 1])) {
            return false;
        }
        curve.pivots[i] = source.pivots[i];
    }
    for (int piece = 0; piece < curve.pieces; ++piece) {
        int method = 0;
        std::memcpy(&method, &source.mapping_idc[piece], sizeof method);
        if (method == AV_DOVI_MAPPING_POLYNOMIAL) {
            const int order = source.poly_order[piece];
            if (order < 1 || order > 2) {
                return false;
            }
            curve.order[piece] = order;
            for (int k = 0; k <= order; ++k) {
                curve.poly[piece][k] = static_cast<float>(source.poly_coef[piece][k] * unit);
            }
        } else if (method == AV_DOVI_MAPPING_MMR) {
            const int order = source.mmr_order[piece];
            if (order < 1 || order > 3) {
                return false;
            }
            curve.mmr[piece] = true;
            curve.anyMmr = true;
            curve.order[piece] = order;
            curve.constant[piece] = static_cast<float>(source.mmr_constant[piece] * unit);
            for (int o = 0; o < order; ++o) {
                for (int k = 0; k < 7; ++k) {
                    curve.mmrCoef[piece][o][k] =
                        static_cast<float>(source.mmr_coef[piece][o][k] * unit);
                }
            }
        } else {
            return false;
        }
    }
    return true;
}

// The piece of `curve` that sample value x falls in.
inline int PieceOf(const DoviReshaping::Curve& curve, float x) {
    int piece = 0;
    while (piece + 1 < curve.pieces && x >= curve.pivots[piece + 1]) {
        ++piece;
    }
    return piece;
}

float Polynomial(const DoviReshaping::Curve& curve, int piece, float x) {
    const float* c = curve.poly[piece];
    return c[0] + x * (c[1] + x * c[2]);
}

float Mmr(const DoviReshaping::Curve& curve, int piece, float x0, float x1, float x2) {
    const float terms[7] = {x0, x1, x2, x0 * x1, x0 * x2, x1 * x2, x0 * x1 * x2};
    float sum = curve.constant[piece];
    float powers[7];
    std::copy(std::begin(terms), std::end(terms), std::begin(powers));
    for (int o = 0; o < curve.order[piece]; ++o) {
        for (int k = 0; k < 7; ++k) {
            sum += curve.mmrCoef[piece][o][k] * powers[k];
            powers[k] *= terms[k];
        }
    }
    return sum;
}

}  // namespace

std::unique_ptr<DoviReshaping> DoviReshaping::Of(const AVFrame* pFrame, const YuvReading& reading) {
    const AVFrameSideData* pSideData = av_frame_get_side_data(pFrame, AV_FRAME_DATA_DOVI_METADATA);
    if (pSideData == nullptr || pSideData->data == nullptr) {
        return nullptr;
    }
    const auto* pMetadata = PartAt<AVDOVIMetadata>(*pSideData, 0);
    if (pMetadata == nullptr) {
        return nullptr;
    }
    const auto* pHeader = PartAt<AVDOVIRpuDataHeader>(*pSideData, pMetadata->header_offset);
    const auto* pMapping = PartAt<AVDOVIDataMapping>(*pSideData, pMetadata->mapping_offset);
    const auto* pColour = PartAt<AVDOVIColorMetadata>(*pSideData, pMetadata->color_offset);
    if (pHeader == nullptr || pMapping == nullptr || pColour == nullptr ||
        pHeader->bl_bit_depth != reading.depth || pHeader->coef_log2_denom > 32) {
        return nullptr;
    }
    auto pReshaping = std::make_unique<DoviReshaping>();
    pReshaping->m_largestSample = (1 << reading.depth) - 1;
    pReshaping->m_sampleScale = 1.0F / static_cast<float>(pReshaping->m_largestSample);
    if (!pReshaping->ReadCurves(*pMapping, std::ldexp(1.0, -pHeader->coef_log2_denom)) ||
        !pReshaping->ReadColour(*pColour)) {
        return nullptr;
    }
    return pReshaping;
}

bool DoviReshaping::ReadCurves(const AVDOVIDataMapping& mapping, double unit) {
    for (int c = 0; c < 3; ++c) {
        Curve& curve = m_curves[c];
        if (!CurveOf(mapping.curves[c], m_largestSample, unit, curve)) {
            return false;
        }
        if (curve.anyMmr) {
            continue;
        }
        // Polynomials of one sample: a table of every sample's signal.
        curve.table.resize(static_cast<std::size_t>(m_largestSample) + 1);
        for (int sample = 0; sample <= m_largestSample; ++sample) {
            const float x =
                std::clamp(static_cast<float>(sample), curve.pivots[0], curve.pivots[curve.pieces]);
            curve.table[static_cast<std::size_t>(sample)] =
                Clamp01(Polynomial(curve, PieceOf(curve, x), x * m_sampleScale));
        }
    }
    return true;
}

bool DoviReshaping::ReadColour(const AVDOVIColorMetadata& colour) {
    double yccToRgb[3][3];
    double rgbToLms[3][3];
    if (!MatrixOf(colour.ycc_to_rgb_matrix, yccToRgb) ||
        !MatrixOf(colour.rgb_to_lms_matrix, rgbToLms)) {
        return false;
    }
    for (int i = 0; i < 3; ++i) {
        if (!ValueOf(colour.ycc_to_rgb_offset[i], m_offset[i])) {
            return false;
        }
    }
    double lmsToRgb[3][3];
    double lightToRgb[3][3];
    HpeLmsToBt2020(lmsToRgb);
    Multiply(lmsToRgb, rgbToLms, lightToRgb);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            m_yccToRgb[r][c] = static_cast<float>(yccToRgb[r][c]);
            m_lmsToRgb[r][c] = static_cast<float>(lightToRgb[r][c]);
        }
    }
    // The source's brightest light; a code out of range or below reference white says nothing.
    const int maxPq = colour.source_max_pq;
    const double peak = maxPq <= kLargestPqCode ? PqEotfNits(maxPq / double(kLargestPqCode)) : 0;
    m_iPeakNits = peak >= kReferenceWhiteNits ? static_cast<int>(std::lround(peak))
                                              : static_cast<int>(kPqPeakNits);
    return true;
}

PictureColour DoviReshaping::Colour() const {
    PictureColour colour;
    colour.light = LightCoding::Pq;
    colour.primaries = AVCOL_PRI_BT2020;
    colour.iPeakNits = m_iPeakNits;
    colour.bDolbyVision = true;
    return colour;
}

float DoviReshaping::Reshape(const Curve& curve, float x0, float x1, float x2,
                             int component) const {
    const float own = component == 0 ? x0 : component == 1 ? x1 : x2;
    const float x = std::clamp(own, curve.pivots[0], curve.pivots[curve.pieces]);
    const int piece = PieceOf(curve, x);
    if (!curve.mmr[piece]) {
        return Clamp01(Polynomial(curve, piece, x * m_sampleScale));
    }
    return Clamp01(Mmr(curve, piece, Clamp01(x0 * m_sampleScale), Clamp01(x1 * m_sampleScale),
                       Clamp01(x2 * m_sampleScale)));
}

void DoviReshaping::MmrOfOnePiece(const Curve& curve, const float* y, const float* cb,
                                  const float* cr, int count, float* pOut) const {
    // The piece's coefficients for every term of order 1 to 3 (those beyond its order 0), so that
    // every pixel runs the same arithmetic without branches: a loop of vector instructions.
    float coef[3][7] = {};
    for (int o = 0; o < curve.order[0]; ++o) {
        std::copy(std::begin(curve.mmrCoef[0][o]), std::end(curve.mmrCoef[0][o]),
                  std::begin(coef[o]));
    }
    const float constant = curve.constant[0];
    const float scale = m_sampleScale;
    for (int i = 0; i < count; ++i) {
        const float x0 = std::min(std::max(y[i] * scale, 0.0F), 1.0F);
        const float x1 = std::min(std::max(cb[i] * scale, 0.0F), 1.0F);
        const float x2 = std::min(std::max(cr[i] * scale, 0.0F), 1.0F);
        const float terms[7] = {x0, x1, x2, x0 * x1, x0 * x2, x1 * x2, x0 * x1 * x2};
        float sum = constant;
        for (int k = 0; k < 7; ++k) {
            const float t = terms[k];
            sum += t * (coef[0][k] + t * (coef[1][k] + t * coef[2][k]));
        }
        pOut[i] = std::min(std::max(sum, 0.0F), 1.0F);
    }
}

void DoviReshaping::ToLight(float* y, float* cb, float* cr, int count) const {
    constexpr int kChunk = 256;
    float* const components[3] = {y, cb, cr};
    const float largest = static_cast<float>(m_largestSample);
    for (int first = 0; first < count; first += kChunk) {
        const int n = std::min(kChunk, count - first);
        float reshaped[3][kChunk];
        for (int c = 0; c < 3; ++c) {
            const Curve& curve = m_curves[c];
            const float* const pIn = components[c] + first;
            if (!curve.anyMmr) {
                const float* const pTable = curve.table.data();
                for (int i = 0; i < n; ++i) {
                    const int index =
                        static_cast<int>(std::min(std::max(pIn[i], 0.0F), largest) + 0.5F);
                    reshaped[c][i] = pTable[index];
                }
                continue;
            }
            if (curve.pieces == 1) {
                MmrOfOnePiece(curve, y + first, cb + first, cr + first, n, reshaped[c]);
                continue;
            }
            for (int i = 0; i < n; ++i) {
                reshaped[c][i] = Reshape(curve, y[first + i], cb[first + i], cr[first + i], c);
            }
        }
        const PqTable& pq = Pq();
        const auto& m = m_yccToRgb;
        const auto& l = m_lmsToRgb;
        for (int i = 0; i < n; ++i) {
            const float a = reshaped[0][i] - m_offset[0];
            const float b = reshaped[1][i] - m_offset[1];
            const float d = reshaped[2][i] - m_offset[2];
            float coded[3];
            for (int r = 0; r < 3; ++r) {
                coded[r] = Clamp01(m[r][0] * a + m[r][1] * b + m[r][2] * d);
            }
            const float p = pq.light[static_cast<int>(coded[0] * (kPqSize - 1) + 0.5F)];
            const float q = pq.light[static_cast<int>(coded[1] * (kPqSize - 1) + 0.5F)];
            const float s = pq.light[static_cast<int>(coded[2] * (kPqSize - 1) + 0.5F)];
            y[first + i] = l[0][0] * p + l[0][1] * q + l[0][2] * s;
            cb[first + i] = l[1][0] * p + l[1][1] * q + l[1][2] * s;
            cr[first + i] = l[2][0] * p + l[2][1] * q + l[2][2] * s;
        }
    }
}

namespace {

// Pictures are measured on a staggered grid: every other pixel of every other row for pictures up
// to kLongestMeasuredWhole long, about kGridAcross points across larger ones (as many rows apart
// as points), each measured row's points midway between those of the measured rows around it. Every
// pixel's light costs as much again as the whole mapping of the picture; a quarter of them finds
// nearly the same peak (the curve is chosen for steps of 1/1024 of the PQ signal). An eighth does
// not: on the profile 5 clip it finds a peak a tenth lower, and the picture comes 1 dB further from
// libplacebo's.
constexpr int kLongestMeasuredWhole = 1920;
constexpr int kSmallStep = 2;
constexpr int kGridAcross = 480;

// The samples of row y at every `step`-th pixel from `first` on.
template <typename Sample>
void GatherRow(const AVFrame* pFrame, const YuvReading& reading, int y, int first, int step,
               std::vector<float>& luma, std::vector<float>& cb, std::vector<float>& cr) {
    const auto* pY = reinterpret_cast<const Sample*>(
        pFrame->data[0] + static_cast<std::ptrdiff_t>(y) * pFrame->linesize[0]);
    const int cy = y >> reading.chromaShiftY;
    const auto* pCb = reinterpret_cast<const Sample*>(
        pFrame->data[1] + static_cast<std::ptrdiff_t>(cy) * pFrame->linesize[1]);
    const auto* pCr = reinterpret_cast<const Sample*>(
        pFrame->data[2] + static_cast<std::ptrdiff_t>(cy) * pFrame->linesize[2]);
    luma.clear();
    cb.clear();
    cr.clear();
    for (int x = first; x < pFrame->width; x += step) {
        const int cx = x >> reading.chromaShiftX;
        luma.push_back(pY[x]);
        cb.push_back(pCb[cx]);
        cr.push_back(pCr[cx]);
    }
}

}  // namespace

double DoviReshaping::PeakNits(const AVFrame* pFrame, const YuvReading& reading) const {
    const int longer = std::max(pFrame->width, pFrame->height);
    const int step =
        longer <= kLongestMeasuredWhole ? kSmallStep : std::max(kSmallStep, longer / kGridAcross);
    std::vector<float> luma;
    std::vector<float> cb;
    std::vector<float> cr;
    float brightest = 0;
    for (int y = 0; y < pFrame->height; y += step) {
        const int first = (y / step) % 2 * (step / 2);
        if (reading.wide) {
            GatherRow<std::uint16_t>(pFrame, reading, y, first, step, luma, cb, cr);
        } else {
            GatherRow<std::uint8_t>(pFrame, reading, y, first, step, luma, cb, cr);
        }
        const int count = static_cast<int>(luma.size());
        ToLight(luma.data(), cb.data(), cr.data(), count);
        for (int i = 0; i < count; ++i) {
            brightest = std::max(brightest, std::max(std::max(luma[i], cb[i]), cr[i]));
        }
    }
    return brightest * kReferenceWhiteNits;
}
