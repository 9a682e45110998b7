#include "platform/gdi/halftone.h"

#include <immintrin.h>

#include <algorithm>
#include <cstring>

#include "platform/gdi/surface.h"

namespace zelkar::gdi {
namespace {

// 16-bit sums of unweighted rows stay exact for this many rows of bytes: 255 x 257 = 65535.
constexpr int kWholeRowsPerFold = 257;

// The loops that touch every source byte. Those that weigh a row add each byte times the weight
// to 32-bit sums; those that take whole rows add bytes to 16-bit sums. Each has a version for
// processors with AVX2, chosen when the program loads.

__attribute__((target_clones("avx2", "default"))) void StoreWeighted(const std::uint8_t* pixels,
                                                                     std::size_t bytes,
                                                                     std::uint32_t weight,
                                                                     std::uint32_t* sums) {
    for (std::size_t v = 0; v < bytes; ++v) {
        sums[v] = weight * pixels[v];
    }
}

__attribute__((target_clones("avx2", "default"))) void AddWeighted(const std::uint8_t* pixels,
                                                                   std::size_t bytes,
                                                                   std::uint32_t weight,
                                                                   std::uint32_t* sums) {
    for (std::size_t v = 0; v < bytes; ++v) {
        sums[v] += weight * pixels[v];
    }
}

__attribute__((target_clones("avx2", "default"))) void FoldSums(const std::uint16_t* wholeRows,
                                                                std::size_t bytes,
                                                                std::uint32_t weight, bool start,
                                                                std::uint32_t* sums) {
    if (start) {
        for (std::size_t v = 0; v < bytes; ++v) {
            sums[v] = weight * wholeRows[v];
        }
    } else {
        for (std::size_t v = 0; v < bytes; ++v) {
            sums[v] += weight * wholeRows[v];
        }
    }
}

// The bytes [v, bytes) that do not fill a register, one by one.
void AccumulateTail(const std::uint8_t* first, std::ptrdiff_t stride, int rows, std::size_t v,
                    std::size_t bytes, bool start, std::uint16_t* sums) {
    for (; v < bytes; ++v) {
        unsigned sum = start ? 0 : sums[v];
        for (int r = 0; r < rows; ++r) {
            sum += first[static_cast<std::ptrdiff_t>(r) * stride + static_cast<std::ptrdiff_t>(v)];
        }
        sums[v] = static_cast<std::uint16_t>(sum);
    }
}

// Adds `rows` rows of bytes, `stride` apart, to (or, with `start`, into) 16-bit sums. A column of
// 32 bytes is summed over all the rows in registers before its sums are stored, so the sums are
// read and written once per call rather than once per row. The caller keeps the count of rows
// added within what 16 bits hold.
__attribute__((target("avx2"))) void AccumulateRowsAvx2(const std::uint8_t* first,
                                                        std::ptrdiff_t stride, int rows,
                                                        std::size_t bytes, bool start,
                                                        std::uint16_t* sums) {
    std::size_t v = 0;
    for (; v + 32 <= bytes; v += 32) {
        auto* column = reinterpret_cast<__m256i*>(sums + v);
        __m256i low = start ? _mm256_setzero_si256() : _mm256_loadu_si256(column);
        __m256i high = start ? _mm256_setzero_si256() : _mm256_loadu_si256(column + 1);
        const std::uint8_t* p = first + v;
        for (int r = 0; r < rows; ++r, p += stride) {
            const auto* bytes32 = reinterpret_cast<const __m128i*>(p);
            low = _mm256_add_epi16(low, _mm256_cvtepu8_epi16(_mm_loadu_si128(bytes32)));
            high = _mm256_add_epi16(high, _mm256_cvtepu8_epi16(_mm_loadu_si128(bytes32 + 1)));
        }
        _mm256_storeu_si256(column, low);
        _mm256_storeu_si256(column + 1, high);
    }
    AccumulateTail(first, stride, rows, v, bytes, start, sums);
}

void AccumulateRowsSse2(const std::uint8_t* first, std::ptrdiff_t stride, int rows,
                        std::size_t bytes, bool start, std::uint16_t* sums) {
    const __m128i zero = _mm_setzero_si128();
    std::size_t v = 0;
    for (; v + 16 <= bytes; v += 16) {
        auto* column = reinterpret_cast<__m128i*>(sums + v);
        __m128i low = start ? zero : _mm_loadu_si128(column);
        __m128i high = start ? zero : _mm_loadu_si128(column + 1);
        const std::uint8_t* p = first + v;
        for (int r = 0; r < rows; ++r, p += stride) {
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            low = _mm_add_epi16(low, _mm_unpacklo_epi8(b, zero));
            high = _mm_add_epi16(high, _mm_unpackhi_epi8(b, zero));
        }
        _mm_storeu_si128(column, low);
        _mm_storeu_si128(column + 1, high);
    }
    AccumulateTail(first, stride, rows, v, bytes, start, sums);
}

void AccumulateRows(const std::uint8_t* first, std::ptrdiff_t stride, int rows, std::size_t bytes,
                    bool start, std::uint16_t* sums) {
    static const bool hasAvx2 = __builtin_cpu_supports("avx2");
    if (hasAvx2) {
        AccumulateRowsAvx2(first, stride, rows, bytes, start, sums);
    } else {
        AccumulateRowsSse2(first, stride, rows, bytes, start, sums);
    }
}

}  // namespace

BoxAxis MakeBoxAxis(int sourceLength, int destLength, VisibleSpan span) {
    BoxAxis axis;
    const auto count = static_cast<std::size_t>(span.Count());
    axis.firstSource.reserve(count);
    axis.weightCount.reserve(count);
    axis.start.reserve(count);
    const long long S = sourceLength;
    const long long D = destLength;
    for (int d = span.first; d < span.end; ++d) {
        const long long lo = d * S;
        const long long hi = (d + 1) * S;
        const long long firstSource = lo / D;
        const long long lastSource = (hi - 1) / D;
        axis.firstSource.push_back(static_cast<int>(firstSource));
        axis.weightCount.push_back(static_cast<int>(lastSource - firstSource + 1));
        axis.start.push_back(axis.weights.size());
        for (long long s = firstSource; s <= lastSource; ++s) {
            const long long overlap = std::min(hi, (s + 1) * D) - std::max(lo, s * D);
            axis.weights.push_back(static_cast<std::uint32_t>(overlap));
        }
    }
    return axis;
}

BoxRowFilter::BoxRowFilter(int sourceWidth, int sourceHeight, int destWidth, int destHeight,
                           VisibleSpan columns, VisibleSpan rows)
    : m_columns(MakeBoxAxis(sourceWidth, destWidth, columns)),
      m_rows(MakeBoxAxis(sourceHeight, destHeight, rows)),
      m_destWidth(destWidth),
      m_destHeight(destHeight),
      m_area(static_cast<std::uint64_t>(sourceWidth) * static_cast<std::uint64_t>(sourceHeight)),
      m_areaAsDouble(static_cast<double>(m_area)),
      m_firstByte(0),
      m_endByte(0),
      m_endColumn(0) {
    static_assert(255.0 * kMaxBitmapSide < 4294967296.0, "weighted column sums fit 32 bits");
    static_assert(1.0 * kMaxBitmapSide * kMaxBitmapSide < 4294967296.0, "areas fit 32 bits");
    if (!m_columns.firstSource.empty()) {
        const std::size_t last = m_columns.firstSource.size() - 1;
        m_endColumn = m_columns.firstSource[last] + m_columns.weightCount[last];
        m_firstByte = static_cast<std::size_t>(m_columns.firstSource[0]) * 3;
        m_endByte = static_cast<std::size_t>(m_endColumn) * 3;
    }
    m_sums.resize(m_endByte - m_firstByte);
    m_wholeRows.resize(m_endByte - m_firstByte);
}

void BoxRowFilter::BeginRow(int r) {
    m_row = static_cast<std::size_t>(r);
    m_sourceIndex = 0;
    m_wholeRowCount = 0;
    m_sumsStarted = false;
}

void BoxRowFilter::AddSourceRows(const std::uint8_t* first, std::ptrdiff_t stride, int count) {
    count = std::min(count, m_rows.weightCount[m_row] - m_sourceIndex);
    const std::uint32_t* weights = m_rows.weights.data() + m_rows.start[m_row];
    const auto whole = static_cast<std::uint32_t>(m_destHeight);
    const std::size_t bytes = m_sums.size();
    int i = 0;
    while (i < count) {
        const std::uint32_t weight = weights[m_sourceIndex];
        const std::uint8_t* row = first + static_cast<std::ptrdiff_t>(i) * stride + m_firstByte;
        if (weight != whole) {
            if (m_sumsStarted) {
                AddWeighted(row, bytes, weight, m_sums.data());
            } else {
                StoreWeighted(row, bytes, weight, m_sums.data());
                m_sumsStarted = true;
            }
            ++i;
            ++m_sourceIndex;
            continue;
        }
        // A run of whole rows, as long as 16-bit sums allow.
        int run = 1;
        while (i + run < count && weights[m_sourceIndex + run] == whole &&
               m_wholeRowCount + run < kWholeRowsPerFold) {
            ++run;
        }
        AccumulateRows(row, stride, run, bytes, m_wholeRowCount == 0, m_wholeRows.data());
        m_wholeRowCount += run;
        if (m_wholeRowCount == kWholeRowsPerFold) {
            FoldWholeRows();
        }
        i += run;
        m_sourceIndex += run;
    }
}

// Adds the unweighted rows, each of weight destination height, to the weighted sums.
void BoxRowFilter::FoldWholeRows() {
    if (m_wholeRowCount == 0) {
        return;
    }
    FoldSums(m_wholeRows.data(), m_sums.size(), static_cast<std::uint32_t>(m_destHeight),
             !m_sumsStarted, m_sums.data());
    m_sumsStarted = true;
    m_wholeRowCount = 0;
}

// Weighs the column sums across each produced pixel and divides by the footprint's area. A
// produced pixel's columns lie wholly inside its footprint (weight = destination width) except
// at its two ends, so its sum is the destination width times the plain sum of its columns, less
// what the two end columns lack of a whole weight: additions instead of multiplications.
void BoxRowFilter::EndRow(std::uint8_t* out) {
    FoldWholeRows();
    const std::uint64_t whole = static_cast<std::uint64_t>(m_destWidth);
    const std::size_t count = m_columns.firstSource.size();
    for (std::size_t c = 0; c < count; ++c) {
        const std::uint32_t* first =
            m_sums.data() + static_cast<std::size_t>(m_columns.firstSource[c]) * 3 - m_firstByte;
        const int n = m_columns.weightCount[c];
        const std::uint32_t* last = first + static_cast<std::size_t>(n - 1) * 3;
        std::uint64_t plain[3] = {0, 0, 0};
        for (const std::uint32_t* p = first; p <= last; p += 3) {
            plain[0] += p[0];
            plain[1] += p[1];
            plain[2] += p[2];
        }
        const std::uint32_t* w = m_columns.weights.data() + m_columns.start[c];
        const std::uint64_t lackFirst = whole - w[0];
        const std::uint64_t lackLast = n > 1 ? whole - w[n - 1] : 0;
        for (std::size_t k = 0; k < 3; ++k) {
            out[3 * c + k] = Rounded(whole * plain[k] - lackFirst * first[k] - lackLast * last[k]);
        }
    }
}

// The sum divided by the area, rounded to nearest (halves up). Done in double precision, which is
// exact here: the rounded numerator is below 2^53 and the area below 2^32, so a quotient that is
// not a whole number lies further below the next whole number (at least 1 / area, relative 2^-40
// for results up to 255) than double rounding can carry it.
std::uint8_t BoxRowFilter::Rounded(std::uint64_t sum) const {
    return static_cast<std::uint8_t>(static_cast<double>(sum + m_area / 2) / m_areaAsDouble);
}

}  // namespace zelkar::gdi
