#include "capture/decode/ConvertedPicture.h"

ConvertedPicture::ConvertedPicture(RgbConversion& conversion, CaptureWorkspace& workspace,
                                   const AVFrame* pFrame)
    : m_conversion(conversion),
      m_helper(workspace.Helper()),
      m_helperConversion(workspace.HelperConversion()),
      m_bHelperReady(m_helper.Threads() > 1 && m_helperConversion.StartAlike(pFrame, conversion)) {}

ConvertedPicture::~ConvertedPicture() {
    m_helperConversion.Finish();
}

int ConvertedPicture::Threads() const {
    return m_bHelperReady ? 2 : 1;
}

PictureRows& ConvertedPicture::Reader(int thread) {
    return thread == 0 ? m_conversion : m_helperConversion;
}

void ConvertedPicture::Share(int parts, const std::function<void(int, int)>& work) {
    if (!m_bHelperReady) {
        for (int part = 0; part < parts; ++part) {
            work(part, 0);
        }
        return;
    }
    m_helper.Share(parts, work);
}
