// The primaries a picture's red, green and blue stand for, as the linear-light matrix that takes
// them to BT.709's (the SDR screen's) and the luminance weights of its own channels.
#pragma once

extern "C" {
#include <libavutil/pixfmt.h>
}

struct PrimariesConversion {
    float toBt709[3][3] = {};
    float luma[3] = {};  // the luminance of each linear channel

    // The conversion from `primaries`; BT.2020's for primaries unknown or unnamed.
    static PrimariesConversion From(AVColorPrimaries primaries);
};

// The inverse of a 3 x 3 matrix (one that has one).
void InvertMatrix(const double matrix[3][3], double inverse[3][3]);
