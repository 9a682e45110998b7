#include "capture/DrawPreviewFrame.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "bitmap/DibLayout.h"
#include "platform/gdi/gdi.h"

namespace {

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

// Reverses the byte order of one pixel: red, green, blue becomes blue, green, red. All but the
// last pixel of a row are moved as 4-byte words: the fourth byte read belongs to the next pixel,
// and the fourth byte written is overwritten by the next pixel's blue.
inline void CopyPixelWord(const BYTE* pSrc, BYTE* pDst) {
    std::uint32_t uPixel;
    std::memcpy(&uPixel, pSrc, sizeof(uPixel));
    uPixel = __builtin_bswap32(uPixel) >> 8;
    std::memcpy(pDst, &uPixel, sizeof(uPixel));
}

// Copies the packed RGB picture into the padded BGR rows of the drawing copy.
void CopyRgbToBgr(const AVFrame* pFrameRGB, int iWidth, int iHeight, BYTE* pBits) {
    static_assert(std::endian::native == std::endian::little);
    const std::size_t stride = DibRowStride(24, iWidth);
    for (int r = 0; r < iHeight; ++r) {
        const BYTE* pSrc =
            pFrameRGB->data[0] + static_cast<std::ptrdiff_t>(r) * pFrameRGB->linesize[0];
        BYTE* pDst = pBits + static_cast<std::size_t>(r) * stride;
        const int iLast = iWidth - 1;
        for (int c = 0; c < iLast; ++c) {
            CopyPixelWord(pSrc + 3 * c, pDst + 3 * c);
        }
        pDst[3 * iLast] = pSrc[3 * iLast + 2];
        pDst[3 * iLast + 1] = pSrc[3 * iLast + 1];
        pDst[3 * iLast + 2] = pSrc[3 * iLast];
    }
}

// Paints the whole canvas black with the background colour's opaque fill.
void FillCanvasBlack(HDC hdc) {
    const RECT rcCanvas{0, 0, kCanvasSize, kCanvasSize};
    SetBkColor(hdc, RGB(0, 0, 0));
    ExtTextOutA(hdc, 0, 0, ETO_OPAQUE, &rcCanvas, nullptr, 0, nullptr);
}

// The largest rectangle of the picture's proportions that fits the canvas, centred.
RECT FitInCanvas(int iWidth, int iHeight) {
    const double dAspect = static_cast<double>(iWidth) / static_cast<double>(iHeight);
    int iDrawWidth = kCanvasSize;
    int iDrawHeight = kCanvasSize;
    if (iWidth >= iHeight) {
        iDrawHeight = static_cast<int>(kCanvasSize / dAspect);
    } else {
        iDrawWidth = static_cast<int>(dAspect * kCanvasSize);
    }
    const int iLeft = (kCanvasSize - iDrawWidth) / 2;
    const int iTop = (kCanvasSize - iDrawHeight) / 2;
    return RECT{iLeft, iTop, iLeft + iDrawWidth, iTop + iDrawHeight};
}

}  // namespace

void DrawPreviewFrame(const AVFrame* pFrameRGB, int iWidth, int iHeight, HDC hdc) {
    // A picture without pixels or without size has nothing to draw and no proportions to fit.
    if (pFrameRGB == nullptr || pFrameRGB->data[0] == nullptr || iWidth <= 0 || iHeight <= 0) {
        SetStretchBltMode(hdc, HALFTONE);
        FillCanvasBlack(hdc);
        return;
    }

    HDC hMemDC = CreateCompatibleDC(nullptr);
    const BITMAPINFO bmi = MakeCopyHeader(iWidth, iHeight);
    void* pBits = nullptr;
    HBITMAP hCopy = CreateDIBSection(hMemDC, &bmi, DIB_RGB_COLORS, &pBits, nullptr, 0);
    HGDIOBJ hOldBitmap = SelectObject(hMemDC, hCopy);

    // Without a drawing copy nothing of the picture can be drawn; the canvas is still painted
    // black below, so it never shows what it held before.
    if (pBits != nullptr) {
        CopyRgbToBgr(pFrameRGB, iWidth, iHeight, static_cast<BYTE*>(pBits));
    }

    SetStretchBltMode(hdc, HALFTONE);
    FillCanvasBlack(hdc);

    const RECT rcDraw = FitInCanvas(iWidth, iHeight);
    StretchBlt(hdc, rcDraw.left, rcDraw.top, rcDraw.right - rcDraw.left, rcDraw.bottom - rcDraw.top,
               hMemDC, 0, 0, iWidth, iHeight, SRCCOPY);

    SelectObject(hMemDC, hOldBitmap);
    DeleteObject(hCopy);
    DeleteDC(hMemDC);
}
