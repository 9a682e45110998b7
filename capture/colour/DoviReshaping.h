// The light of a Dolby Vision picture, as its metadata (the RPU that FFmpeg's HEVC decoder attaches
// to each picture as AV_FRAME_DATA_DOVI_METADATA) says to read its base layer:
//
//   1. reshaping: each of the three components is mapped by its curve, a piecewise function of
//      its sample (polynomials of order 1 or 2) or of all three samples (multivariate multiple
//      regression, "MMR": polynomials of order 1 to 3 in the samples and their products), to a
//      signal of 0..1;
//   2. the metadata's YCbCr-to-RGB matrix, after the neutral value's offset is taken off, gives
//      PQ-coded (non-linear) red, green and blue (for profile 5, IPT-PQ-c2: PQ-coded L, M, S);
//   3. the PQ EOTF gives their linear light, which the metadata's RGB-to-LMS matrix takes to LMS,
//      and the Hunt-Pointer-Estevez LMS of BT.2020 (that of ICtCp, BT.2100, without its 4 %
//      crosstalk) takes back to linear BT.2020 red, green and blue.
//
// What comes out is HDR light as an HDR10 picture's PQ signal would give it, and is shown the same
// way (LightMapping), for the brightest light the source holds (its metadata's source_max_pq). The
// enhancement layer of the profiles that have one is never decoded: the base layer with its
// reshaping is what players show too. Every value the stream gives is checked before use: metadata
// that does not fit (a depth other than the picture's, unsorted pivots, a zero denominator, a
// matrix of absurd values) is no metadata, and the picture is drawn from its colour tags.
#pragma once

#include <memory>
#include <vector>

extern "C" {
#include <libavutil/dovi_meta.h>
#include <libavutil/frame.h>
}

#include "capture/colour/PictureColour.h"
#include "capture/colour/YuvReading.h"

class DoviReshaping {
public:
    // The reshaping that pFrame's metadata describes for its samples read as `reading` says;
    // null when the picture carries none or none that can be used.
    static std::unique_ptr<DoviReshaping> Of(const AVFrame* pFrame, const YuvReading& reading);

    // How such pictures are shown: PQ light on BT.2020 primaries, the source's brightest light
    // being what its metadata says.
    PictureColour Colour() const;

    // `count` pixels from their samples (luma, blue and red difference, as stored, in y, cb, cr)
    // to linear BT.2020 light relative to reference white, in place.
    void ToLight(float* y, float* cb, float* cr, int count) const;

    // The light of the brightest channel of the picture's pixels, in nits, measured on a grid of
    // them.
    double PeakNits(const AVFrame* pFrame, const YuvReading& reading) const;

    // One component's curve, its pieces between pivots (sample values).
    struct Curve {
        int pieces = 0;
        float pivots[9] = {};
        bool mmr[8] = {};
        int order[8] = {};
        float poly[8][3] = {};   // x^0, x^1, x^2
        float constant[8] = {};  // MMR
        float mmrCoef[8][3][7] = {};
        bool anyMmr = false;
        // For curves of polynomials only: the signal of every sample value.
        std::vector<float> table;
    };

private:
    // The curves and the colour metadata, checked; false when they cannot be used.
    bool ReadCurves(const AVDOVIDataMapping& mapping, double unit);
    bool ReadColour(const AVDOVIColorMetadata& colour);
    float Reshape(const Curve& curve, float x0, float x1, float x2, int component) const;
    // `count` samples of a curve of one MMR piece, each from the three components' samples.
    void MmrOfOnePiece(const Curve& curve, const float* y, const float* cb, const float* cr,
                       int count, float* pOut) const;

    Curve m_curves[3];
    float m_sampleScale = 1;  // sample value to 0..1
    int m_largestSample = 0;
    float m_yccToRgb[3][3] = {};
    float m_offset[3] = {};
    float m_lmsToRgb[3][3] = {};  // linear: the metadata's RGB-to-LMS, then LMS to BT.2020
    int m_iPeakNits = 0;
};
