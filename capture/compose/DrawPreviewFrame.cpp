#include "capture/compose/DrawPreviewFrame.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <vector>

#include "bitmap/DibLayout.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/halftone.h"
#include "platform/gdi/owners.h"
#include "platform/gdi/surface.h"

namespace {

using zelkar::gdi::BoxRowFilter;
using zelkar::gdi::VisibleSpan;

// The header of the 24-bit drawing copy: rows top to bottom, one colour entry left at zero.
BITMAPINFO MakeCopyHeader(int iWidth, int iHeight) {
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = iWidth;
    bmi.bmiHeader.biHeight = -iHeight;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 24;
    bmi.bmiHeader.biCompression = BI_RGB;
    bmi.bmiHeader.biSizeImage = static_cast<DWORD>(iWidth) * static_cast<DWORD>(iHeight) * 3;
    return bmi;
}

// Paints the whole canvas black with the background colour's opaque fill.
void FillCanvasBlack(HDC hdc) {
    const RECT rcCanvas{0, 0, kCanvasSize, kCanvasSize};
    SetBkColor(hdc, RGB(0, 0, 0));
    ExtTextOutA(hdc, 0, 0, ETO_OPAQUE, &rcCanvas, nullptr, 0, nullptr);
}

void PaintBlackOnly(HDC hdc) {
    SetStretchBltMode(hdc, HALFTONE);
    FillCanvasBlack(hdc);
}

// The largest rectangle of the picture's proportions that fits the canvas, centred. The sizes are
// the shown ones, which pixels that are not square make fractional.
RECT FitInCanvas(double dWidth, double dHeight) {
    const double dAspect = dWidth / dHeight;
    int iDrawWidth = kCanvasSize;
    int iDrawHeight = kCanvasSize;
    if (dWidth >= dHeight) {
        iDrawHeight = static_cast<int>(kCanvasSize / dAspect);
    } else {
        iDrawWidth = static_cast<int>(dAspect * kCanvasSize);
    }
    const int iLeft = (kCanvasSize - iDrawWidth) / 2;
    const int iTop = (kCanvasSize - iDrawHeight) / 2;
    return RECT{iLeft, iTop, iLeft + iDrawWidth, iTop + iDrawHeight};
}

// Drawn rows per part of the shrinking that one thread takes: a few parts per thread, so that
// the threads finish close together.
constexpr int kDrawnRowsPerPart = 4;

// Shrinks (or enlarges) the source rows of drawn rows [first, end) into their place in `shrunk`.
// False when a row of the picture cannot be had.
bool ShrinkRows(PictureRows& picture, BoxRowFilter& filter, int first, int end,
                std::uint8_t* shrunk, std::size_t rowBytes) {
    for (int r = first; r < end; ++r) {
        filter.BeginRow(r);
        const int iEnd = filter.FirstSourceRow(r) + filter.SourceRowCount(r);
        for (int y = filter.FirstSourceRow(r); y < iEnd;) {
            int iCount = 0;
            std::ptrdiff_t stride = 0;
            const std::uint8_t* pRows = picture.Rows(y, iCount, stride);
            if (pRows == nullptr) {
                return false;
            }
            iCount = std::min(iCount, iEnd - y);
            filter.AddSourceRows(pRows, stride, iCount);
            y += iCount;
        }
        filter.EndRow(shrunk + static_cast<std::size_t>(r) * rowBytes);
    }
    return true;
}

// The picture shrunk (or enlarged) as stored to iDrawWidth x iDrawHeight, 3 bytes a pixel in the
// picture's byte order, rows top to bottom. Each thread takes parts of a few drawn rows with a
// filter of its own; every drawn row is computed whole by one thread, so the result does not
// depend on how the parts fall. False when a row of the picture cannot be had.
bool ShrinkPicture(PictureReaders& picture, int iWidth, int iHeight, int iDrawWidth,
                   int iDrawHeight, std::vector<std::uint8_t>& shrunk) {
    std::vector<BoxRowFilter> filters;
    filters.reserve(static_cast<std::size_t>(picture.Threads()));
    for (int i = 0; i < picture.Threads(); ++i) {
        filters.emplace_back(iWidth, iHeight, iDrawWidth, iDrawHeight, VisibleSpan{0, iDrawWidth},
                             VisibleSpan{0, iDrawHeight});
    }
    const std::size_t rowBytes = static_cast<std::size_t>(iDrawWidth) * 3;
    shrunk.resize(rowBytes * static_cast<std::size_t>(iDrawHeight));
    const int parts = (iDrawHeight + kDrawnRowsPerPart - 1) / kDrawnRowsPerPart;
    std::atomic<bool> failed{false};
    picture.Share(parts, [&](int part, int thread) {
        const int first = part * kDrawnRowsPerPart;
        const int end = std::min(first + kDrawnRowsPerPart, iDrawHeight);
        if (!failed.load(std::memory_order_relaxed) &&
            !ShrinkRows(picture.Reader(thread), filters[static_cast<std::size_t>(thread)], first,
                        end, shrunk.data(), rowBytes)) {
            failed = true;
        }
    });
    return !failed;
}

// One reader, on the calling thread.
class OneReader : public PictureReaders {
public:
    explicit OneReader(PictureRows& rows) : m_rows(rows) {}
    int Threads() const override { return 1; }
    PictureRows& Reader(int) override { return m_rows; }
    void Share(int parts, const std::function<void(int, int)>& work) override {
        for (int part = 0; part < parts; ++part) {
            work(part, 0);
        }
    }

private:
    PictureRows& m_rows;
};

// Writes the shrunk picture, turned as shown, into the padded blue-green-red rows of a bitmap of
// the shown size.
void CopyShown(const std::vector<std::uint8_t>& shrunk, const DisplayOrientation& orientation,
               int iShownWidth, int iShownHeight, BYTE* pBits) {
    const std::size_t stride = DibRowStride(24, iShownWidth);
    const int iStoredWidth = orientation.SwapsAxes() ? iShownHeight : iShownWidth;
    for (int y = 0; y < iShownHeight; ++y) {
        BYTE* pDst = pBits + static_cast<std::size_t>(y) * stride;
        for (int x = 0; x < iShownWidth; ++x) {
            int sx = 0;
            int sy = 0;
            orientation.StoredPixel(x, y, iShownWidth, iShownHeight, sx, sy);
            const std::uint8_t* pSrc =
                shrunk.data() + (static_cast<std::size_t>(sy) * iStoredWidth + sx) * 3;
            pDst[3 * x] = pSrc[2];
            pDst[3 * x + 1] = pSrc[1];
            pDst[3 * x + 2] = pSrc[0];
        }
    }
}

// The rows of a whole packed RGB24 picture.
class FrameRows : public PictureRows {
public:
    FrameRows(const AVFrame* pFrameRGB, int iHeight) : m_pFrameRGB(pFrameRGB), m_iHeight(iHeight) {}
    const std::uint8_t* Rows(int y, int& count, std::ptrdiff_t& stride) override {
        count = m_iHeight - y;
        stride = m_pFrameRGB->linesize[0];
        return m_pFrameRGB->data[0] + static_cast<std::ptrdiff_t>(y) * m_pFrameRGB->linesize[0];
    }

private:
    const AVFrame* m_pFrameRGB;
    int m_iHeight;
};

}  // namespace

