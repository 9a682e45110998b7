// The halftone stretch's exact box filter, one destination row at a time. StretchBlt runs it over
// whole bitmaps; a caller whose picture is produced a few rows at a time (the thumbnail capture
// converts its decoded picture band by band) can feed it rows as they come, so the picture never
// needs a full-size copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zelkar::gdi {

// The destination pixels of one axis that are produced, as offsets from the destination
// rectangle's start: [first, end).
struct VisibleSpan {
    int first;
    int end;
    int Count() const { return end - first; }
};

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

BoxAxis MakeBoxAxis(int sourceLength, int destLength, VisibleSpan span);

// Shrinks or enlarges a picture of 3-byte pixels (any channel order; each byte is averaged on its
// own) from sourceWidth x sourceHeight to destWidth x destHeight, producing the destination
// columns `columns` and rows `rows`. Every destination pixel is the area-weighted mean of the
// source pixels its footprint covers, rounded to nearest: the sums are kept in whole numbers, so
// the result does not depend on how the rows arrive.
//
// For each produced row r (0 for the first of `rows`): BeginRow(r), then AddSourceRows with its
// source rows in order (FirstSourceRow(r) onwards, SourceRowCount(r) of them, in as many calls
// as suit the caller), then EndRow.
class BoxRowFilter {
public:
    BoxRowFilter(int sourceWidth, int sourceHeight, int destWidth, int destHeight,
                 VisibleSpan columns, VisibleSpan rows);

    int RowCount() const { return static_cast<int>(m_rows.firstSource.size()); }
    int FirstSourceRow(int r) const { return m_rows.firstSource[static_cast<std::size_t>(r)]; }
    int SourceRowCount(int r) const { return m_rows.weightCount[static_cast<std::size_t>(r)]; }
    // The source columns the produced columns read: a row passed in must hold at least these.
    int EndSourceColumn() const { return m_endColumn; }

    void BeginRow(int r);
    // Adds the next `count` source rows of the current destination row: `first` points at
    // source column 0 of the first of them, the others follow `stride` bytes apart.
    void AddSourceRows(const std::uint8_t* first, std::ptrdiff_t stride, int count);
    // Writes the produced pixels of the current row, 3 bytes each, in the source's byte order.
    void EndRow(std::uint8_t* out);

private:
    void FoldWholeRows();
    std::uint8_t Rounded(std::uint64_t sum) const;

    BoxAxis m_columns;
    BoxAxis m_rows;
    int m_destWidth;
    int m_destHeight;
    std::uint64_t m_area;
    double m_areaAsDouble;
    // The bytes of the source columns that the produced columns read: [m_firstByte, m_endByte).
    std::size_t m_firstByte;
    std::size_t m_endByte;
    int m_endColumn;

    // The current destination row: the weighted column sums of its source rows. Rows that lie
    // wholly inside the row's footprint (weight = destination height, the usual case when
    // shrinking) are first added up unweighted in 16 bits, which is cheap, and folded in with
    // their common weight.
    std::size_t m_row = 0;
    int m_sourceIndex = 0;
    std::vector<std::uint32_t> m_sums;
    std::vector<std::uint16_t> m_wholeRows;
    int m_wholeRowCount = 0;
    bool m_sumsStarted = false;
};

}  // namespace zelkar::gdi
