/*
 * Decides when a log is past the threshold and moves it to its backup; RotateLog measures and
 * moves at start-up, while AppendRecord calls LogNeedsRotation and MoveLogToBackup itself under
 * the lock.
 */
#include "log/LogRotation.h"

#include "log/LogBackup.h"
#include "log/LogSettings.h"
#include "platform/kernel/kernel.h"
#include "platform/mfc/CFile.h"

namespace {

bool IsExistingFile(const CString& strPath) {
    const DWORD attributes = GetFileAttributesA(strPath);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The log's length, after creating it empty when missing; nothing when it cannot be opened.
bool MeasureLog(const CString& strLogPath, ULONGLONG& length) {
    CStdioFile file;
    if (!file.Open(strLogPath, kLogOpenFlags)) {
        return false;
    }
    try {
        length = file.GetLength();
        file.Close();
        return true;
    } catch (CException* e) {
        e->Delete();
        return false;
    }
}

}  // namespace

bool LogNeedsRotation(ULONGLONG logLength, ULONGLONG addedLength) {
    // With the threshold 10485760, a log of 10485700 bytes plus a record of 100 makes 10485800 and
    // is rotated; exactly 10485760 is kept.
    return logLength > 0 && logLength + addedLength > kLogRotationThreshold;
}

void MoveLogToBackup(const CString& strLogPath) {
    try {
        const CString strBackupPath = strLogPath + ".bak";
        // MakeLogBackup expects the old backup gone; a removal that fails throws and ends the
        // rotation with the log kept.
        if (IsExistingFile(strBackupPath)) {
            CFile::Remove(strBackupPath);
        }
        if (!MakeLogBackup(strLogPath, strBackupPath)) {
            return;  // without a backup, removing the log would lose its records
        }
        if (IsExistingFile(strLogPath)) {
            CFile::Remove(strLogPath);
        }
    } catch (CException* e) {
        e->Delete();
    }
}

void RotateLog(const CString& strLogPath) {
    ULONGLONG length = 0;
    if (MeasureLog(strLogPath, length) && LogNeedsRotation(length)) {
        MoveLogToBackup(strLogPath);
    }
}
