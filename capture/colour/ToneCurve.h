// The light curves of HDR video and the tone curve that brings HDR light down to an SDR screen, as
// the players that follow libplacebo show it (mpv, and what its defaults draw):
//
//   - reference white, the light of a white sheet of paper in the picture, is 203 nits (BT.2408);
//     an SDR screen's white stands for that light;
//   - HLG is shown on its nominal display of 1,000 nits (BT.2100: system gamma 1.2 on the scene's
//     luminance), so 75 % of the signal is 203 nits;
//   - light above the screen's white is rolled off by a curve chosen by the source's peak: up to
//     2,000 nits (every HLG picture, and PQ mastered for displays up to that) the curve of ITU-R
//     BT.2446 Method A, brighter sources a spline in the PQ domain that keeps the light up to about
//     17 nits and bends the rest into white, with the screen's black (a thousandth of its white)
//     taken off at the end.
//
// A curve takes the luminance of a pixel, in nits, to the light the SDR screen shows for it,
// relative to its white (0..1).
#pragma once

// Reference white, in nits: what an SDR screen's white shows.
constexpr double kReferenceWhiteNits = 203.0;
// HLG's nominal display peak and the PQ peak assumed when the stream does not tell its own.
constexpr double kHlgPeakNits = 1000.0;
constexpr double kPqPeakNits = 10000.0;

// SMPTE ST 2084 (BT.2100 PQ): signal 0..1 to absolute light, 0..10000 nits, and back.
double PqEotfNits(double signal);
double PqInverseEotf(double nits);

// BT.2100 HLG inverse OETF: signal 0..1 to scene light 0..1.
double HlgInverseOetf(double signal);

class ToneCurve {
public:
    // The curve for a source whose brightest light is peakNits.
    explicit ToneCurve(double peakNits);

    // The screen's light (0..1 of its white) for a luminance of `nits`.
    double ScreenLight(double nits) const;

    double PeakNits() const { return m_peakNits; }

private:
    double Bt2446a(double nits) const;
    double PqSpline(double nits) const;

    double m_peakNits;
    bool m_bSpline;
};
