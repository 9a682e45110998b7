#include "capture/colour/FramePeak.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <vector>

extern "C" {
#include <libswscale/swscale.h>
}

#include "capture/colour/ColourPrimaries.h"
#include "capture/colour/FFmpegOwners.h"
#include "capture/colour/ToneCurve.h"

namespace {

// libplacebo takes the brightest channel of every pixel, so that a few bright pixels (the ringing
// of a sharp coloured edge in 4:2:0 video among them) move its curve: every pixel of pictures up
// to 1,920 pixels long is measured. Larger ones are measured on a grid of 480 points across their
// length: every pixel of a 4K picture cost 3 times the rest of its mapping.
constexpr int kLongestMeasuredWhole = 1920;
constexpr int kGridAcross = 480;

int StepFor(const AVFrame* pFrame) {
    const int longer = std::max(pFrame->width, pFrame->height);
    // An even step: the grid's pixels then sit on colour samples.
    return longer <= kLongestMeasuredWhole ? 1 : std::max(2, longer / kGridAcross / 2 * 2);
}

// A player upsamples colour samples with a filter that overshoots at sharp edges (libplacebo's
// default, spline36, a 6-tap filter), so that at a sharp coloured edge the luma of one side meets
// colour overshooting the other's: such pixels are often the brightest of its picture. The colour
// of a row is upsampled here the same way: down (4:2:0, whose samples sit midway between two
// rows) and across (samples sited at the even pixels).
constexpr int kTaps = 6;
// Spline36's weights for the 6 samples around a point midway between two samples, and for those
// around a point a quarter of a sample from the nearest one (the nearest third).
constexpr float kMidway[kTaps] = {0.01975F, -0.1184F, 0.5987F, 0.5987F, -0.1184F, 0.01975F};
constexpr float kQuarter[kTaps] = {0.0106F, -0.0632F, 0.2685F, 0.8794F, -0.1144F, 0.0191F};

// The colour samples of a plane upsampled down to pixel row y, one a sample across: every
// `stride`-th one (the others are left 0).
template <typename Sample>
void ColourRow(const AVFrame* pFrame, int plane, const YuvReading& reading, int y, int stride,
               std::vector<float>& row) {
    const int width = -((-pFrame->width) >> reading.chromaShiftX);
    const int rows = -((-pFrame->height) >> reading.chromaShiftY);
    row.assign(static_cast<std::size_t>(width), 0.0F);
    auto rowAt = [&](int r) {
        return reinterpret_cast<const Sample*>(
            pFrame->data[plane] +
            static_cast<std::ptrdiff_t>(std::clamp(r, 0, rows - 1)) * pFrame->linesize[plane]);
    };
    const int cy = y >> reading.chromaShiftY;
    if (reading.chromaShiftY == 0) {
        const Sample* pRow = rowAt(cy);
        for (int x = 0; x < width; x += stride) {
            row[static_cast<std::size_t>(x)] = static_cast<float>(pRow[x]);
        }
        return;
    }
    // Sample row cy is a quarter of a sample below an upper pixel row and above a lower one: the
    // weights run from the far side of it to the near side and on.
    const int direction = (y & 1) == 0 ? 1 : -1;
    for (int tap = 0; tap < kTaps; ++tap) {
        const float weight = kQuarter[tap];
        const Sample* pRow = rowAt(cy + direction * (tap - 3));
        for (int x = 0; x < width; x += stride) {
            row[static_cast<std::size_t>(x)] += weight * static_cast<float>(pRow[x]);
        }
    }
}

// The colour of pixel x of a row of colour samples upsampled down: the sample at an even pixel,
// spline36's value midway between two at an odd one (subsampled across).
inline float ColourAt(const std::vector<float>& row, int x, const YuvReading& reading) {
    if (reading.chromaShiftX == 0 || (x & 1) == 0) {
        return row[static_cast<std::size_t>(x >> reading.chromaShiftX)];
    }
    const int last = static_cast<int>(row.size()) - 1;
    const int cx = x >> 1;
    float sum = 0;
    for (int tap = 0; tap < kTaps; ++tap) {
        sum += kMidway[tap] * row[static_cast<std::size_t>(std::clamp(cx - 2 + tap, 0, last))];
    }
    return sum;
}

// How bright a pixel's brightest channel is: PQ's signal (its light grows with it); for HLG the
// channel's light on its 1,000-nit display relative to the display's peak, E x Ys^0.2 (the OOTF
// scales a pixel's scene light E by its luminance Ys to the power 0.2), so that a saturated
// colour, of little luminance, counts less than a grey of the same signal.
class Brightness {
public:
    explicit Brightness(const PictureColour& colour) : m_bHlg(colour.light == LightCoding::Hlg) {
        const PrimariesConversion primaries = PrimariesConversion::From(colour.primaries);
        std::copy(std::begin(primaries.luma), std::end(primaries.luma), std::begin(m_luma));
        if (m_bHlg) {
            static const Tables tables;
            m_pTables = &tables;
        }
    }

