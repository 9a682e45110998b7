#include "textfile/KelUTF8File.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "textfile/KelCodeConvert.h"

namespace {
constexpr char kByteOrderMark[] = {'\xEF', '\xBB', '\xBF'};
}

void CKelUTF8File::SkipByteOrderMark() {
    if (GetPosition() == 0) {
        Seek(sizeof kByteOrderMark, CFile::begin);
    }
}

BOOL CKelUTF8File::ReadString(CString& rString) {
    SkipByteOrderMark();
    CString strLine;
    if (!CStdioFile::ReadString(strLine)) {
        return FALSE;
    }
    // The line is taken up to its first NUL, as the text it stands for ends there.
    const int nLength = static_cast<int>(std::strlen(strLine));
    int nConverted = 0;
    const auto pAnsi = Utf8ToAnsi(strLine, nLength, nConverted);
    rString = pAnsi.get();
    return TRUE;
}

void CKelUTF8File::WriteString(LPCSTR lpsz) {
    if (lpsz == nullptr) {
        AfxThrowInvalidArgException();
    }
    if (GetPosition() == 0) {
        CStdioFile::Write(kByteOrderMark, sizeof kByteOrderMark);
    }
    int nConverted = 0;
    const auto pUtf8 = AnsiToUtf8(lpsz, static_cast<int>(std::strlen(lpsz)), nConverted);
    CStdioFile::Write(pUtf8.get(), static_cast<UINT>(nConverted));
}

UINT CKelUTF8File::Read(void* lpBuf, UINT nCount) {
    // The base reads into a buffer of its own here, so it cannot see a missing caller's buffer.
    if (lpBuf == nullptr && nCount > 0) {
        AfxThrowInvalidArgException();
    }
    SkipByteOrderMark();
    auto pRaw = std::make_unique<char[]>(static_cast<std::size_t>(nCount) + 1);
    const UINT nRead = CStdioFile::Read(pRaw.get(), nCount);
    if (nRead == 0) {
        return 0;
    }
    int nConverted = 0;
    const auto pAnsi = Utf8ToAnsi(pRaw.get(), static_cast<int>(nRead), nConverted);
    pRaw.reset();
    std::memcpy(lpBuf, pAnsi.get(),
                std::min<std::size_t>(static_cast<std::size_t>(nConverted), nCount));
    return nRead;
}
