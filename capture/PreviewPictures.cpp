#include "capture/PreviewPictures.h"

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
    // Without a height there is no picture; the buffer goes as for an unknown width.
    const bool bFits = m_conversion.FitBuffer(iHeight > 0 ? iWidth : 0);
    AttachRgbPicture();
    return bFits;
}

bool PreviewPictures::StartConversion() {
    const bool bStarted = m_conversion.Start(m_pFrame);
    AttachRgbPicture();
    return bStarted;
}

// The picture must never point into a buffer the conversion has let go of.
void PreviewPictures::AttachRgbPicture() {
    if (m_pFrameRGB != nullptr) {
        m_pFrameRGB->data[0] = m_conversion.BandData();
        m_pFrameRGB->linesize[0] = m_conversion.BandLineSize();
    }
}

void PreviewPictures::Release() {
    av_packet_free(&m_pPacket);
    av_frame_free(&m_pFrameRGB);
    av_frame_free(&m_pFrame);
    m_conversion.Finish();
}
