#include "log/LogBackup.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/kernel/kernel.h"
#include "platform/mfc/CFile.h"

namespace {

constexpr UINT kChunkBytes = 64 * 1024;

// Where the part of a log of `length` bytes that its backup keeps begins: the first line that
// starts in its last kLogBackupTail bytes, or the first of those bytes when no line starts there.
// Reads at most those bytes.
ULONGLONG KeptPartStart(CFile& log, ULONGLONG length) {
    const ULONGLONG earliest = length - kLogBackupTail;
    std::vector<char> chunk(kChunkBytes);
    // A line starts after a line feed: the byte before the kept part is read too.
    ULONGLONG at = log.Seek(static_cast<LONGLONG>(earliest - 1), CFile::begin);
    while (at + 1 < length) {
        const UINT got = log.Read(chunk.data(), kChunkBytes);
        if (got == 0) {
            break;
        }
        const void* lineFeed = std::memchr(chunk.data(), '\n', got);
        if (lineFeed != nullptr) {
            const ULONGLONG start =
                at + static_cast<ULONGLONG>(static_cast<const char*>(lineFeed) - chunk.data()) + 1;
            return start < length ? start : earliest;
        }
        at += got;
    }
    return earliest;
}

// Writes the log's bytes from `start` to `end` into a new file `strBackupPath`; false when it
// cannot be opened or written.
bool CopyPart(CFile& log, ULONGLONG start, ULONGLONG end, const CString& strBackupPath) {
    CFile backup;
    if (!backup.Open(strBackupPath, CFile::modeCreate | CFile::modeWrite)) {
        return false;
    }
    try {
        log.Seek(static_cast<LONGLONG>(start), CFile::begin);
        std::vector<char> chunk(kChunkBytes);
        for (ULONGLONG left = end - start; left > 0;) {
            const UINT got =
                log.Read(chunk.data(), static_cast<UINT>(std::min<ULONGLONG>(left, kChunkBytes)));
            if (got == 0) {
                break;  // cut short meanwhile: what is there is kept
            }
            backup.Write(chunk.data(), got);
            left -= got;
        }
        backup.Close();
        return true;
    } catch (CException* e) {
        e->Delete();
        backup.Abort();
        DeleteFileA(strBackupPath);  // half a backup is no backup
        return false;
    }
}

}  // namespace

bool MakeLogBackup(const CString& strLogPath, const CString& strBackupPath) {
    CFile log;
    if (!log.Open(strLogPath, CFile::modeRead)) {
        return false;
    }
    try {
        const ULONGLONG length = log.GetLength();
        if (length <= kLogWholeBackupLimit) {
            log.Close();
            return CopyFileA(strLogPath, strBackupPath, FALSE) != FALSE;
        }
        return CopyPart(log, KeptPartStart(log, length), length, strBackupPath);
    } catch (CException* e) {
        e->Delete();
        return false;
    }
}
