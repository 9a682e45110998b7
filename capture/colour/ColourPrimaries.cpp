/*
 * Builds the linear-light matrix from a picture's primaries to BT.709's. Each set of primaries and
 * its white point becomes an RGB-to-XYZ matrix. The BT.709 one is inverted and multiplied after
 * the source one. Source primaries that libavutil does not describe, or that give a zero y or a
 * singular matrix, fall back to BT.2020's. The luma weights are the Y row of the source matrix.
 */
#include "capture/colour/ColourPrimaries.h"

extern "C" {
#include <libavutil/csp.h>
}

namespace {

using Matrix = double[3][3];

// A zero denominator gives 0, so the y <= 0 checks below reject that primary or white point.
double Value(AVRational r) {
    return r.den != 0 ? static_cast<double>(r.num) / r.den : 0.0;
}

// Linear RGB of these primaries and white point to CIE XYZ: each primary's XYZ at unit
// luminance, scaled so that red + green + blue make the white point at luminance 1.
bool RgbToXyz(const AVColorPrimariesDesc& desc, Matrix m) {
    const AVCIExy* primaries[3] = {&desc.prim.r, &desc.prim.g, &desc.prim.b};
    Matrix p;
    for (int c = 0; c < 3; ++c) {
        const double x = Value(primaries[c]->x);
        const double y = Value(primaries[c]->y);
        if (y <= 0) {
            return false;
        }
        // Each column holds a primary's XYZ at Y = 1. For example, red at x 0.64, y 0.33 gives X =
        // 1.939, Y = 1 and Z = 0.03 / 0.33 = 0.091.
        p[0][c] = x / y;
        p[1][c] = 1.0;
        p[2][c] = (1.0 - x - y) / y;
    }
    const double wx = Value(desc.wp.x);
    const double wy = Value(desc.wp.y);
    if (wy <= 0) {
        return false;
    }
    // The white point's XYZ at Y = 1. For example, x 0.3127, y 0.3290 gives X = 0.9505 and Z =
    // 1.089.
    const double white[3] = {wx / wy, 1.0, (1.0 - wx - wy) / wy};
    // Solve p x s = white for the primaries' scales s (Cramer's rule).
    const double det = p[0][0] * (p[1][1] * p[2][2] - p[1][2] * p[2][1]) -
                       p[0][1] * (p[1][0] * p[2][2] - p[1][2] * p[2][0]) +
                       p[0][2] * (p[1][0] * p[2][1] - p[1][1] * p[2][0]);
    if (det == 0) {
        return false;
    }
    // Cramer's rule gives each scale: s_c is the determinant of p with column c replaced by white,
    // divided by det. Scaling column c by s_c makes the three columns add up to white, so row 1
    // (Y) sums to 1.
    for (int c = 0; c < 3; ++c) {
        Matrix q;
        for (int r = 0; r < 3; ++r) {
            for (int k = 0; k < 3; ++k) {
                q[r][k] = k == c ? white[r] : p[r][k];
            }
        }
        const double s = (q[0][0] * (q[1][1] * q[2][2] - q[1][2] * q[2][1]) -
                          q[0][1] * (q[1][0] * q[2][2] - q[1][2] * q[2][0]) +
                          q[0][2] * (q[1][0] * q[2][1] - q[1][1] * q[2][0])) /
                         det;
        for (int r = 0; r < 3; ++r) {
            m[r][c] = p[r][c] * s;
        }
    }
    return true;
}

}  // namespace

PrimariesConversion PrimariesConversion::From(AVColorPrimaries primaries) {
    const AVColorPrimariesDesc* pSource = av_csp_primaries_desc_from_id(primaries);
    Matrix source;
    if (pSource == nullptr || !RgbToXyz(*pSource, source)) {
        RgbToXyz(*av_csp_primaries_desc_from_id(AVCOL_PRI_BT2020), source);
    }
    Matrix screen;
    RgbToXyz(*av_csp_primaries_desc_from_id(AVCOL_PRI_BT709), screen);
    Matrix fromXyz;
    InvertMatrix(screen, fromXyz);
    PrimariesConversion conversion;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            double sum = 0;
            for (int k = 0; k < 3; ++k) {
                sum += fromXyz[r][k] * source[k][c];
            }
            conversion.toBt709[r][c] = static_cast<float>(sum);
        }
        // Row 1 of the source matrix is each channel's luminance. These weights sum to 1 because
        // white's Y is 1.
        conversion.luma[r] = static_cast<float>(source[1][r]);
    }
    return conversion;
}

void InvertMatrix(const double m[3][3], double inverse[3][3]) {
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            // The cofactor of (c, r), divided by the determinant.
            const int r1 = (c + 1) % 3;
            const int r2 = (c + 2) % 3;
            const int c1 = (r + 1) % 3;
            const int c2 = (r + 2) % 3;
            inverse[r][c] = (m[r1][c1] * m[r2][c2] - m[r1][c2] * m[r2][c1]) / det;
        }
    }
}
