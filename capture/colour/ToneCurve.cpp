#include "capture/colour/ToneCurve.h"

#include <algorithm>
#include <cmath>

namespace {

// The SDR screen: BT.1886 with a gamma of 2.4 and a black of kScreenBlackNits.
constexpr double kScreenGamma = 2.4;

// BT.2390's knee starts at (1 + offset) x white - offset of the PQ signal relative to the peak's
// (BT.2390 itself says an offset of 0.5; libplacebo's pictures show 1).
constexpr double kBt2390KneeOffset = 1.0;

// The PQ spline's pivot: below it (about 15 nits) the light is kept nearly as it is; its slope
// there. (Fitted to libplacebo's picture of a grey ramp with an HDR10 peak of 4,000 nits: within
// 0.006 of the PQ signal.)
constexpr double kSplinePivot = 0.269;
constexpr double kSplineSlope = 0.927;

// SMPTE ST 2084's constants.
constexpr double m1 = 2610.0 / 16384.0;
constexpr double m2 = 2523.0 / 4096.0 * 128.0;
constexpr double c1 = 3424.0 / 4096.0;
constexpr double c2 = 2413.0 / 4096.0 * 32.0;
constexpr double c3 = 2392.0 / 4096.0 * 32.0;

}  // namespace

double PqEotfNits(double signal) {
    const double p = std::pow(std::max(signal, 0.0), 1.0 / m2);
    return 10000.0 * std::pow(std::max(p - c1, 0.0) / (c2 - c3 * p), 1.0 / m1);
}

double PqInverseEotf(double nits) {
    const double y = std::pow(std::max(nits, 0.0) / 10000.0, m1);
    return std::pow((c1 + c2 * y) / (1.0 + c3 * y), m2);
}

double HlgInverseOetf(double signal) {
    constexpr double a = 0.17883277;
    constexpr double b = 1.0 - 4.0 * a;
    const double c = 0.5 - a * std::log(4.0 * a);
    if (signal <= 0.5) {
        return signal * signal / 3.0;
    }
    return (std::exp((signal - c) / a) + b) / 12.0;
}

ToneCurve::ToneCurve(double peakNits)
    : m_peakNits(std::clamp(peakNits, kReferenceWhiteNits, kPqPeakNits)),
      m_kind(m_peakNits <= kBt2390LargestPeakNits    ? Kind::Bt2390
             : m_peakNits <= kBt2446aLargestPeakNits ? Kind::Bt2446a
                                                     : Kind::PqSpline),
      m_peakSignal(PqInverseEotf(m_peakNits)),
      m_whiteSignal(PqInverseEotf(kReferenceWhiteNits)),
      m_blackSignal(PqInverseEotf(kScreenBlackNits)),
      m_rhoHdr(1.0 + 32.0 * std::pow(m_peakNits / 10000.0, 1.0 / kScreenGamma)),
      m_logRhoHdr(std::log(m_rhoHdr)),
      m_rhoSdr(1.0 + 32.0 * std::pow(kReferenceWhiteNits / 10000.0, 1.0 / kScreenGamma)) {}

namespace {

// BT.1886 for the screen: light = gain x (signal + lift)^2.4, 1 at white, its black at black.
struct ScreenResponse {
    double lift;
    double gain;
};

// White and black through the screen's inverse gamma.
const double kWhite24 = std::pow(kReferenceWhiteNits, 1.0 / kScreenGamma);
const double kBlack24 = std::pow(kScreenBlackNits, 1.0 / kScreenGamma);

// Computed once: the mapping's tables take tens of thousands of values of the curves.
const ScreenResponse& Screen() {
    static const ScreenResponse screen{kBlack24 / (kWhite24 - kBlack24),
                                       std::pow(1.0 - kBlack24 / kWhite24, kScreenGamma)};
    return screen;
}

}  // namespace

double ScreenEotf(double signal) {
    const ScreenResponse& screen = Screen();
    return screen.gain * std::pow(std::max(signal, 0.0) + screen.lift, kScreenGamma);
}

