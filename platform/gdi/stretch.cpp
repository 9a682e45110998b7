#include "platform/gdi/stretch.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace zelkar::gdi {
namespace {

// The destination pixels of one axis that lie inside the destination surface, as offsets from
// the destination rectangle's start: [first, end).
struct VisibleSpan {
    int first;
    int end;
    int Count() const { return end - first; }
};

VisibleSpan ClipAxis(int start, int length, int surfaceLength) {
    const long long lo = std::max<long long>(start, 0);
    const long long hi = std::min<long long>(static_cast<long long>(start) + length, surfaceLength);
    if (hi <= lo) {
        return {0, 0};
    }
    return {static_cast<int>(lo - start), static_cast<int>(hi - start)};
}

// Box-filter weights of one axis. With the destination pixel d covering the source interval
// [d * S / D, (d + 1) * S / D), scaling every coordinate by D makes all ends integers: source
// pixel s covers [s * D, (s + 1) * D) and the overlaps are whole numbers that add up to S for
// every destination pixel. The weights are exact; only the final division rounds.
struct BoxAxis {
    std::vector<int> firstSource;    // per visible destination pixel
    std::vector<int> weightCount;    // per visible destination pixel
    std::vector<std::size_t> start;  // per visible destination pixel, into weights
    std::vector<std::uint32_t> weights;
};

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

// The source pixel under the centre of each visible destination pixel.
std::vector<int> MakeNearestAxis(int sourceLength, int destLength, VisibleSpan span) {
    std::vector<int> source;
    source.reserve(static_cast<std::size_t>(span.Count()));
    for (int d = span.first; d < span.end; ++d) {
        source.push_back(static_cast<int>((2LL * d + 1) * sourceLength / (2LL * destLength)));
    }
    return source;
}

// Gives the source rectangle's rows as blue-green-red bytes, unpacking into a scratch row only
// when the source keeps another format.
class SourceRows {
public:
    SourceRows(const Surface& src, const PixelRect& rect)
        : m_src(src),
          m_rect(rect),
          m_scratch(src.Format() == PixelFormat::Bgr24 ? 0
                                                       : static_cast<std::size_t>(rect.width) * 3) {
    }

