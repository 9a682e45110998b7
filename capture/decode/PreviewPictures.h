// What one call of the preview loop allocates: the packet, the decoded picture and the packed-RGB
// picture, which describes the band of rows the conversion fills. The conversion itself (its
// context and the band's buffer) is kept from one call to the next. Everything of the call is
// released when the owner goes away, on every way out of the loop, in the order: packet, RGB
// picture, decoded picture.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "capture/colour/FFmpegOwners.h"
#include "capture/colour/RgbConversion.h"

class PreviewPictures {
public:
    explicit PreviewPictures(RgbConversion& conversion) : m_conversion(conversion) {}
    ~PreviewPictures() { Release(); }
    PreviewPictures(const PreviewPictures&) = delete;
    PreviewPictures& operator=(const PreviewPictures&) = delete;

    bool AllocateDecodedPicture();
    bool AllocateRgbPicture();
    bool AllocatePacket();

    // Makes the conversion's buffer fit a picture of iWidth x iHeight and attaches it to the RGB
    // picture. A buffer of that width is kept; one of another width is replaced, since a decoder
    // may give its first picture a size other than the one known before decoding. An unknown size
    // (0 or negative) leaves no buffer and gives false, as does a failed allocation.
    bool FitRgbBuffer(int iWidth, int iHeight);

    // Sets up the conversion of the decoded picture and attaches its buffer to the RGB picture;
    // false as RgbConversion::Start.
    bool StartConversion();

    RgbConversion& Conversion() { return m_conversion; }

    // What the Allocate calls made; null before them and after Release.
    AVPacket* Packet() const { return m_pPacket.get(); }
    AVFrame* DecodedPicture() const { return m_pFrame.get(); }
    const AVFrame* RgbPicture() const { return m_pFrameRGB.get(); }

    // Releases everything of the call in the order given above. Safe to call more than once.
    void Release();

private:
    void AttachRgbPicture();

    zelkar::capture::UniquePacket m_pPacket;
    zelkar::capture::UniqueFrame m_pFrame;     // the decoded picture
    zelkar::capture::UniqueFrame m_pFrameRGB;  // the packed-RGB band over the conversion's buffer

    RgbConversion& m_conversion;
};
