#include "capture/compose/DisplayOrientation.h"

#include <cstdlib>

extern "C" {
#include <libavcodec/packet.h>
}

namespace {

int Sign(std::int32_t v) {
    return (v > 0) - (v < 0);
}

// The size of a display matrix: nine 32-bit entries.
constexpr int kMatrixBytes = 9 * 4;

}  // namespace

DisplayOrientation DisplayOrientation::FromMatrix(const std::int32_t matrix[9]) {
    const std::int64_t a = matrix[0];
    const std::int64_t b = matrix[1];
    const std::int64_t c = matrix[3];
    const std::int64_t d = matrix[4];
    // The larger entry of each row decides: a matrix that also scales still turns by its signs.
    if (std::llabs(a) > std::llabs(b) && std::llabs(d) > std::llabs(c)) {
        return DisplayOrientation(Sign(matrix[0]), 0, 0, Sign(matrix[4]));
    }
    if (std::llabs(b) > std::llabs(a) && std::llabs(c) > std::llabs(d)) {
        return DisplayOrientation(0, Sign(matrix[1]), Sign(matrix[3]), 0);
    }
    return DisplayOrientation();
}

DisplayOrientation DisplayOrientation::OfStream(const AVStream* pStream) {
    size_t size = 0;
    const std::uint8_t* data = av_stream_get_side_data(pStream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (data == nullptr || size < kMatrixBytes) {
        return DisplayOrientation();
    }
    return FromMatrix(reinterpret_cast<const std::int32_t*>(data));
}

// The shown point is (a p + c q, b p + d q) of the stored point (p, q); the matrix part is a turn
// or mirror, so its inverse is its transpose: p = a p' + b q', q = c p' + d q'. Coordinates are
// doubled and counted from the centre so that they stay whole numbers.
void DisplayOrientation::StoredPixel(int x, int y, int shownWidth, int shownHeight, int& storedX,
                                     int& storedY) const {
    const int storedWidth = SwapsAxes() ? shownHeight : shownWidth;
    const int storedHeight = SwapsAxes() ? shownWidth : shownHeight;
    const int p2 = 2 * x - (shownWidth - 1);
    const int q2 = 2 * y - (shownHeight - 1);
    storedX = (m_a * p2 + m_b * q2 + storedWidth - 1) / 2;
    storedY = (m_c * p2 + m_d * q2 + storedHeight - 1) / 2;
}
