/*
 * Snapshots a GDI bitmap into a header block (information header plus colour table) and a pixel
 * buffer, then writes them out as a BMP file. The constructor must build the header before sizing
 * the pixel buffer, since that size is read back from the stored header. SaveFile opens the output
 * and hands it to WriteBitmap, which recomputes every size from the header block and never writes
 * past the pixel buffer.
 */
#include "bitmap/UIComKelDibFile.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "bitmap/DibLayout.h"
#include "log/EscapeLogText.h"
#include "log/WriteLog.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/owners.h"
#include "platform/kernel/last_error.h"
#include "platform/mfc/CFile.h"
#include "platform/mfc/Exceptions.h"
#include "platform/mfc/WholeFile.h"

namespace {

constexpr const char* kSaveFile = "CUIComKelDibFile::SaveFile";
constexpr LONG kPixelsPerMetre = 120;
constexpr DWORD kFileHeaderSize = sizeof(BITMAPFILEHEADER);
constexpr DWORD kInfoHeaderSize = sizeof(BITMAPINFOHEADER);

// A cleared block of `dwSize` bytes; the class library's memory failure when there is none.
std::unique_ptr<BYTE[]> AllocateCleared(DWORD dwSize) {
    // The trailing () zeroes every byte, and the nothrow form yields null instead of throwing, so
    // a failure surfaces as the class library's memory exception.
    std::unique_ptr<BYTE[]> pBlock(new (std::nothrow) BYTE[dwSize]());
    if (pBlock == nullptr) {
        AfxThrowMemoryException();
    }
    return pBlock;
}

}  // namespace

void LogOutputOpenFailure(DWORD dwError, LPCSTR lpszPath) {
    WriteLog(kSaveFile, 120, 1, "File Open Fail %d %s", static_cast<int>(dwError),
             static_cast<LPCSTR>(EscapeLogText(lpszPath)));
}

CUIComKelDibFile::CUIComKelDibFile(CBitmap& bitmap) {
    HBITMAP hBitmap = bitmap;
    BITMAP bm{};
    GetObjectA(hBitmap, sizeof(bm), &bm);
    BuildInfoHeader(bm.bmPlanes * bm.bmBitsPixel, bm.bmWidth, bm.bmHeight);

    const auto* pHeader = reinterpret_cast<const BITMAPINFOHEADER*>(m_pInfo.get());
    // Sized from the stored bit count, so 15 bits count as 16: a 100 x 100 picture takes 200-byte
    // rows and 20000 bytes, while at 24 bits it takes 300-byte rows and 30000 bytes.
    m_dwBitsSize = DibImageSize(pHeader->biBitCount, pHeader->biWidth, pHeader->biHeight);
    m_pBits = AllocateCleared(m_dwBitsSize);

    HWND hDesktop = GetDesktopWindow();
    const zelkar::gdi::WindowDc desktopDc(GetWindowDC(hDesktop), {hDesktop});
    if (desktopDc.get() == nullptr) {
        AfxThrowResourceException();
    }
    if (GetDIBits(desktopDc.get(), hBitmap, 0, static_cast<UINT>(bm.bmHeight), m_pBits.get(),
                  reinterpret_cast<BITMAPINFO*>(m_pInfo.get()), DIB_RGB_COLORS) == 0) {
        // A failed reading leaves the cleared buffer: the file shows black.
        GetLastError();
    }
}

void CUIComKelDibFile::BuildInfoHeader(int iBitCount, LONG lWidth, LONG lHeight) {
    const DWORD dwPalette = DibPaletteCount(iBitCount);
    const int iStoredBitCount = DibStoredBitCount(iBitCount);

    // The old block is freed before the new one is allocated, so a rebuild never holds both.
    m_pInfo.reset();
    m_pInfo = AllocateCleared(kInfoHeaderSize + 4 * dwPalette);

    BITMAPINFOHEADER header{};
    header.biSize = kInfoHeaderSize;
    header.biWidth = lWidth;
    header.biHeight = lHeight;
    header.biPlanes = 1;
    header.biBitCount = static_cast<WORD>(iStoredBitCount);
    header.biCompression = BI_RGB;
    // Uses the stored count, matching the size the constructor allocates.
    header.biSizeImage = DibImageSize(iStoredBitCount, lWidth, lHeight);
    header.biXPelsPerMeter = kPixelsPerMetre;
    header.biYPelsPerMeter = kPixelsPerMetre;
    header.biClrUsed = dwPalette;
    header.biClrImportant = dwPalette;
    std::memcpy(m_pInfo.get(), &header, sizeof(header));
    // The colour table stays all zero until the bit reading fills it.
}

int CUIComKelDibFile::SaveFile(LPCSTR lpszPath) {
    if (m_pInfo == nullptr) {
        return 0;
    }
    CWholeFile file;
    // An open failure is logged with the system's error code and gives 0.
    if (!file.Open(lpszPath, CFile::modeCreate | CFile::modeWrite)) {
        LogOutputOpenFailure(GetLastError(), lpszPath);
        return 0;
    }
    try {
        WriteBitmap(file);
        file.Close();  // the complete file takes the output's name only here
    } catch (CFileException* e) {
        // The file error still reaches whoever shows it; the output is left as it was.
        WriteLog(kSaveFile, 126, 1, "File Write Fail %d %s", static_cast<int>(e->m_lOsError),
                 static_cast<LPCSTR>(EscapeLogText(lpszPath)));
        throw;
    }
    return 1;
}

int CUIComKelDibFile::WriteBitmap(CFile& file) {
    if (m_pInfo == nullptr) {
        return 0;
    }
    const auto* pHeader = reinterpret_cast<const BITMAPINFOHEADER*>(m_pInfo.get());
    const DWORD dwPalette = DibPaletteCount(pHeader->biBitCount);
    const DWORD dwImageSize =
        DibImageSize(pHeader->biBitCount, pHeader->biWidth, pHeader->biHeight);
    // The header block is 40 bytes plus 4 per colour entry: at 8 bits that is 40 + 1024 = 1064, so
    // the rows start at 14 + 1064 = 1078 and a 100 x 100 file is 1078 + 10000 = 11078 bytes.
    const DWORD dwInfoSize = kInfoHeaderSize + 4 * dwPalette;

    BITMAPFILEHEADER fileHeader{};
    fileHeader.bfType = 0x4D42;  // "BM"
    fileHeader.bfSize = kFileHeaderSize + dwInfoSize + dwImageSize;
    fileHeader.bfReserved1 = 0;
    fileHeader.bfReserved2 = 0;
    fileHeader.bfOffBits = kFileHeaderSize + dwInfoSize;

    file.Write(&fileHeader, kFileHeaderSize);
    file.Write(m_pInfo.get(), dwInfoSize);
    // The rows are written straight from the snapshot when they fit within it; m_dwBitsSize bounds
    // every read of m_pBits.
    if (dwImageSize <= m_dwBitsSize) {
        file.Write(m_pBits.get(), dwImageSize);
    } else {
        // The header was rebuilt larger than the snapshot: the rows beyond it are black.
        std::vector<BYTE> rows(dwImageSize);
        std::copy_n(m_pBits.get(), m_dwBitsSize, rows.begin());
        file.Write(rows.data(), dwImageSize);
    }
    return 1;
}