    // Row `y` of the rectangle.
    const std::uint8_t* Bgr(int y) {
        const std::uint8_t* row = m_src.Row(m_rect.y + y);
        if (m_scratch.empty()) {
            return row + static_cast<std::size_t>(m_rect.x) * 3;
        }
        RowToBgr(m_src.Format(), row, static_cast<std::size_t>(m_rect.x),
                 static_cast<std::size_t>(m_rect.width), m_scratch.data());
        return m_scratch.data();
    }

private:
    const Surface& m_src;
    PixelRect m_rect;
    std::vector<std::uint8_t> m_scratch;
};

// Adds the source rows under one destination row, each times its weight, into per-byte column
// sums. Run over whole rows of bytes, this is the loop that touches every source pixel, and it
// vectorizes. The sums are kept in float because every product and every sum is a whole number
// below 255 x kMaxBitmapSide < 2^24, which float holds exactly, and float multiplies vectorize
// on every x86-64 processor where 32-bit integer ones do not.
void VerticalBoxPass(const BoxAxis& rows, std::size_t r, SourceRows& source, std::size_t bytes,
                     float* columnSums) {
    static_assert(255.0 * kMaxBitmapSide < 16777216.0, "column sums must stay exact in float");
    std::fill(columnSums, columnSums + bytes, 0.0f);
    const std::uint32_t* w = rows.weights.data() + rows.start[r];
    for (int i = 0; i < rows.weightCount[r]; ++i) {
        const std::uint8_t* bgr = source.Bgr(rows.firstSource[r] + i);
        const auto weight = static_cast<float>(w[i]);
        for (std::size_t v = 0; v < bytes; ++v) {
            columnSums[v] += weight * static_cast<float>(bgr[v]);
        }
    }
}

// Weighs the column sums across each destination pixel and divides by the footprint's area.
void HorizontalBoxPass(const BoxAxis& cols, const float* columnSums, std::uint64_t area,
                       std::uint8_t* out) {
    const std::size_t count = cols.firstSource.size();
    for (std::size_t c = 0; c < count; ++c) {
        const float* p = columnSums + static_cast<std::size_t>(cols.firstSource[c]) * 3;
        const std::uint32_t* w = cols.weights.data() + cols.start[c];
        std::uint64_t b = 0;
        std::uint64_t g = 0;
        std::uint64_t r = 0;
        for (int i = 0, n = cols.weightCount[c]; i < n; ++i, p += 3) {
            b += std::uint64_t{w[i]} * static_cast<std::uint64_t>(p[0]);
            g += std::uint64_t{w[i]} * static_cast<std::uint64_t>(p[1]);
            r += std::uint64_t{w[i]} * static_cast<std::uint64_t>(p[2]);
        }
        out[3 * c] = static_cast<std::uint8_t>((b + area / 2) / area);
        out[3 * c + 1] = static_cast<std::uint8_t>((g + area / 2) / area);
        out[3 * c + 2] = static_cast<std::uint8_t>((r + area / 2) / area);
    }
}

// The rows first, then the columns: a box filter is separable, so the result is the same exact
// weighted mean as summing every covered pixel with the product of its two weights.
void BoxStretch(const Surface& src, const PixelRect& srcRect, Surface& dst,
                const PixelRect& dstRect, VisibleSpan xs, VisibleSpan ys) {
    const BoxAxis cols = MakeBoxAxis(srcRect.width, dstRect.width, xs);
    const BoxAxis rows = MakeBoxAxis(srcRect.height, dstRect.height, ys);
    const std::size_t sourceBytes = static_cast<std::size_t>(srcRect.width) * 3;
    std::vector<float> columnSums(sourceBytes);
    std::vector<std::uint8_t> out(static_cast<std::size_t>(xs.Count()) * 3);
    const std::uint64_t area =
        static_cast<std::uint64_t>(srcRect.width) * static_cast<std::uint64_t>(srcRect.height);
    SourceRows source(src, srcRect);
    for (std::size_t r = 0; r < rows.firstSource.size(); ++r) {
        VerticalBoxPass(rows, r, source, sourceBytes, columnSums.data());
        HorizontalBoxPass(cols, columnSums.data(), area, out.data());
        RowFromBgr(dst.Format(), out.data(), dst.Row(dstRect.y + ys.first + static_cast<int>(r)),
                   static_cast<std::size_t>(dstRect.x + xs.first),
                   static_cast<std::size_t>(xs.Count()));
    }
}

void NearestStretch(const Surface& src, const PixelRect& srcRect, Surface& dst,
                    const PixelRect& dstRect, VisibleSpan xs, VisibleSpan ys) {
    const std::vector<int> cols = MakeNearestAxis(srcRect.width, dstRect.width, xs);
    const std::vector<int> rows = MakeNearestAxis(srcRect.height, dstRect.height, ys);
    std::vector<std::uint8_t> out(cols.size() * 3);
    SourceRows source(src, srcRect);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const std::uint8_t* bgr = source.Bgr(rows[r]);
        for (std::size_t c = 0; c < cols.size(); ++c) {
            const std::uint8_t* p = bgr + static_cast<std::size_t>(cols[c]) * 3;
            out[3 * c] = p[0];
            out[3 * c + 1] = p[1];
            out[3 * c + 2] = p[2];
        }
        RowFromBgr(dst.Format(), out.data(), dst.Row(dstRect.y + ys.first + static_cast<int>(r)),
                   static_cast<std::size_t>(dstRect.x + xs.first), cols.size());
    }
}

}  // namespace

void StretchSurface(const Surface& src, const PixelRect& srcRect, Surface& dst,
                    const PixelRect& dstRect, StretchFilter filter) {
    const VisibleSpan xs = ClipAxis(dstRect.x, dstRect.width, dst.Width());
    const VisibleSpan ys = ClipAxis(dstRect.y, dstRect.height, dst.Height());
    if (xs.Count() == 0 || ys.Count() == 0) {
        return;
    }
    if (filter == StretchFilter::Box) {
        BoxStretch(src, srcRect, dst, dstRect, xs, ys);
    } else {
        NearestStretch(src, srcRect, dst, dstRect, xs, ys);
    }
}

void FillSurface(Surface& dst, const PixelRect& rect, std::uint8_t blue, std::uint8_t green,
                 std::uint8_t red) {
    const VisibleSpan xs = ClipAxis(rect.x, rect.width, dst.Width());
    const VisibleSpan ys = ClipAxis(rect.y, rect.height, dst.Height());
    if (xs.Count() == 0 || ys.Count() == 0) {
        return;
    }
    std::vector<std::uint8_t> colour(static_cast<std::size_t>(xs.Count()) * 3);
    for (std::size_t i = 0; i < colour.size(); i += 3) {
        colour[i] = blue;
        colour[i + 1] = green;
        colour[i + 2] = red;
    }
    for (int y = ys.first; y < ys.end; ++y) {
        RowFromBgr(dst.Format(), colour.data(), dst.Row(rect.y + y),
                   static_cast<std::size_t>(rect.x + xs.first),
                   static_cast<std::size_t>(xs.Count()));
    }
}

}  // namespace zelkar::gdi
