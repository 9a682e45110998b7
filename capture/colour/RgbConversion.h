// The conversion step: the decoded picture to packed RGB24 (red, green, blue) at its own size,
// with swscale's bicubic converter, a band of rows at a time. The composition reads the picture
// band by band as it shrinks it, so the picture is never converted into a full-size copy: every
// row is converted once, into a buffer small enough to stay in the processor's cache, and is
// exactly the row that converting the whole picture at once gives.
//
// The conversion follows the picture's colour tags (PictureColour): the YUV matrix and range it
// names, and for HDR and BT.2020 pictures a mapping of their light to SDR (LightMapping), applied
// to each band as it is read from the picture's planes (or, for formats that cannot be read so,
// after swscale has converted the band to 16-bit RGB). A picture read from its planes that is many
// times the canvas's size has its light mapped on the means of blocks smaller than half a drawn
// pixel: the composition's averaging over each drawn pixel sees nearly the same colours, and
// mapping a 4K picture pixel by pixel would cost many times its conversion. Untagged pictures are
// converted as swscale converts by default.
//
// The converter and the band's buffers are kept from one picture to the next and made again only
// when the picture's size, format or colour changes.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include "capture/colour/DoviReshaping.h"
#include "capture/colour/FFmpegOwners.h"
#include "capture/colour/LightMapping.h"
#include "capture/colour/PictureColour.h"
#include "capture/compose/PictureRows.h"

class RgbConversion : public PictureRows {
public:
    RgbConversion();
    ~RgbConversion() override;
    RgbConversion(const RgbConversion&) = delete;
    RgbConversion& operator=(const RgbConversion&) = delete;

    // Makes the band's buffer fit rows of iWidth pixels: kept when it does, else made anew. False
    // for an unknown width (0 or less) and when memory runs out; no buffer is left then.
    bool FitBuffer(int iWidth);

    // Sets up the conversion of `pFrame` (whose buffers FFmpeg counts, as a decoder's are) and
    // fits the buffer to it. False when the conversion library cannot convert its pixel format
    // (no converter; the buffer is kept) or no buffer can be had.
    bool Start(const AVFrame* pFrame);
    // The same for a picture that `started` has started already: its light mapping (fitted to the
    // picture's measured peak) is taken rather than measured again.
    bool StartAlike(const AVFrame* pFrame, const RgbConversion& started);
    // Whether Start found a converter for the picture's pixel format.
    bool HasConverter() const { return m_pContext != nullptr || m_bDirect; }

    // Row y of the started picture (3 x width bytes) and the rest of its band, converting the
    // band that holds it when it is not the band converted last. Null when the conversion fails.
    const std::uint8_t* Rows(int y, int& count, std::ptrdiff_t& stride) override;

    // Lets go of the picture given to Start.
    void Finish();

    // The band's rows, one line size apart: what the picture record of the preview describes.
    // (A picture mapped in blocks has one row a band, its first: Rows gives it for all the
    // block's rows.)
    std::uint8_t* BandData() const { return m_pBuffer != nullptr ? m_pBuffer->data : nullptr; }
    int BandLineSize() const { return m_iLineSize; }

    // Frees the converter and the buffer.
    void Release();

private:
    // Start, with the light mapping measured for the picture already when not null.
    bool Start(const AVFrame* pFrame, const LightMapping* pMeasuredMapping);
    bool ConvertBand(int iFirstRow);
    // Makes the 16-bit band's buffer hold iRows rows of the picture's width.
    bool FitWideBuffer(int iWidth, int iRows);
    void ReleaseWideBuffer();

    zelkar::capture::UniqueSwsContext m_pContext;
    int m_iContextWidth = 0;  // what the converter was made for
    int m_iContextHeight = 0;
    int m_iContextFormat = AV_PIX_FMT_NONE;
    PictureColour m_contextColour;
    const LightMapping* m_pMapping = nullptr;  // for pictures whose light is mapped
    bool m_bDirect = false;  // their rows read straight from the planes, as m_reading says
    // Direct pictures far larger than the canvas are mapped in blocks of m_iBlock x m_iBlock
    // pixels (1: pixel by pixel); a band is then one block's rows, which all read alike.
    int m_iBlock = 1;
    YuvReading m_reading;
    // A Dolby Vision picture's reshaping, made from the started picture's own metadata.
    std::unique_ptr<DoviReshaping> m_pReshaping;
    zelkar::capture::UniqueBuffer m_pBuffer;
    zelkar::capture::UniqueFrame m_pBand;  // the destination given to swscale for one band
    int m_iBufferWidth = 0;
    int m_iLineSize = 0;
    int m_iBufferRows = 0;
    zelkar::capture::UniqueBuffer
        m_pWideBuffer;  // the band as swscale gives it, before the mapping
    int m_iWideLineSize = 0;
    int m_iWideRows = 0;

    const AVFrame* m_pFrame = nullptr;
    int m_iAlign = 1;      // bands start at multiples of this row
    int m_iBandRows = 0;   // rows converted at a time
    int m_iBandFirst = 0;  // the band converted last: [m_iBandFirst, m_iBandEnd)
    int m_iBandEnd = 0;
};
