/*
 * Scales and fills rectangles of surfaces one destination row at a time. Each row is built as
 * packed blue-green-red bytes and then packed into the destination's format with one RowFromBgr
 * call. The destination rectangle is first clipped per axis to the surface, and only the clipped
 * span is computed. Source rows come through SourceRows, which hands out Bgr24 rows in place and
 * unpacks other formats into one reused scratch row. NearestStretch picks one source row and
 * column per destination pixel, while BoxStretch passes each destination row's source rows to
 * BoxRowFilter between BeginRow and EndRow.
 */
#include "platform/gdi/stretch.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/gdi/halftone.h"

namespace zelkar::gdi {
namespace {

// The destination pixels of one axis that lie inside the destination surface.
VisibleSpan ClipAxis(int start, int length, int surfaceLength) {
    // Works in long long so that start + length cannot overflow int. Example: start -3, length 10,
    // surface 5 gives lo 0 and hi 5, so the span is {3, 8}, which are offsets into the rectangle,
    // not surface coordinates.
    const long long lo = std::max<long long>(start, 0);
    const long long hi = std::min<long long>(static_cast<long long>(start) + length, surfaceLength);
    // A rectangle wholly outside the surface gives an empty span.
    if (hi <= lo) {
        return {0, 0};
    }
    return {static_cast<int>(lo - start), static_cast<int>(hi - start)};
}

// The source pixel under the centre of each visible destination pixel.
std::vector<int> MakeNearestAxis(int sourceLength, int destLength, VisibleSpan span) {
    std::vector<int> source;
    source.reserve(static_cast<std::size_t>(span.Count()));
    for (int d = span.first; d < span.end; ++d) {
        // Destination pixel d has its centre at d + 0.5, which maps to (d + 0.5) * sourceLength /
        // destLength; both are doubled to stay in integers, and 64-bit math avoids overflow.
        // Example: source 3, dest 6, d = 5 gives 11 * 3 / 12 = 2.
        source.push_back(static_cast<int>((2LL * d + 1) * sourceLength / (2LL * destLength)));
    }
    return source;
}

// Gives the source rectangle's rows as blue-green-red bytes, unpacking into a scratch row only
// when the source keeps another format.
class SourceRows {
public:
    // A Bgr24 source gets no scratch, and Bgr reads the empty vector as the sign to return rows in
    // place.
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
            // Bgr24 rows are used in place, offset by rect.x pixels of 3 bytes each.
            return row + static_cast<std::size_t>(m_rect.x) * 3;
        }
        // The scratch row is overwritten by the next call, so a caller must finish with one row
        // before asking for another.
        RowToBgr(m_src.Format(), row, static_cast<std::size_t>(m_rect.x),
                 static_cast<std::size_t>(m_rect.width), m_scratch.data());
        return m_scratch.data();
    }

private:
    const Surface& m_src;
    PixelRect m_rect;
    std::vector<std::uint8_t> m_scratch;
};

void BoxStretch(const Surface& src, const PixelRect& srcRect, Surface& dst,
                const PixelRect& dstRect, VisibleSpan xs, VisibleSpan ys) {
    BoxRowFilter filter(srcRect.width, srcRect.height, dstRect.width, dstRect.height, xs, ys);
    std::vector<std::uint8_t> out(static_cast<std::size_t>(xs.Count()) * 3);
    SourceRows source(src, srcRect);
    for (int r = 0; r < filter.RowCount(); ++r) {
        filter.BeginRow(r);
        for (int i = 0; i < filter.SourceRowCount(r); ++i) {
            // Source rows are passed one at a time because each Bgr call may reuse the same
            // scratch row.
            filter.AddSourceRows(source.Bgr(filter.FirstSourceRow(r) + i), 0, 1);
        }
        filter.EndRow(out.data());
        // r counts visible rows only, so ys.first is added back; the first column is likewise
        // dstRect.x + xs.first.
        RowFromBgr(dst.Format(), out.data(), dst.Row(dstRect.y + ys.first + r),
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
        // rows[r] is relative to srcRect, as SourceRows::Bgr expects.
        const std::uint8_t* bgr = source.Bgr(rows[r]);
        for (std::size_t c = 0; c < cols.size(); ++c) {
            // cols[c] is a pixel of the source rectangle, 3 bytes each in the unpacked row.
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
    // Only the destination is clipped; the source rectangle is taken as lying inside src.
    const VisibleSpan xs = ClipAxis(dstRect.x, dstRect.width, dst.Width());
    const VisibleSpan ys = ClipAxis(dstRect.y, dstRect.height, dst.Height());
    if (xs.Count() == 0 || ys.Count() == 0) {
        return;
    }
    // Any filter other than Box takes the nearest path.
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
    // One row of the colour is built once and packed into every visible row.
    std::vector<std::uint8_t> colour(static_cast<std::size_t>(xs.Count()) * 3);
    for (std::size_t i = 0; i < colour.size(); i += 3) {
        colour[i] = blue;
        colour[i + 1] = green;
        colour[i + 2] = red;
    }
    for (int y = ys.first; y < ys.end; ++y) {
        // y is an offset within rect, so rect.y is added to get the surface row.
        RowFromBgr(dst.Format(), colour.data(), dst.Row(rect.y + y),
                   static_cast<std::size_t>(rect.x + xs.first),
                   static_cast<std::size_t>(xs.Count()));
    }
}

}  // namespace zelkar::gdi
