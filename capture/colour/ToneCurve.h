// The light curves of HDR video and the tone curve that brings HDR light down to an SDR screen, as
// the players that follow libplacebo show it (mpv, and what its defaults draw):
//
//   - reference white, the light of a white sheet of paper in the picture, is 203 nits (BT.2408);
//     an SDR screen's white stands for that light;
//   - HLG is shown on its nominal display of 1,000 nits (BT.2100: system gamma 1.2 on the scene's
//     luminance), so 75 % of the signal is 203 nits;
//   - the curve is chosen by the source's peak, as libplacebo's automatic choice is (measured on
//     its pictures of grey patches): up to twice reference white (406 nits), ITU-R BT.2390's
//     EETF in the PQ domain, which leaves the light as it is but for a knee just under the peak
//     and a toe that lifts the source's black to the screen's; up to 2,000 nits (every HLG
//     picture, and PQ mastered for displays up to that) the curve of ITU-R BT.2446 Method A;
//     brighter sources a spline in the PQ domain that keeps the light up to about 17 nits and
//     bends the rest into white, with the screen's black taken off at the end;
//   - the SDR screen is BT.1886's with a black of a thousandth of its white (libplacebo's
//     screen): the signal of Method A and of the spline is shown with that response, and the
//     pixel's light, scaled by the curve's light over its luminance, is coded back with it. On
//     greys the black cancels out; on a colour of little luminance (a dark blue or red) it does
//     not: the black lifts the curve's light, so the colour's channels come out brighter than
//     without it, as libplacebo shows them.
//
// A curve takes the luminance of a pixel, in nits, to the light that screen shows for it,
// relative to its white (its black .. 1).
#pragma once

// Reference white, in nits: what an SDR screen's white shows.
constexpr double kReferenceWhiteNits = 203.0;
// HLG's nominal display peak and the PQ peak assumed when the stream does not tell its own.
constexpr double kHlgPeakNits = 1000.0;
constexpr double kPqPeakNits = 10000.0;
// The SDR screen's black, in the nits of the source: a thousandth of its white.
constexpr double kScreenBlackNits = kReferenceWhiteNits / 1000.0;

// SMPTE ST 2084 (BT.2100 PQ): signal 0..1 to absolute light, 0..10000 nits, and back.
double PqEotfNits(double signal);
double PqInverseEotf(double nits);

// BT.2100 HLG inverse OETF: signal 0..1 to scene light 0..1.
double HlgInverseOetf(double signal);

// The SDR screen's response (BT.1886, its black a thousandth of its white): signal 0..1 to light
// relative to its white, and back (light below its black gives 0).
double ScreenEotf(double signal);
double ScreenInverseEotf(double light);

class ToneCurve {
public:
    // The curve for a source whose brightest light is peakNits.
    explicit ToneCurve(double peakNits);

    // The screen's light (0..1 of its white) for a luminance of `nits`.
    double ScreenLight(double nits) const;

    double PeakNits() const { return m_peakNits; }

    // The largest peak that BT.2390's EETF takes, and the largest that Method A takes.
    static constexpr double kBt2390LargestPeakNits = 2.0 * kReferenceWhiteNits;
    static constexpr double kBt2446aLargestPeakNits = 2000.0;

private:
    enum class Kind { Bt2390, Bt2446a, PqSpline };

    // The screen's light (its black .. 1) for a luminance of `nits`.
    double Bt2390(double nits) const;
    // The screen's signal (0..1) for a luminance of `nits`.
    double Bt2446a(double nits) const;
    double PqSpline(double nits) const;

    double m_peakNits;
    Kind m_kind;
    // What every point of the curve uses, computed once: the PQ signals of the peak, white and
    // the screen's black, and Method A's constants.
    double m_peakSignal;
    double m_whiteSignal;
    double m_blackSignal;
    double m_rhoHdr;
    double m_logRhoHdr;
    double m_rhoSdr;
};
