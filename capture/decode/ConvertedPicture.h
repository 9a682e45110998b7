// The decoded picture as the composition reads it: converted band by band on the asking thread
// by the conversion it was started with, and on the workspace's helper thread by a conversion of
// the helper's own (swscale contexts are not shared between threads).
#pragma once

extern "C" {
#include <libavutil/frame.h>
}

#include "capture/decode/CaptureWorkspace.h"
#include "capture/compose/PictureRows.h"
#include "capture/colour/RgbConversion.h"

class ConvertedPicture : public PictureReaders {
public:
    // `conversion` has been started on pFrame. The helper's conversion is started here; when it
    // cannot be, the picture is read on the asking thread alone.
    ConvertedPicture(RgbConversion& conversion, CaptureWorkspace& workspace, const AVFrame* pFrame);
    ~ConvertedPicture() override;
    ConvertedPicture(const ConvertedPicture&) = delete;
    ConvertedPicture& operator=(const ConvertedPicture&) = delete;

    int Threads() const override;
    PictureRows& Reader(int thread) override;
    void Share(int parts, const std::function<void(int part, int thread)>& work) override;

private:
    RgbConversion& m_conversion;
    HelperThread& m_helper;
    RgbConversion& m_helperConversion;
    bool m_bHelperReady;
};
