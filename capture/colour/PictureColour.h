// What a decoded picture's colour tags say about turning it into the red, green and blue of an
// ordinary (BT.709, SDR) screen: the matrix and range of its YUV samples, and whether its light
// must be mapped first (HDR transfers, BT.2020 primaries). Untagged pictures are converted as they
// always were: swscale's default matrix (BT.601) and the range their pixel format implies.
#pragma once

extern "C" {
#include <libavutil/frame.h>
}

// How the picture's light is coded, when it is not plain SDR of BT.709 primaries.
enum class LightCoding {
    Sdr,      // converted straight to RGB24, as swscale gives it
    Sdr2020,  // SDR (any SDR transfer) on BT.2020 primaries
    Pq,       // SMPTE ST 2084 (HDR10)
    Hlg,      // ARIB STD-B67, hybrid log-gamma
};

struct PictureColour {
    // One of swscale's SWS_CS_* matrices; kDefaultMatrix when the picture names none swscale has.
    int iMatrix = kDefaultMatrix;
    // 1 full, 0 limited, kRangeOfFormat when the picture's format alone decides.
    int iRange = kRangeOfFormat;
    LightCoding light = LightCoding::Sdr;
    // For pictures whose light is mapped: the primaries of their red, green and blue, and the
    // brightest light their source holds, in nits (0 when the stream does not tell).
    AVColorPrimaries primaries = AVCOL_PRI_UNSPECIFIED;
    int iPeakNits = 0;
    // Dolby Vision: the samples are read through the picture's own metadata (DoviReshaping),
    // which gives PQ light on BT.2020 primaries.
    bool bDolbyVision = false;

    static constexpr int kDefaultMatrix = -1;
    static constexpr int kRangeOfFormat = -1;

    // Whether the light is mapped after the conversion to RGB.
    bool MapsLight() const { return light != LightCoding::Sdr; }

    // The colour of pFrame as its tags, pixel format and transfer say.
    static PictureColour Of(const AVFrame* pFrame);

    bool operator==(const PictureColour&) const = default;
};