    float Of(float r, float g, float b) const {
        const float largest = std::max(std::max(r, g), b);
        if (!m_bHlg) {
            return largest;
        }
        const float lr = m_pTables->light[Index(r)];
        const float lg = m_pTables->light[Index(g)];
        const float lb = m_pTables->light[Index(b)];
        const float ys = m_luma[0] * lr + m_luma[1] * lg + m_luma[2] * lb;
        const float root = std::sqrt(std::max(ys, 0.0F));
        return m_pTables->light[Index(largest)] * m_pTables->ootf[Index(root)];
    }

private:
    static constexpr int kSize = 4096;
    struct Tables {
        float light[kSize];  // HLG's signal to scene light
        float ootf[kSize];   // the root of Ys to Ys^0.2
        Tables() {
            for (int i = 0; i < kSize; ++i) {
                const double unit = i / double(kSize - 1);
                light[i] = static_cast<float>(HlgInverseOetf(unit));
                ootf[i] = static_cast<float>(std::pow(unit * unit, 0.2));
            }
        }
    };
    static int Index(float unit) {
        return static_cast<int>(std::min(std::max(unit, 0.0F), 1.0F) * float(kSize - 1) + 0.5F);
    }

    bool m_bHlg;
    float m_luma[3] = {};
    const Tables* m_pTables = nullptr;
};

// The colour samples of a row, upsampled: kept from row to row, so that a picture's rows do not
// each allocate their own.
struct ColourRows {
    std::vector<float> cb;
    std::vector<float> cr;
};

// The brightness of the brightest pixel of row y.
template <typename Sample>
float BrightestOfRow(const AVFrame* pFrame, const YuvReading& reading, const Brightness& brightness,
                     int y, int step, ColourRows& colourRows) {
    const auto* pY = reinterpret_cast<const Sample*>(
        pFrame->data[0] + static_cast<std::ptrdiff_t>(y) * pFrame->linesize[0]);
    // Measured on every pixel, the colour of odd pixels is upsampled across from the samples
    // around them; on a grid (of even steps) only the samples at the grid's pixels are needed.
    const int stride = step == 1 ? 1 : step >> reading.chromaShiftX;
    std::vector<float>& cb = colourRows.cb;
    std::vector<float>& cr = colourRows.cr;
    ColourRow<Sample>(pFrame, 1, reading, y, stride, cb);
    ColourRow<Sample>(pFrame, 2, reading, y, stride, cr);
    float largest = 0;
    for (int x = 0; x < pFrame->width; x += step) {
        float r = 0;
        float g = 0;
        float b = 0;
        reading.Signals(static_cast<float>(pY[x]), ColourAt(cb, x, reading),
                        ColourAt(cr, x, reading), r, g, b);
        largest = std::max(largest, brightness.Of(r, g, b));
    }
    return largest;
}

// The light of the brightest channel of a planar YUV picture read as `reading` says, in nits.
double PeakNits(const AVFrame* pFrame, const YuvReading& reading, const PictureColour& colour) {
    const Brightness brightness(colour);
    ColourRows colourRows;
    float largest = 0;
    const int step = StepFor(pFrame);
    for (int y = 0; y < pFrame->height; y += step) {
        largest = std::max(
            largest,
            reading.wide
                ? BrightestOfRow<std::uint16_t>(pFrame, reading, brightness, y, step, colourRows)
                : BrightestOfRow<std::uint8_t>(pFrame, reading, brightness, y, step, colourRows));
    }
    largest = std::clamp(largest, 0.0F, 1.0F);
    return colour.light == LightCoding::Hlg ? kHlgPeakNits * largest : PqEotfNits(largest);
}

}  // namespace

double PeakNitsOf(const AVFrame* pFrame, const PictureColour& colour) {
    YuvReading reading;
    if (YuvReading::For(static_cast<AVPixelFormat>(pFrame->format), colour, reading)) {
        return PeakNits(pFrame, reading, colour);
    }
    // Other YUV formats (semi-planar, big-endian) are measured on a planar 16-bit copy: the same
    // samples, scaled to 16 bits.
    constexpr AVPixelFormat kPlanar = AV_PIX_FMT_YUV444P16;
    const zelkar::capture::UniqueFrame pCopy = zelkar::capture::NewFrame();
    const zelkar::capture::UniqueSwsContext pContext(sws_getContext(
        pFrame->width, pFrame->height, static_cast<AVPixelFormat>(pFrame->format), pFrame->width,
        pFrame->height, kPlanar, SWS_POINT, nullptr, nullptr, nullptr));
    // Unmeasured, the stream's own peak holds.
    double peak = std::numeric_limits<double>::infinity();
    if (pCopy != nullptr && pContext != nullptr) {
        pCopy->format = kPlanar;
        pCopy->width = pFrame->width;
        pCopy->height = pFrame->height;
        if (av_frame_get_buffer(pCopy.get(), 0) == 0 &&
            sws_scale(pContext.get(), pFrame->data, pFrame->linesize, 0, pFrame->height,
                      pCopy->data, pCopy->linesize) == pFrame->height &&
            YuvReading::For(kPlanar, colour, reading)) {
            peak = PeakNits(pCopy.get(), reading, colour);
        }
    }
    return peak;
}
