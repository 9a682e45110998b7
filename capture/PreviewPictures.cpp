#include "capture/PreviewPictures.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/mem.h>
}

namespace {

// Rows of the packed-RGB picture follow each other without padding.
constexpr int kRgbAlign = 1;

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
    if (m_pFrameRGB == nullptr) {
        return false;
    }
    const int iSize = av_image_get_buffer_size(AV_PIX_FMT_RGB24, iWidth, iHeight, kRgbAlign);
    if (iSize <= 0) {
        return false;
    }
    m_pRgbBuffer = static_cast<uint8_t*>(av_malloc(static_cast<size_t>(iSize)));
    if (m_pRgbBuffer == nullptr) {
        return false;
    }
    m_iRgbWidth = iWidth;
    m_iRgbHeight = iHeight;
    av_image_fill_arrays(m_pFrameRGB->data, m_pFrameRGB->linesize, m_pRgbBuffer, AV_PIX_FMT_RGB24,
                         iWidth, iHeight, kRgbAlign);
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
