// Maps the colours of an HDR or wide-gamut picture (its YUV samples, or its RGB of 16 bits a
// channel as swscale gives it, still coded by the picture's transfer) to the 8-bit RGB of an
// ordinary BT.709 SDR screen, as libplacebo (mpv's renderer) shows them with its defaults:
//
//   1. decode the transfer to linear light:
//      PQ: the ST 2084 EOTF, relative to reference white (203 nits);
//      HLG: the BT.2100 inverse OETF, then its OOTF on a 1,000-nit display (the light scaled by
//      its luminance to the power 0.2);
//      SDR on BT.2020 primaries: the SDR screen's response (BT.1886: signal^2.4);
//   2. HDR light: each channel takes 4 % of the others (libplacebo's crosstalk), the colour is
//      scaled by the tone curve's light (ToneCurve) over its luminance, pulled a little towards
//      the curve's light channel by channel, and the crosstalk is taken out;
//   3. the picture's primaries (its tags; BT.2020 where they say none) to BT.709's, in linear
//      light; what falls outside BT.709 is clipped, channel by channel;
//   4. the signal an SDR screen shows that light with, in 8 bits: BT.1886 with the screen's
//      black for HDR light (ToneCurve), light^(1/2.4) for SDR.
// Steps 1, 2 and 4 are tables, so a pixel costs a few look-ups and two 3 x 3 products.
//
// Planar YUV pictures are read straight from their planes (YuvReading.h).
#pragma once

#include <cstdint>

extern "C" {
#include <libavutil/frame.h>
}

#include "capture/colour/ColourPrimaries.h"
#include "capture/colour/PictureColour.h"
#include "capture/colour/YuvReading.h"

class DoviReshaping;

class LightMapping {
public:
    // The mapping for pictures of `colour`, whose light is mapped (not plain SDR). Made on first
    // use and kept for the process's life: pictures differ in few ways (the transfer, the
    // primaries, the source's peak).
    static const LightMapping& For(const PictureColour& colour);

    // Maps `width` pixels of red, green, blue (16 bits each, native order) to 8-bit ones.
    void MapRow(const std::uint16_t* pIn, std::uint8_t* pOut, int width) const;

    // Maps row y of a planar YUV picture read as `reading` says to 8-bit red, green, blue. A
    // Dolby Vision picture's samples are taken to light by its `pReshaping` rather than by its
    // transfer.
    void MapYuvRow(const AVFrame* pFrame, const YuvReading& reading, int y, std::uint8_t* pOut,
                   const DoviReshaping* pReshaping = nullptr) const;

    // Maps rows [y, y + rows) of a planar YUV picture read as `reading` says, in blocks of `block`
    // pixels across and those rows down, to one row of 8-bit red, green, blue: every pixel of a
    // block takes the colour of the block's mean signal. For pictures shown far smaller than they
    // are stored, whose blocks are smaller than a shown pixel: a block's mean costs a few
    // additions a pixel, its mapping far more. `block` is a multiple of the colour samples' span
    // (2^chromaShift), and y of `block`.
    void MapYuvBlocks(const AVFrame* pFrame, const YuvReading& reading, int y, int rows, int block,
                      std::uint8_t* pOut, const DoviReshaping* pReshaping = nullptr) const;

    LightMapping(const LightMapping&) = delete;
    LightMapping& operator=(const LightMapping&) = delete;

private:
    explicit LightMapping(const PictureColour& colour);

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
    // The same from linear light (relative to reference white) rather than signals.
    void MapLight(Signals& light, int count, std::uint8_t* pOut) const;
    // The same from a Dolby Vision picture's samples as stored (luma, blue and red difference in
    // r, g, b), taken to light by its reshaping.
    void MapReshaped(Signals& samples, int count, const DoviReshaping& reshaping,
                     std::uint8_t* pOut) const;
    // HLG's scene light to the light of its 1,000-nit display, relative to reference white.
    void ShowOnHlgDisplay(Signals& signals, int count) const;
    // HDR light (relative to reference white) to the light of the SDR screen.
    void RollOff(Signals& signals, int count) const;

    static constexpr int kDecodeSize = 4096;  // a 16-bit signal's top 12 bits
    static constexpr int kGainSize = 8192;
    static constexpr int kEncodeSize = 4096;

    bool m_bToneMapped;  // HDR light, rolled off by the tone curve
    bool m_bHlg = false;
    PrimariesConversion m_primaries;
    float m_decode[kDecodeSize];  // signal 0..1 to linear light
    // HDR, indexed by the root of light relative to the largest a pixel can have on the source's
    // display (m_lightScale is its inverse): the factor on a pixel's light for its luminance, the
    // screen's light for a channel's light, and for HLG the factor its OOTF puts on scene light
    // of that luminance.
    float m_gain[kGainSize];
    float m_channelLight[kGainSize];
    float m_ootf[kGainSize];
    float m_lightScale = 1;
    // PQ light above the source's peak is clipped to it, channel by channel.
    float m_largestLight = 0;
    std::uint8_t m_encode[kEncodeSize];  // the root of linear light 0..1 to the screen's signal
};
