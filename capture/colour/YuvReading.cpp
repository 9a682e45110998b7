#include "capture/colour/YuvReading.h"

#include <cstddef>
#include <cstdint>

extern "C" {
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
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

// Row y's pixels [first, first + count) as signals, or as the samples stored. What is read goes
// to memory that nothing else here reads or writes, and the reading is a copy of its own: told
// so, the compiler need not reload the samples or the reading after every store, and takes the
// loop as vector instructions.
template <typename Sample, bool kAsSignals>
void ReadRow(const YuvReading reading, const AVFrame* pFrame, int y, int first, int count,
             float* __restrict pFirst, float* __restrict pSecond, float* __restrict pThird) {
    const std::uint8_t* pY = pFrame->data[0] + static_cast<std::ptrdiff_t>(y) * pFrame->linesize[0];
    const int cy = y >> reading.chromaShiftY;
    const std::uint8_t* pCb =
        pFrame->data[1] + static_cast<std::ptrdiff_t>(cy) * pFrame->linesize[1];
    const std::uint8_t* pCr =
        pFrame->data[2] + static_cast<std::ptrdiff_t>(cy) * pFrame->linesize[2];
    for (int i = 0; i < count; ++i) {
        const int x = first + i;
        const int cx = x >> reading.chromaShiftX;
        const float luma = SampleAt<Sample>(pY, x);
        const float cb = SampleAt<Sample>(pCb, cx);
        const float cr = SampleAt<Sample>(pCr, cx);
        if constexpr (kAsSignals) {
            reading.Signals(luma, cb, cr, pFirst[i], pSecond[i], pThird[i]);
        } else {
            pFirst[i] = luma;
            pSecond[i] = cb;
            pThird[i] = cr;
        }
    }
}

// Adds rows of `width` samples column by column into `sums`, two rows at a time (the sums are
// read and written half as often). Compiled for AVX2 too, where the processor has it; sums of 16
// bits, where they cannot overflow, take twice as many columns an instruction as those of 32.
template <typename Sample, typename Sum>
inline void AddRowsTo(const std::uint8_t* pFirst, std::ptrdiff_t stride, int rows, int width,
                      Sum* pSums) {
    int r = 0;
    for (; r + 1 < rows; r += 2) {
        const auto* pA = reinterpret_cast<const Sample*>(pFirst + r * stride);
        const auto* pB = reinterpret_cast<const Sample*>(pFirst + (r + 1) * stride);
        for (int x = 0; x < width; ++x) {
            pSums[x] = static_cast<Sum>(pSums[x] + pA[x] + pB[x]);
        }
    }
    if (r < rows) {
        const auto* pA = reinterpret_cast<const Sample*>(pFirst + r * stride);
        for (int x = 0; x < width; ++x) {
            pSums[x] = static_cast<Sum>(pSums[x] + pA[x]);
        }
    }
}

__attribute__((target_clones("avx2", "default"))) void AddWideRows(const std::uint8_t* pFirst,
                                                                   std::ptrdiff_t stride, int rows,
                                                                   int width,
                                                                   std::uint32_t* pSums) {
    AddRowsTo<std::uint16_t>(pFirst, stride, rows, width, pSums);
}

__attribute__((target_clones("avx2", "default"))) void AddNarrowRows(const std::uint8_t* pFirst,
                                                                     std::ptrdiff_t stride,
                                                                     int rows, int width,
                                                                     std::uint32_t* pSums) {
    AddRowsTo<std::uint8_t>(pFirst, stride, rows, width, pSums);
}

__attribute__((target_clones("avx2", "default"))) void AddWideRowsShort(const std::uint8_t* pFirst,
                                                                        std::ptrdiff_t stride,
                                                                        int rows, int width,
                                                                        std::uint16_t* pSums) {
    AddRowsTo<std::uint16_t>(pFirst, stride, rows, width, pSums);
}

__attribute__((target_clones("avx2", "default"))) void AddNarrowRowsShort(
    const std::uint8_t* pFirst, std::ptrdiff_t stride, int rows, int width, std::uint16_t* pSums) {
    AddRowsTo<std::uint8_t>(pFirst, stride, rows, width, pSums);
}

// Rows [first, end) of plane `plane`, `width` samples of at most `largest` each, added up column
// by column into `sums`.
template <typename Sample>
void AddColumns(const AVFrame* pFrame, int plane, int first, int end, int width, int largest,
                std::vector<std::uint32_t>& sums) {
    const std::ptrdiff_t stride = pFrame->linesize[plane];
    const std::uint8_t* pFirst = pFrame->data[plane] + static_cast<std::ptrdiff_t>(first) * stride;
    const int rows = end - first;
    if (static_cast<long>(rows) * largest <= 0xFFFF) {
        std::vector<std::uint16_t> shortSums(static_cast<std::size_t>(width), 0);
        if (sizeof(Sample) == 2) {
            AddWideRowsShort(pFirst, stride, rows, width, shortSums.data());
        } else {
            AddNarrowRowsShort(pFirst, stride, rows, width, shortSums.data());
        }
        sums.assign(shortSums.begin(), shortSums.end());
        return;
    }
    sums.assign(static_cast<std::size_t>(width), 0);
    if (sizeof(Sample) == 2) {
        AddWideRows(pFirst, stride, rows, width, sums.data());
    } else {
        AddNarrowRows(pFirst, stride, rows, width, sums.data());
    }
}

// The means of spans of `span` column sums (the last one may be shorter), each sum over `rows`
// rows: one a span. The sums fit 31 bits (blocks are far smaller than 32,768 samples). Added a
// column of every span at a time: long loops without branches, where the spans' own short loops
// would mostly be mispredicted branches.
void SpanMeans(const std::vector<std::uint32_t>& sums, int span, int rows,
               std::vector<float>& means) {
    const int width = static_cast<int>(sums.size());
    const int whole = width / span;
    const int rest = width - whole * span;
    means.assign(static_cast<std::size_t>(whole + (rest > 0 ? 1 : 0)), 0.0F);
    const std::uint32_t* const pSums = sums.data();
    float* const pMeans = means.data();
    std::vector<std::int32_t> spanSums(static_cast<std::size_t>(whole), 0);
    std::int32_t* const pSpanSums = spanSums.data();
    for (int column = 0; column < span; ++column) {
        for (int i = 0; i < whole; ++i) {
            pSpanSums[i] += static_cast<std::int32_t>(pSums[i * span + column]);
        }
    }
    const float unit = 1.0F / static_cast<float>(span * rows);
    for (int i = 0; i < whole; ++i) {
        pMeans[i] = static_cast<float>(pSpanSums[i]) * unit;
    }
    if (rest > 0) {
        std::int64_t sum = 0;
        for (int x = whole * span; x < width; ++x) {
            sum += pSums[x];
        }
        pMeans[whole] = static_cast<float>(sum) / static_cast<float>(rest * rows);
    }
}

template <typename Sample>
void MeansOfBlocksOf(const YuvReading& reading, const AVFrame* pFrame, int y, int rows, int block,
                     YuvReading::BlockMeans& means) {
    const int width = pFrame->width;
    const int chromaWidth = -((-width) >> reading.chromaShiftX);
    const int chromaFirst = y >> reading.chromaShiftY;
    const int chromaEnd = ((y + rows - 1) >> reading.chromaShiftY) + 1;
    const int chromaBlock = block >> reading.chromaShiftX;
    std::vector<std::uint32_t> sums;
    const int largest = (1 << reading.depth) - 1;
    AddColumns<Sample>(pFrame, 0, y, y + rows, width, largest, sums);
    SpanMeans(sums, block, rows, means.luma);
    AddColumns<Sample>(pFrame, 1, chromaFirst, chromaEnd, chromaWidth, largest, sums);
    SpanMeans(sums, chromaBlock, chromaEnd - chromaFirst, means.cb);
    AddColumns<Sample>(pFrame, 2, chromaFirst, chromaEnd, chromaWidth, largest, sums);
    SpanMeans(sums, chromaBlock, chromaEnd - chromaFirst, means.cr);
}

}  // namespace

void YuvReading::RowSignals(const AVFrame* pFrame, int y, int first, int count, float* pR,
                            float* pG, float* pB) const {
    if (wide) {
        ReadRow<std::uint16_t, true>(*this, pFrame, y, first, count, pR, pG, pB);
    } else {
        ReadRow<std::uint8_t, true>(*this, pFrame, y, first, count, pR, pG, pB);
    }
}

void YuvReading::RowSamples(const AVFrame* pFrame, int y, int first, int count, float* pLuma,
                            float* pCb, float* pCr) const {
    if (wide) {
        ReadRow<std::uint16_t, false>(*this, pFrame, y, first, count, pLuma, pCb, pCr);
    } else {
        ReadRow<std::uint8_t, false>(*this, pFrame, y, first, count, pLuma, pCb, pCr);
    }
}

void YuvReading::MeansOfBlocks(const AVFrame* pFrame, int y, int rows, int block,
                               BlockMeans& means) const {
    if (wide) {
        MeansOfBlocksOf<std::uint16_t>(*this, pFrame, y, rows, block, means);
    } else {
        MeansOfBlocksOf<std::uint8_t>(*this, pFrame, y, rows, block, means);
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
    reading.depth = depth;
    return true;
}
