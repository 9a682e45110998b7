// The snapshot of a bitmap as a device-independent bitmap in memory, and its BMP file writer.
#pragma once

#include <memory>

#include "platform/base/windef.h"
#include "platform/gdi/CBitmap.h"
#include "platform/mfc/CObject.h"

class CFile;

// Writes the error record of an output file that cannot be opened: `dwError` is the system's
// error code, `lpszPath` the output path.
void LogOutputOpenFailure(DWORD dwError, LPCSTR lpszPath);

class CUIComKelDibFile : public CObject {
public:
    // Reads the pixels of `bitmap`, which must not be selected into any device context, in its
    // own pixel format. The pixel buffer starts cleared, so a failed reading leaves black.
    explicit CUIComKelDibFile(CBitmap& bitmap);
    ~CUIComKelDibFile() override = default;
    CUIComKelDibFile(const CUIComKelDibFile&) = delete;
    CUIComKelDibFile& operator=(const CUIComKelDibFile&) = delete;

    // Builds the header block: the information header and a cleared colour table.
    void BuildInfoHeader(int iBitCount, LONG lWidth, LONG lHeight);

    // Writes the snapshot as a BMP file at `lpszPath`, replacing any file there whole: the file
    // is written under a temporary name beside it and takes its name only when complete (an
    // output that is a device or a FIFO is written through). Returns 0 when there is no snapshot
    // or the file cannot be created, else 1. A failed write is logged and its CFileException
    // passed on, the output left as it was and no temporary file left behind.
    int SaveFile(LPCSTR lpszPath);

    // Writes the file header, the header block and the pixel rows. Returns 0 when there is no
    // header block, else 1.
    int WriteBitmap(CFile& file);

    std::unique_ptr<BYTE[]> m_pInfo;
    std::unique_ptr<BYTE[]> m_pBits;

private:
    // The size of the block m_pBits points to; the header may be rebuilt after the snapshot,
    // and no write may reach past the block.
    DWORD m_dwBitsSize = 0;
};