double ScreenInverseEotf(double light) {
    const ScreenResponse& screen = Screen();
    return std::max(std::pow(std::max(light, 0.0) / screen.gain, 1.0 / kScreenGamma) - screen.lift,
                    0.0);
}

double ToneCurve::ScreenLight(double nits) const {
    switch (m_kind) {
        case Kind::Bt2390:
            return std::clamp(Bt2390(nits), 0.0, 1.0);
        case Kind::Bt2446a:
            return ScreenEotf(std::clamp(Bt2446a(nits), 0.0, 1.0));
        default:
            return ScreenEotf(std::clamp(PqSpline(nits), 0.0, 1.0));
    }
}

// ITU-R BT.2390's EETF: in the PQ domain relative to the peak's signal, the light above the knee
// bent by a Hermite spline into white (for peaks above white), then the toe that takes the
// source's black to the screen's: e + black x (1 - e)^4.
double ToneCurve::Bt2390(double nits) const {
    const double top = m_peakSignal;
    const double e = PqInverseEotf(std::min(nits, m_peakNits)) / top;
    const double white = m_whiteSignal / top;
    const double black = m_blackSignal / top;
    const double knee = (1.0 + kBt2390KneeOffset) * white - kBt2390KneeOffset;
    double bent = e;
    if (white < 1.0 && e > knee) {
        const double t = (e - knee) / (1.0 - knee);
        const double t2 = t * t;
        const double t3 = t2 * t;
        bent = (2.0 * t3 - 3.0 * t2 + 1.0) * knee + (t3 - 2.0 * t2 + t) * (1.0 - knee) +
               (-2.0 * t3 + 3.0 * t2) * white;
    }
    const double lifted = bent + black * std::pow(1.0 - bent, 4.0);
    return PqEotfNits(lifted * top) / kReferenceWhiteNits;
}

// ITU-R BT.2446 Method A, on the luminance: the HDR light, relative to the peak, in a gamma domain,
// compressed logarithmically, bent by the method's three-piece curve and expanded back to the SDR
// signal, whose white is reference white.
double ToneCurve::Bt2446a(double nits) const {
    const double signal = std::pow(std::clamp(nits / m_peakNits, 0.0, 1.0), 1.0 / kScreenGamma);
    const double perceptual = std::log1p((m_rhoHdr - 1.0) * signal) / m_logRhoHdr;
    double mapped = 0;
    if (perceptual <= 0.7399) {
        mapped = 1.0770 * perceptual;
    } else if (perceptual < 0.9909) {
        mapped = (-1.1510 * perceptual + 2.7811) * perceptual - 0.6302;
    } else {
        mapped = 0.5 * perceptual + 0.5;
    }
    return (std::pow(m_rhoSdr, mapped) - 1.0) / (m_rhoSdr - 1.0);
}

// In the PQ domain: two parabolas that meet at the pivot with the same slope, the lower one from
// the screen's black, the upper one to the screen's white at the source's peak. The light is then
// shown on the screen, whose black is taken off.
double ToneCurve::PqSpline(double nits) const {
    const double black = m_blackSignal;
    const double white = m_whiteSignal;
    const double peak = m_peakSignal;
    const double x = std::min(PqInverseEotf(nits), peak);
    const double d = x - kSplinePivot;
    double y = 0;
    if (x < kSplinePivot) {
        const double curve =
            (black - kSplinePivot + kSplineSlope * kSplinePivot) / (kSplinePivot * kSplinePivot);
        y = kSplinePivot + kSplineSlope * d + curve * d * d;
    } else {
        const double span = peak - kSplinePivot;
        const double curve = (white - kSplinePivot - kSplineSlope * span) / (span * span);
        // Past its vertex the parabola would turn down again: it stays at its top there.
        const double top = curve < 0 ? -kSplineSlope / (2.0 * curve) : span;
        const double e = std::min(d, top);
        y = kSplinePivot + kSplineSlope * e + curve * e * e;
    }
    return (std::pow(PqEotfNits(std::min(y, white)), 1.0 / kScreenGamma) - kBlack24) /
           (kWhite24 - kBlack24);
}
