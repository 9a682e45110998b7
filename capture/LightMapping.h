// Maps the colours of an HDR or wide-gamut picture (its YUV samples, or its RGB of 16 bits a
// channel as swscale gives it, still coded by the picture's transfer) to the 8-bit RGB of an
// ordinary BT.709 SDR screen:
//
//   1. decode the transfer to light relative to reference white, which is 100 nits:
//      PQ: the ST 2084 EOTF, absolute nits divided by 100;
//      HLG: the BT.2100 inverse OETF and the OOTF of a 1000-nit display (system gamma 1.2 on the
//        scene luminance), so that the signal of 100 nits, about 63 %, is reference white (the
//        way an SDR picture mastered into HLG at 100 nits comes out);
//      SDR on BT.2020 primaries: the SDR screen's response (BT.1886: signal^2.4);
//   2. BT.2020 primaries to BT.709 ones, in linear light (colours outside BT.709 lose their
//      negative parts);
//   3. the tone curve: light up to reference white is kept as it is (linear); a colour brighter
//      than white is scaled down until its brightest channel is white, so highlights keep their
//      hue and become as bright as SDR can show (their detail above 100 nits is lost);
//   4. the signal an SDR screen shows that light with (light^(1/2.4), BT.1886), in 8 bits.
// The mapping is display-referred throughout: what the HDR display would show, shown as nearly
// as an SDR screen can.
// Steps 1 and 4 are tables, so a pixel costs a few look-ups and a 3 x 3 product.
//
// Planar YUV pictures (what software decoders give HDR video as: 10 or 12 bits, 4:2:0 to 4:4:4)
// are read straight from their planes, each pixel taking the colour sample that covers it: for
// them, swscale's 16-bit RGB output costs several times the whole mapping.
#pragma once

#include <cstdint>

extern "C" {
#include <libavutil/frame.h>
}

#include "capture/PictureColour.h"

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

    // The reading of pictures of `format` with `colour`'s matrix and range; false when the format
    // is no planar YUV of 8 to 16 bits in this machine's byte order.
    static bool For(AVPixelFormat format, const PictureColour& colour, YuvReading& reading);
};

class LightMapping {
public:
    // The mapping for pictures whose light is coded as `coding` (not plain SDR).
    static const LightMapping& For(LightCoding coding);

    // Maps `width` pixels of red, green, blue (16 bits each, native order) to 8-bit ones.
    void MapRow(const std::uint16_t* pIn, std::uint8_t* pOut, int width) const;

    // Maps row y of a planar YUV picture read as `reading` says to 8-bit red, green, blue.
    void MapYuvRow(const AVFrame* pFrame, const YuvReading& reading, int y,
                   std::uint8_t* pOut) const;

    LightMapping(const LightMapping&) = delete;
    LightMapping& operator=(const LightMapping&) = delete;

private:
    explicit LightMapping(LightCoding coding);

    // Pixels are mapped a chunk of a row at a time.
    static constexpr int kChunk = 256;
    struct Signals {
        float r[kChunk];
        float g[kChunk];
        float b[kChunk];
    };
    // `count` pixels from their signals (0..1, a little beyond for YUV's headroom) to 8-bit RGB;
    // the signals are overwritten.
    void MapSignals(Signals& signals, int count, std::uint8_t* pOut) const;
    template <typename Sample>
    void MapYuvRowOf(const AVFrame* pFrame, const YuvReading& reading, int y,
                     std::uint8_t* pOut) const;

    static constexpr int kDecodeSize = 4096;  // a 16-bit signal's top 12 bits
    static constexpr int kOotfSize = 16384;
    static constexpr int kEncodeSize = 4096;

    LightCoding m_coding;
    float m_decode[kDecodeSize];         // signal 0..1 to linear light
    float m_ootf[kOotfSize];             // HLG: scene luminance 0..1 to the OOTF's gain
    std::uint8_t m_encode[kEncodeSize];  // the root of linear light 0..1 to the screen's signal
};
