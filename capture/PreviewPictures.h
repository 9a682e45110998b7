// What one call of the preview loop allocates: the packet, the decoded picture, the packed-RGB
// picture with its buffer, and the conversion context. Everything is released when the owner
// goes away, on every way out of the loop, in the order: packet, RGB buffer, RGB picture,
// decoded picture, conversion context.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

class PreviewPictures {
public:
    PreviewPictures() = default;
    ~PreviewPictures() { Release(); }
    PreviewPictures(const PreviewPictures&) = delete;
    PreviewPictures& operator=(const PreviewPictures&) = delete;

    bool AllocateDecodedPicture();
    bool AllocateRgbPicture();
    bool AllocatePacket();

    // Makes the RGB buffer fit a picture of iWidth x iHeight and attaches it to the RGB picture
    // (rows one line size apart, with room to spare at their ends). A buffer of that size is
    // kept; one of another size is replaced, since a decoder may give its first picture a size
    // other than the one known before decoding. An unknown size (0 or negative) leaves no buffer
    // and gives false, as does a failed allocation.
    bool FitRgbBuffer(int iWidth, int iHeight);

    // Releases everything in the order given above. Safe to call more than once.
    void Release();

    AVPacket* m_pPacket = nullptr;
    AVFrame* m_pFrame = nullptr;     // the decoded picture
    AVFrame* m_pFrameRGB = nullptr;  // the packed-RGB picture over m_pRgbBuffer
    uint8_t* m_pRgbBuffer = nullptr;
    SwsContext* m_pSwsCtx = nullptr;

private:
    void FreeRgbBuffer();

    int m_iRgbWidth = 0;
    int m_iRgbHeight = 0;
};