bool DrawPreviewFrame(PictureReaders& picture, int iWidth, int iHeight,
                      const DisplayOrientation& orientation, HDC hdc, AVRational sampleAspect) {
    // A picture without size has no proportions to fit; one larger than any bitmap is not drawn.
    if (iWidth <= 0 || iHeight <= 0 || iWidth > zelkar::gdi::kMaxBitmapSide ||
        iHeight > zelkar::gdi::kMaxBitmapSide) {
        PaintBlackOnly(hdc);
        return true;
    }
    // The display size: the stored width stretched by the pixels' shape, then turned. (Square
    // pixels leave the width exactly as it is.)
    const double dDisplayWidth =
        static_cast<double>(iWidth) * sampleAspect.num / static_cast<double>(sampleAspect.den);
    const double dShownWidth = orientation.SwapsAxes() ? iHeight : dDisplayWidth;
    const double dShownHeight = orientation.SwapsAxes() ? dDisplayWidth : iHeight;
    const RECT rcDraw = FitInCanvas(dShownWidth, dShownHeight);
    const int iDrawWidth = rcDraw.right - rcDraw.left;
    const int iDrawHeight = rcDraw.bottom - rcDraw.top;
    if (iDrawWidth <= 0 || iDrawHeight <= 0) {
        PaintBlackOnly(hdc);
        return true;
    }

    // The mean under each drawn pixel is the same whether the picture is turned before or after
    // shrinking, so it is shrunk as stored and only its few drawn pixels are turned.
    std::vector<std::uint8_t> shrunk;
    if (!ShrinkPicture(picture, iWidth, iHeight, orientation.SwapsAxes() ? iDrawHeight : iDrawWidth,
                       orientation.SwapsAxes() ? iDrawWidth : iDrawHeight, shrunk)) {
        return false;
    }

    // Given back in the reverse order: the copy deselected, then deleted, then the context.
    const zelkar::gdi::UniqueDc memDc(CreateCompatibleDC(nullptr));
    const BITMAPINFO bmi = MakeCopyHeader(iDrawWidth, iDrawHeight);
    void* pBits = nullptr;
    const zelkar::gdi::UniqueBitmap copy(
        CreateDIBSection(memDc.get(), &bmi, DIB_RGB_COLORS, &pBits, nullptr, 0));
    const zelkar::gdi::Selection selection(memDc.get(), copy.get());

    SetStretchBltMode(hdc, HALFTONE);
    FillCanvasBlack(hdc);
    // Without a drawing copy nothing of the picture can be drawn; the canvas is still black, so it
    // never shows what it held before. The copy is already of the drawn size: halftone stretching
    // at one to one puts each of its pixels into the canvas as it is.
    if (pBits != nullptr) {
        CopyShown(shrunk, orientation, iDrawWidth, iDrawHeight, static_cast<BYTE*>(pBits));
        StretchBlt(hdc, rcDraw.left, rcDraw.top, iDrawWidth, iDrawHeight, memDc.get(), 0, 0,
                   iDrawWidth, iDrawHeight, SRCCOPY);
    }
    return true;
}

bool DrawPreviewFrame(PictureRows& picture, int iWidth, int iHeight,
                      const DisplayOrientation& orientation, HDC hdc, AVRational sampleAspect) {
    OneReader reader(picture);
    return DrawPreviewFrame(reader, iWidth, iHeight, orientation, hdc, sampleAspect);
}

void DrawPreviewFrame(const AVFrame* pFrameRGB, int iWidth, int iHeight, HDC hdc) {
    if (pFrameRGB == nullptr || pFrameRGB->data[0] == nullptr) {
        PaintBlackOnly(hdc);
        return;
    }
    FrameRows rows(pFrameRGB, iHeight);
    DrawPreviewFrame(rows, iWidth, iHeight, DisplayOrientation(), hdc);
}
