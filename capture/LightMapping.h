// Maps the RGB of an HDR or wide-gamut picture (as swscale gives it, 16 bits a channel, still
// coded by the picture's transfer) to the 8-bit RGB of an ordinary BT.709 SDR screen:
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
#pragma once

#include <cstdint>

#include "capture/PictureColour.h"

class LightMapping {
public:
    // The mapping for pictures whose light is coded as `coding` (not plain SDR).
    static const LightMapping& For(LightCoding coding);

    // Maps `width` pixels of red, green, blue (16 bits each, native order) to 8-bit ones.
    void MapRow(const std::uint16_t* pIn, std::uint8_t* pOut, int width) const;

    LightMapping(const LightMapping&) = delete;
    LightMapping& operator=(const LightMapping&) = delete;

private:
    explicit LightMapping(LightCoding coding);

    LightCoding m_coding;
    float m_decode[4096];      // signal (12 bits) to linear light
    float m_ootf[16384];       // HLG: scene luminance (0..1) to the OOTF's gain
    std::uint8_t m_encode[4096];  // the root of linear light 0..1 to the screen's 8-bit signal
};
