// The reading of planar YUV pictures (what software decoders give HDR video as: 10 or 12 bits,
// 4:2:0 to 4:4:4) straight from their planes, as signals 0..1 of red, green and blue (a little
// beyond for YUV's headroom), still coded by the picture's transfer: pixel by pixel, each pixel
// taking the colour sample that covers it, or as the means of blocks of pixels. For such
// pictures swscale's 16-bit RGB output costs several times the whole light mapping
// (LightMapping.h) that takes these signals.
#pragma once

#include <vector>

extern "C" {
#include <libavutil/frame.h>
}

#include "capture/colour/PictureColour.h"

// How to read one kind of planar YUV picture as signals 0..1 of red, green and blue:
// Y = y x yScale - yOffset, C = c x cScale - cOffset, R = Y + crToR Cr, G = Y - cbToG Cb - crToG
// Cr, B = Y + cbToB Cb.
struct YuvReading {
    float yScale = 0;
    float yOffset = 0;
    float cScale = 0;
    float cOffset = 0;
    float crToR = 0;
    float cbToG = 0;
    float crToG = 0;
    float cbToB = 0;
    int chromaShiftX = 0;  // a colour sample covers 2^shift pixels across and down
    int chromaShiftY = 0;
    bool wide = false;  // samples of 2 bytes (else 1)
    int depth = 8;      // bits a sample

    // The reading of pictures of `format` with `colour`'s matrix and range; false when the format
    // is no planar YUV of 8 to 16 bits in this machine's byte order.
    static bool For(AVPixelFormat format, const PictureColour& colour, YuvReading& reading);

    // The signals of red, green and blue that samples (or means of samples) y, cb, cr code.
    void Signals(float y, float cb, float cr, float& r, float& g, float& b) const {
        const float luma = y * yScale - yOffset;
        const float blue = cb * cScale - cOffset;
        const float red = cr * cScale - cOffset;
        r = luma + crToR * red;
        g = luma - cbToG * blue - crToG * red;
        b = luma + cbToB * blue;
    }

    // The signals of pixels [first, first + count) of row y of a picture read as this says, into
    // pR[0..count), pG and pB.
    void RowSignals(const AVFrame* pFrame, int y, int first, int count, float* pR, float* pG,
                    float* pB) const;
    // The samples as stored (luma, blue and red difference) of those pixels, each with the colour
    // samples that cover it, into pLuma[0..count), pCb and pCr.
    void RowSamples(const AVFrame* pFrame, int y, int first, int count, float* pLuma, float* pCb,
                    float* pCr) const;

    // The mean samples of the blocks of `block` pixels across and rows [y, y + rows) down of a
    // picture read as this says, one a block from the left (the last may be narrower). `block`
    // is a multiple of the colour samples' span (2^chromaShift), and y of `block`. Sums a few
    // samples a pixel, with AVX2 where the processor has it.
    struct BlockMeans {
        std::vector<float> luma;
        std::vector<float> cb;
        std::vector<float> cr;
    };
    void MeansOfBlocks(const AVFrame* pFrame, int y, int rows, int block, BlockMeans& means) const;
};
