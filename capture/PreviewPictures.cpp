#include "capture/PreviewPictures.h"

#include <climits>

extern "C" {
#include <libavutil/common.h>
#include <libavutil/imgutils.h>
#include <libavutil/mem.h>
}

namespace {

// swscale's fast converters to packed RGB work in runs of pixels. A run that does not fit the row
// is skipped, leaving those pixels unconverted (stale memory would be drawn), and a run that does
// fit is stored whole, past the picture's width. Rows therefore hold the width rounded up to whole
// runs (16 pixels for SSSE3; 32 leaves room for wider units), and the buffer ends with spare
// bytes. Only the picture's own width is drawn.
constexpr int kConverterRun = 32;
constexpr int kRgbRowAlign = 32;
constexpr int kTailPadding = 64;

}  // namespace

bool PreviewPictures::AllocateDecodedPicture() {
    m_pFrame = av_frame_alloc();
    return m_pFrame != nullptr;
}

bool PreviewPictures::AllocateRgbPicture() {
    m_pFrameRGB = av_frame_alloc();
    return m_pFrameRGB != nullptr;
}

bool PreviewPictures::AllocatePacket() {
    m_pPacket = av_packet_alloc();
    return m_pPacket != nullptr;
}

bool PreviewPictures::FitRgbBuffer(int iWidth, int iHeight) {
    if (m_pRgbBuffer != nullptr && iWidth == m_iRgbWidth && iHeight == m_iRgbHeight) {
        return true;
    }
    FreeRgbBuffer();
    if (m_pFrameRGB == nullptr || iWidth <= 0 || iHeight <= 0 || iWidth > INT_MAX - kConverterRun) {
        return false;
    }
    const int iRowWidth = FFALIGN(iWidth, kConverterRun);
    const int iSize = av_image_get_buffer_size(AV_PIX_FMT_RGB24, iRowWidth, iHeight, kRgbRowAlign);
    if (iSize <= 0) {
        return false;
    }
    m_pRgbBuffer = static_cast<uint8_t*>(av_malloc(static_cast<size_t>(iSize) + kTailPadding));
    if (m_pRgbBuffer == nullptr) {
        return false;
    }
    m_iRgbWidth = iWidth;
    m_iRgbHeight = iHeight;
    av_image_fill_arrays(m_pFrameRGB->data, m_pFrameRGB->linesize, m_pRgbBuffer, AV_PIX_FMT_RGB24,
                         iRowWidth, iHeight, kRgbRowAlign);
    return true;
}

void PreviewPictures::FreeRgbBuffer() {
    av_freep(&m_pRgbBuffer);
    m_iRgbWidth = 0;
    m_iRgbHeight = 0;
    if (m_pFrameRGB != nullptr) {
        // The picture must never point into a freed buffer.
        m_pFrameRGB->data[0] = nullptr;
        m_pFrameRGB->linesize[0] = 0;
    }
}

void PreviewPictures::Release() {
    av_packet_free(&m_pPacket);
    FreeRgbBuffer();
    av_frame_free(&m_pFrameRGB);
    av_frame_free(&m_pFrame);
    sws_freeContext(m_pSwsCtx);
    m_pSwsCtx = nullptr;
}
