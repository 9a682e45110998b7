#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "platform/mfc/CFile.h"

namespace {

// "\n" -> "\r\n", for text mode.
std::string ToTextMode(const char* data, std::size_t size) {
    std::string out;
    out.reserve(size + size / 16 + 2);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == '\n') {
            out += '\r';
        }
        out += data[i];
    }
    return out;
}

// Collapses each "\r\n" of data[0, size) into "\n" in place; returns the new size.
std::size_t FromTextMode(char* data, std::size_t size) {
    std::size_t out = 0;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == '\r' && i + 1 < size && data[i + 1] == '\n') {
            continue;
        }
        data[out++] = data[i];
    }
    return out;
}

}  // namespace

CStdioFile::CStdioFile(LPCSTR lpszFileName, UINT nOpenFlags) {
    CFileException error;
    if (!Open(lpszFileName, nOpenFlags, &error)) {
        AfxThrowFileException(error.m_cause, error.m_lOsError, error.m_strFileName);
    }
}

BOOL CStdioFile::Open(LPCSTR lpszFileName, UINT nOpenFlags, CFileException* pError) {
    const bool writes = (nOpenFlags & (modeWrite | modeReadWrite)) != 0;
    const bool appends =
        writes && (nOpenFlags & modeCreate) != 0 && (nOpenFlags & modeNoTruncate) != 0;
    if (!OpenDescriptor(lpszFileName, nOpenFlags, appends ? O_APPEND : 0, pError)) {
        return FALSE;
    }
    m_bTextMode = (nOpenFlags & typeBinary) == 0;
    return TRUE;
}

UINT CStdioFile::Read(void* lpBuf, UINT nCount) {
    if (!m_bTextMode || nCount == 0) {
        return CFile::Read(lpBuf, nCount);
    }
    if (lpBuf == nullptr) {
        AfxThrowInvalidArgException();
    }
    // Read a block, collapse its CR LF pairs, and fill the room they leave; a CR at the end of
    // the block is resolved by looking at the byte after it.
    char* out = static_cast<char*>(lpBuf);
    std::size_t filled = 0;
    while (filled < nCount) {
        const std::size_t got = ReadRaw(out + filled, nCount - filled);
        if (got == 0) {
            break;
        }
        filled += FromTextMode(out + filled, got);
        if (out[filled - 1] == '\r') {
            char next = 0;
            if (ReadRaw(&next, 1) == 1) {
                if (next == '\n') {
                    out[filled - 1] = '\n';
                } else {
                    Seek(-1, current);
                }
            }
        }
    }
    return static_cast<UINT>(filled);
}

void CStdioFile::Write(const void* lpBuf, UINT nCount) {
    if (!m_bTextMode || nCount == 0) {
        CFile::Write(lpBuf, nCount);
        return;
    }
    if (lpBuf == nullptr) {
        AfxThrowInvalidArgException();
    }
    const std::string text = ToTextMode(static_cast<const char*>(lpBuf), nCount);
    WriteRaw(text.data(), text.size());
}

void CStdioFile::WriteString(LPCSTR lpsz) {
    if (lpsz == nullptr) {
        AfxThrowInvalidArgException();
    }
    Write(lpsz, static_cast<UINT>(std::strlen(lpsz)));
}

BOOL CStdioFile::ReadString(CString& rString) {
    // Read blocks until a line feed, then move the position back to just after it, so that
    // the next read starts at the next line.
    std::string line;
    char block[512];
    bool foundLineFeed = false;
    for (;;) {
        const std::size_t got = ReadRaw(block, sizeof block);
        if (got == 0) {
            break;
        }
        const void* lineFeed = std::memchr(block, '\n', got);
        if (lineFeed == nullptr) {
            line.append(block, got);
            continue;
        }
        const auto used = static_cast<std::size_t>(static_cast<const char*>(lineFeed) - block);
        line.append(block, used);
        Seek(static_cast<LONGLONG>(used + 1) - static_cast<LONGLONG>(got), current);
        foundLineFeed = true;
        break;
    }
    if (line.empty() && !foundLineFeed) {
        return FALSE;
    }
    if (m_bTextMode && foundLineFeed && !line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    rString = CString(line);
    return TRUE;
}
