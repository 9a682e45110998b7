#include "capture/colour/FramePeak.h"

#include <algorithm>
#include <cstdint>

extern "C" {
#include <libswscale/swscale.h>
}

#include "capture/colour/FFmpegOwners.h"

namespace {

// Every step-th pixel of every step-th row is measured: a bright area smaller than that is no
// highlight the tone curve needs to make room for. The step is 4 up to pictures of 1,920 pixels
// across, larger for larger ones, so that their measure costs no more than that of such a picture.
constexpr int kStep = 4;
constexpr int kStepsAcross = 480;

int StepFor(const AVFrame* pFrame) {
    return std::max(kStep, std::max(pFrame->width, pFrame->height) / kStepsAcross);
}

// The largest red, green or blue signal of row y, each pixel taking the colour sample that covers
// it (as the mapping reads it).
template <typename Sample>
float LargestOfRow(const AVFrame* pFrame, const YuvReading& reading, int y, int step) {
    const auto* pY = reinterpret_cast<const Sample*>(
        pFrame->data[0] + static_cast<std::ptrdiff_t>(y) * pFrame->linesize[0]);
    const int cy = y >> reading.chromaShiftY;
    const auto* pCb = reinterpret_cast<const Sample*>(
        pFrame->data[1] + static_cast<std::ptrdiff_t>(cy) * pFrame->linesize[1]);
    const auto* pCr = reinterpret_cast<const Sample*>(
        pFrame->data[2] + static_cast<std::ptrdiff_t>(cy) * pFrame->linesize[2]);
    float largest = 0;
    for (int x = 0; x < pFrame->width; x += step) {
        const int cx = x >> reading.chromaShiftX;
        float r = 0;
        float g = 0;
        float b = 0;
        reading.Signals(static_cast<float>(pY[x]), static_cast<float>(pCb[cx]),
                        static_cast<float>(pCr[cx]), r, g, b);
        largest = std::max(largest, std::max(std::max(r, g), b));
    }
    return largest;
}

}  // namespace

float PeakSignal(const AVFrame* pFrame, const YuvReading& reading) {
    float largest = 0;
    const int step = StepFor(pFrame);
    for (int y = 0; y < pFrame->height; y += step) {
        largest =
            std::max(largest, reading.wide ? LargestOfRow<std::uint16_t>(pFrame, reading, y, step)
                                           : LargestOfRow<std::uint8_t>(pFrame, reading, y, step));
    }
    return std::clamp(largest, 0.0F, 1.0F);
}

float PeakSignalOf(const AVFrame* pFrame, const PictureColour& colour) {
    YuvReading reading;
    if (YuvReading::For(static_cast<AVPixelFormat>(pFrame->format), colour, reading)) {
        return PeakSignal(pFrame, reading);
    }
    // Other YUV formats (semi-planar, big-endian) are measured on a planar 16-bit copy: the same
    // samples, scaled to 16 bits.
    constexpr AVPixelFormat kPlanar = AV_PIX_FMT_YUV444P16;
    const zelkar::capture::UniqueFrame pCopy = zelkar::capture::NewFrame();
    const zelkar::capture::UniqueSwsContext pContext(sws_getContext(
        pFrame->width, pFrame->height, static_cast<AVPixelFormat>(pFrame->format), pFrame->width,
        pFrame->height, kPlanar, SWS_POINT, nullptr, nullptr, nullptr));
    float peak = 1.0F;  // unmeasured: the stream's own peak holds
    if (pCopy != nullptr && pContext != nullptr) {
        pCopy->format = kPlanar;
        pCopy->width = pFrame->width;
        pCopy->height = pFrame->height;
        if (av_frame_get_buffer(pCopy.get(), 0) == 0 &&
            sws_scale(pContext.get(), pFrame->data, pFrame->linesize, 0, pFrame->height,
                      pCopy->data, pCopy->linesize) == pFrame->height &&
            YuvReading::For(kPlanar, colour, reading)) {
            peak = PeakSignal(pCopy.get(), reading);
        }
    }
    return peak;
}
