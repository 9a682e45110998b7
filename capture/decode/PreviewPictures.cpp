#include "capture/decode/PreviewPictures.h"

using zelkar::capture::NewFrame;
using zelkar::capture::NewPacket;

bool PreviewPictures::AllocateDecodedPicture() {
    m_pFrame = NewFrame();
    return m_pFrame != nullptr;
}

bool PreviewPictures::AllocateRgbPicture() {
    m_pFrameRGB = NewFrame();
    return m_pFrameRGB != nullptr;
}

bool PreviewPictures::AllocatePacket() {
    m_pPacket = NewPacket();
    return m_pPacket != nullptr;
}

bool PreviewPictures::FitRgbBuffer(int iWidth, int iHeight) {
    // Without a height there is no picture; the buffer goes as for an unknown width.
    const bool bFits = m_conversion.FitBuffer(iHeight > 0 ? iWidth : 0);
    AttachRgbPicture();
    return bFits;
}

bool PreviewPictures::StartConversion() {
    const bool bStarted = m_conversion.Start(m_pFrame.get());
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
    m_pPacket.reset();
    m_pFrameRGB.reset();
    m_pFrame.reset();
    m_conversion.Finish();
}
