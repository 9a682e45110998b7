#include "capture/colour/RgbConversion.h"

#include <algorithm>
#include <climits>
#include <cmath>

extern "C" {
#include <libavutil/common.h>
}

#include "capture/compose/DrawPreviewFrame.h"
#include "capture/colour/DoviReshaping.h"
#include "capture/colour/FramePeak.h"
#include "capture/colour/ToneCurve.h"

using zelkar::capture::NewFrame;
using zelkar::capture::UniqueBuffer;
using zelkar::capture::UniqueSwsContext;

namespace {

// swscale's fast converters to packed RGB work in runs of pixels. A run that does not fit the row
// is skipped, leaving those pixels unconverted (stale memory would be drawn), and a run that does
// fit is stored whole, past the picture's width. Rows therefore hold the width rounded up to whole
// runs (16 pixels for SSSE3; 32 leaves room for wider units), and the buffer ends with spare
// bytes. Only the picture's own width is read.
constexpr int kConverterRun = 32;
constexpr int kRgbRowAlign = 32;
constexpr int kTailPadding = 64;

// Rows converted at a time: a band of a 4K picture is 368 KB, which stays in a level-2 cache.
constexpr int kBandRows = 32;

int LineSizeFor(int iWidth, int iBytesPerPixel = 3) {
    return FFALIGN(FFALIGN(iWidth, kConverterRun) * iBytesPerPixel, kRgbRowAlign);
}

// 16-bit RGB, as swscale gives pictures whose light is then mapped.
constexpr int kWideBytesPerPixel = 6;

// Sets the converter's matrix and range to the picture's. A converter already set so (swscale's
// defaults: the BT.601 matrix and the range the pixel format implies) is left untouched, so
// untagged pictures convert exactly as they always did.
void ApplyColour(SwsContext* pContext, const PictureColour& colour) {
    int* pInvTable = nullptr;
    int* pTable = nullptr;
    int iSrcRange = 0;
    int iDstRange = 0;
    int iBrightness = 0;
    int iContrast = 0;
    int iSaturation = 0;
    if (sws_getColorspaceDetails(pContext, &pInvTable, &iSrcRange, &pTable, &iDstRange,
                                 &iBrightness, &iContrast, &iSaturation) < 0) {
        return;
    }
    const int* pWantedTable = colour.iMatrix != PictureColour::kDefaultMatrix
                                  ? sws_getCoefficients(colour.iMatrix)
                                  : pInvTable;
    const int iWantedRange =
        colour.iRange != PictureColour::kRangeOfFormat ? colour.iRange : iSrcRange;
    if (iWantedRange == iSrcRange && std::equal(pWantedTable, pWantedTable + 4, pInvTable)) {
        return;
    }
    sws_setColorspaceDetails(pContext, pWantedTable, iWantedRange, pTable, iDstRange, iBrightness,
                             iContrast, iSaturation);
}

UniqueSwsContext MakeConverter(int iWidth, int iHeight, AVPixelFormat format,
                               const PictureColour& colour) {
    const AVPixelFormat target = colour.MapsLight() ? AV_PIX_FMT_RGB48 : AV_PIX_FMT_RGB24;
    UniqueSwsContext pContext(sws_getContext(iWidth, iHeight, format, iWidth, iHeight, target,
                                             SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (pContext != nullptr) {
        ApplyColour(pContext.get(), colour);
    }
    return pContext;
}

UniqueBuffer AllocBuffer(std::size_t size) {
    return UniqueBuffer(av_buffer_alloc(size));
}

// The side of the blocks a picture read straight from its planes is mapped in: at most a third of
// what a drawn pixel covers of its longer side, and a multiple of 4, so that a block holds whole
// colour samples of every subsampling. Pictures shorter than kSmallestBlocked are mapped pixel by
// pixel (block side 1): they cost little, and blocks of 4 would be a third of a drawn pixel of
// theirs, which moves sharp edges' colours visibly.
constexpr int kBlocksPerDrawnPixel = 3;
constexpr int kBlockUnit = 4;
constexpr int kSmallestBlocked = 1600;

int BlockSideFor(int iWidth, int iHeight) {
    const int longer = std::max(iWidth, iHeight);
    if (longer < kSmallestBlocked) {
        return 1;
    }
    return std::max(kBlockUnit,
                    longer / (kCanvasSize * kBlocksPerDrawnPixel) / kBlockUnit * kBlockUnit);
}

// The measured peak is taken as at least reference white (libplacebo's least peak), and with a
// margin of 5 % above it (its overshoot margin): with both, the curve chosen for the peak matches
// libplacebo's pictures of grey patches whose light ends between 100 and 1,000 nits.
constexpr double kPeakMargin = 1.05;
// HLG pictures take a larger one, fitted to libplacebo's pictures. Its upsampling of the colour
// samples rings brighter at sharp coloured edges than this measure's, and on HLG colour bars its
// pictures are those of a peak about a third above what this measure finds. The margin stops at
// 15 %: beyond about 17 %, an HLG picture with its white at 63 % of the signal (about 340 nits)
// would cross to the curve for brighter peaks (kBt2390LargestPeakNits), which libplacebo does
// not show for it.
constexpr double kHlgPeakMargin = 1.15;

// The HDR picture's colour with its source's peak measured on the picture itself, as players
// measure it: the light of its brightest red, green or blue (`nits`) with the margin, at least
// reference white and at most the stream's own peak. Rounded up to steps of 1/1024 of the PQ
// signal, so that pictures share few mappings.
PictureColour WithMeasuredPeak(PictureColour colour, double nits) {
    const double nominal = colour.iPeakNits > 0               ? colour.iPeakNits
                           : colour.light == LightCoding::Hlg ? kHlgPeakNits
                                                              : kPqPeakNits;
    constexpr double kSteps = 1024.0;
    const double step =
        std::ceil(PqInverseEotf(std::clamp(
                      nits * (colour.light == LightCoding::Hlg ? kHlgPeakMargin : kPeakMargin),
                      std::min(kReferenceWhiteNits, nominal), nominal)) *
                  kSteps);
    colour.iPeakNits = static_cast<int>(std::lround(std::min(PqEotfNits(step / kSteps), nominal)));
    return colour;
}

}  // namespace

RgbConversion::RgbConversion() = default;

RgbConversion::~RgbConversion() {
    Release();
}

bool RgbConversion::FitBuffer(int iWidth) {
    if (m_pBuffer != nullptr && iWidth == m_iBufferWidth && m_iBufferRows == kBandRows) {
        return true;
    }
    m_pBuffer.reset();
    m_iBufferWidth = 0;
    m_iBufferRows = 0;
    m_iLineSize = 0;
    // A line size that an int cannot hold is no picture this capture draws.
    if (iWidth <= 0 || iWidth > (INT_MAX - kRgbRowAlign) / 3 - kConverterRun) {
        return false;
    }
    const int iLineSize = LineSizeFor(iWidth);
    const std::size_t size =
        static_cast<std::size_t>(iLineSize) * kBandRows + static_cast<std::size_t>(kTailPadding);
    m_pBuffer = AllocBuffer(size);
    if (m_pBuffer == nullptr) {
        return false;
    }
    m_iBufferWidth = iWidth;
    m_iBufferRows = kBandRows;
    m_iLineSize = iLineSize;
    return true;
}

bool RgbConversion::Start(const AVFrame* pFrame) {
    return Start(pFrame, nullptr);
}

bool RgbConversion::StartAlike(const AVFrame* pFrame, const RgbConversion& started) {
    return Start(pFrame, started.m_pMapping);
}

bool RgbConversion::Start(const AVFrame* pFrame, const LightMapping* pMeasuredMapping) {
    Finish();
    const int iWidth = pFrame->width;
    const int iHeight = pFrame->height;
    const auto format = static_cast<AVPixelFormat>(pFrame->format);
    PictureColour colour = PictureColour::Of(pFrame);
    // A Dolby Vision picture with metadata that can be used is read through it; its reshaping
    // belongs to this picture alone.
    m_pReshaping.reset();
    YuvReading planes;
    if (YuvReading::For(format, colour, planes)) {
        m_pReshaping = DoviReshaping::Of(pFrame, planes);
        if (m_pReshaping != nullptr) {
            colour = m_pReshaping->Colour();
        }
    }
    const bool bPeakMeasured = colour.light == LightCoding::Pq || colour.light == LightCoding::Hlg;
    // The converter is kept for pictures of the same size, format and colour only. (swscale's own
    // sws_getCachedContext compares the format it converted the requested one to: a converter
    // made for full-range yuvj420p would be taken for limited-range yuv420p.)
    if (!HasConverter() || iWidth != m_iContextWidth || iHeight != m_iContextHeight ||
        pFrame->format != m_iContextFormat || colour != m_contextColour) {
        m_pContext.reset();
        // PQ and HLG light is mapped for the peak measured below; BT.2020 SDR has one mapping.
        m_pMapping = colour.MapsLight() && !bPeakMeasured ? &LightMapping::For(colour) : nullptr;
        // Pictures whose light is mapped are read straight from their planes where their format
        // allows; swscale converts the others.
        m_bDirect = colour.MapsLight() && YuvReading::For(format, colour, m_reading);
        m_iBlock = m_bDirect ? BlockSideFor(iWidth, iHeight) : 1;
        if (!m_bDirect) {
            m_pContext = MakeConverter(iWidth, iHeight, format, colour);
        }
        m_iContextWidth = iWidth;
        m_iContextHeight = iHeight;
        m_iContextFormat = pFrame->format;
        m_contextColour = colour;
    }
    if (!HasConverter()) {
        return false;
    }
    if (bPeakMeasured) {
        m_pMapping =
            pMeasuredMapping != nullptr
                ? pMeasuredMapping
                : &LightMapping::For(WithMeasuredPeak(
                      colour, m_pReshaping != nullptr ? m_pReshaping->PeakNits(pFrame, m_reading)
                                                      : PeakNitsOf(pFrame, colour)));
    }
    if (m_pBand == nullptr) {
        m_pBand = NewFrame();
    }
    if (m_pBand == nullptr || !FitBuffer(iWidth)) {
        return false;
    }
    // Bands start at multiples of the converter's alignment (2 rows for 4:2:0 pictures, whose
    // colour rows serve two picture rows). A height that is no multiple of it cannot be cut into
    // such bands; those rare pictures are converted as one band. Rows read straight from the
    // planes need no alignment.
    m_iAlign = m_bDirect ? 1 : static_cast<int>(sws_receive_slice_alignment(m_pContext.get()));
    m_iBandRows = kBandRows / m_iAlign * m_iAlign;
    if (m_iBandRows == 0 || iHeight % m_iAlign != 0) {
        if (iHeight > kBandRows) {
            const std::size_t size = static_cast<std::size_t>(m_iLineSize) * iHeight + kTailPadding;
            m_pBuffer.reset();  // before the whole picture's buffer is made, not after
            m_pBuffer = AllocBuffer(size);
            m_iBufferRows = iHeight;
            if (m_pBuffer == nullptr) {
                m_iBufferWidth = 0;
                return false;
            }
        }
        m_iBandRows = iHeight;
    }
    if (m_pMapping != nullptr && !m_bDirect && !FitWideBuffer(iWidth, m_iBufferRows)) {
        return false;
    }
    m_pFrame = pFrame;
    return true;
}

bool RgbConversion::FitWideBuffer(int iWidth, int iRows) {
    const int iLineSize = LineSizeFor(iWidth, kWideBytesPerPixel);
    if (m_pWideBuffer != nullptr && iLineSize == m_iWideLineSize && iRows == m_iWideRows) {
        return true;
    }
    ReleaseWideBuffer();
    // The 3-byte rows fit an int (FitBuffer); these are twice as long.
    if (iWidth > (INT_MAX - kRgbRowAlign) / kWideBytesPerPixel - kConverterRun) {
        return false;
    }
    m_pWideBuffer = AllocBuffer(static_cast<std::size_t>(iLineSize) * iRows + kTailPadding);
    if (m_pWideBuffer == nullptr) {
        return false;
    }
    m_iWideLineSize = iLineSize;
    m_iWideRows = iRows;
    return true;
}

const std::uint8_t* RgbConversion::Rows(int y, int& count, std::ptrdiff_t& stride) {
    if (m_pFrame == nullptr || y < 0 || y >= m_pFrame->height) {
        return nullptr;
    }
    if (y < m_iBandFirst || y >= m_iBandEnd) {
        if (!ConvertBand(y - y % m_iAlign)) {
            return nullptr;
        }
    }
    count = m_iBandEnd - y;
    if (m_iBlock > 1) {
        stride = 0;  // the block's rows are one row
        return m_pBuffer->data;
    }
    stride = m_iLineSize;
    return m_pBuffer->data + static_cast<std::ptrdiff_t>(y - m_iBandFirst) * m_iLineSize;
}

bool RgbConversion::ConvertBand(int iFirstRow) {
    const int iHeight = m_pFrame->height;
    const int iRows = std::min(m_iBandRows, iHeight - iFirstRow);
    m_iBandFirst = 0;
    m_iBandEnd = 0;
    if (m_iBlock > 1) {
        const int iFirst = iFirstRow - iFirstRow % m_iBlock;
        const int iBlockRows = std::min(m_iBlock, iHeight - iFirst);
        m_pMapping->MapYuvBlocks(m_pFrame, m_reading, iFirst, iBlockRows, m_iBlock, m_pBuffer->data,
                                 m_pReshaping.get());
        m_iBandFirst = iFirst;
        m_iBandEnd = iFirst + iBlockRows;
        return true;
    }
    if (m_bDirect) {
        for (int r = 0; r < iRows; ++r) {
            m_pMapping->MapYuvRow(m_pFrame, m_reading, iFirstRow + r,
                                  m_pBuffer->data + static_cast<std::ptrdiff_t>(r) * m_iLineSize,
                                  m_pReshaping.get());
        }
        m_iBandFirst = iFirstRow;
        m_iBandEnd = iFirstRow + iRows;
        return true;
    }
    av_frame_unref(m_pBand.get());
    // Pictures whose light is mapped are converted to 16-bit RGB first, into a buffer of their own.
    AVBufferRef* pTarget = m_pMapping != nullptr ? m_pWideBuffer.get() : m_pBuffer.get();
    const int iTargetLineSize = m_pMapping != nullptr ? m_iWideLineSize : m_iLineSize;
    m_pBand->buf[0] = av_buffer_ref(pTarget);
    if (m_pBand->buf[0] == nullptr) {
        return false;
    }
    m_pBand->format = m_pMapping != nullptr ? AV_PIX_FMT_RGB48 : AV_PIX_FMT_RGB24;
    m_pBand->width = m_pFrame->width;
    m_pBand->height = iHeight;
    m_pBand->linesize[0] = iTargetLineSize;
    // swscale writes output row y at data[0] + y * linesize[0] (it moves its own pointers the same
    // way for bands). Starting the picture iFirstRow rows before the buffer puts the band's first
    // row at the buffer's start; only the band's rows are ever written. The address is formed as
    // a number, since the rows before the buffer are no object of this program.
    m_pBand->data[0] = reinterpret_cast<std::uint8_t*>(
        reinterpret_cast<std::uintptr_t>(pTarget->data) -
        static_cast<std::uintptr_t>(iFirstRow) * static_cast<std::uintptr_t>(iTargetLineSize));
    bool bConverted = false;
    if (sws_frame_start(m_pContext.get(), m_pBand.get(), m_pFrame) >= 0) {
        bConverted = sws_send_slice(m_pContext.get(), 0, static_cast<unsigned>(iHeight)) >= 0 &&
                     sws_receive_slice(m_pContext.get(), static_cast<unsigned>(iFirstRow),
                                       static_cast<unsigned>(iRows)) >= 0;
        sws_frame_end(m_pContext.get());
    }
    av_frame_unref(m_pBand.get());
    if (bConverted && m_pMapping != nullptr) {
        for (int r = 0; r < iRows; ++r) {
            m_pMapping->MapRow(
                reinterpret_cast<const std::uint16_t*>(
                    m_pWideBuffer->data + static_cast<std::ptrdiff_t>(r) * m_iWideLineSize),
                m_pBuffer->data + static_cast<std::ptrdiff_t>(r) * m_iLineSize, m_pFrame->width);
        }
    }
    if (bConverted) {
        m_iBandFirst = iFirstRow;
        m_iBandEnd = iFirstRow + iRows;
    }
    return bConverted;
}

void RgbConversion::Finish() {
    m_pFrame = nullptr;
    m_pReshaping.reset();
    m_iBandFirst = 0;
    m_iBandEnd = 0;
    // A buffer of a whole picture is not kept for the next one.
    if (m_iBufferRows > kBandRows) {
        m_pBuffer.reset();
        m_iBufferWidth = 0;
        m_iBufferRows = 0;
        m_iLineSize = 0;
    }
    if (m_iWideRows > kBandRows) {
        ReleaseWideBuffer();
    }
}

void RgbConversion::ReleaseWideBuffer() {
    m_pWideBuffer.reset();
    m_iWideLineSize = 0;
    m_iWideRows = 0;
}

void RgbConversion::Release() {
    Finish();
    m_pBuffer.reset();
    m_iBufferWidth = 0;
    m_iBufferRows = 0;
    m_iLineSize = 0;
    ReleaseWideBuffer();
    m_pBand.reset();
    m_pContext.reset();
    m_pMapping = nullptr;
    m_bDirect = false;
    m_iBlock = 1;
}
