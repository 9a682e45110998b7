// A text file that is UTF-8 on disk, beginning with the byte-order mark EF BB BF, while its
// users read and write text in the system's ANSI code page. The mark is written, or skipped
// unexamined, whenever a read or write starts at position 0. The open mode (text or binary) is
// whoever opens the file's to choose.
#pragma once

#include "platform/mfc/CFile.h"

class CKelUTF8File : public CStdioFile {
public:
    CKelUTF8File() = default;
    ~CKelUTF8File() override = default;

    // Reads up to nCount bytes of UTF-8 from the file and places their ANSI text in lpBuf (at
    // most nCount bytes, no terminator). Returns the number of bytes taken from the file, which
    // for non-ASCII text is more than the number placed in the buffer.
    UINT Read(void* lpBuf, UINT nCount) override;
    // Writes the ANSI text as UTF-8; adds no line end.
    void WriteString(LPCSTR lpsz) override;
    // Reads one line, without its line feed, as ANSI text. FALSE at the end of the file, the
    // string unchanged.
    BOOL ReadString(CString& rString) override;

private:
    // At position 0, moves past the byte-order mark (which is taken to be there).
    void SkipByteOrderMark();
};
