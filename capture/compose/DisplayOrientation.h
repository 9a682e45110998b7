// How a video's pictures are shown: turned by a multiple of 90 degrees and perhaps mirrored, as
// the display matrix of its stream says. A phone stores its video as the camera sensor sees it
// and records how to turn it; players turn it back before showing it.
#pragma once

#include <cstdint>

extern "C" {
#include <libavformat/avformat.h>
}

class DisplayOrientation {
public:
    // The picture as stored.
    DisplayOrientation() = default;

    // From a display matrix as FFmpeg gives it (a, b, u, c, d, v, x, y, w; a to d in 16.16 fixed
    // point): a point (p, q) of the stored picture is shown at (a p + c q, b p + d q), counted
    // from the picture's centre, x to the right and y down. Only quarter turns and mirrors are
    // recognised; any other matrix (a free angle, a singular one) leaves the picture as stored.
    static DisplayOrientation FromMatrix(const std::int32_t matrix[9]);

    // The orientation the stream's display matrix gives; as stored when it has none.
    static DisplayOrientation OfStream(const AVStream* pStream);

    // Whether the picture is shown turned by a quarter, its width becoming its height.
    bool SwapsAxes() const { return m_a == 0; }

    // The stored pixel shown at (x, y) of the shown picture of shownWidth x shownHeight.
    void StoredPixel(int x, int y, int shownWidth, int shownHeight, int& storedX,
                     int& storedY) const;

    bool operator==(const DisplayOrientation&) const = default;

private:
    DisplayOrientation(int a, int b, int c, int d) : m_a(a), m_b(b), m_c(c), m_d(d) {}

    // The matrix's rotation and mirror part, each entry -1, 0 or 1.
    int m_a = 1;
    int m_b = 0;
    int m_c = 0;
    int m_d = 1;
};
