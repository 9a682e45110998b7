#include "log/WriteLog.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>

#include "log/LogLock.h"
#include "log/LogRecord.h"
#include "log/LogRotation.h"
#include "log/LogSettings.h"
#include "platform/kernel/kernel.h"
#include "platform/mfc/CFile.h"

namespace {

LogRecordSink g_recordSink = nullptr;

// Appends the record at the end of the open log, whose length is `lengthBefore`. A record is
// whole or absent: a write that fails part-way (a full disk) is undone by cutting the log back,
// so no cut line stays and the next record starts a line of its own.
void AppendWholeRecord(CStdioFile& file, const CString& strRecord, ULONGLONG lengthBefore) {
    try {
        file.WriteString(strRecord);
    } catch (CException* e) {
        e->Delete();
        file.SetLength(lengthBefore);
    }
}

// A record that would take its log past the rotation threshold, where the log cannot be rotated,
// is dropped with one line on standard error, so that the log stays bounded.
void ReportDroppedRecord(const CString& strPath, LPCSTR lpszWhy) {
    std::fprintf(stderr, "zelkar: a record for %s was dropped: the log is full and %s\n",
                 static_cast<LPCSTR>(strPath), lpszWhy);
}

// Without the lock (another holder kept it past the bound) the record is still appended whole,
// in one write of a file opened for appending, which no other copy's record can split; what the
// lock alone makes safe is left out: the log is not rotated, and a write that fails part-way is
// not cut back, as the end of the log may by then hold another copy's record. A record that
// would take the log past the rotation threshold is dropped instead.
void AppendWithoutLock(CStdioFile& file, const CString& strPath, const CString& strRecord) {
    if (LogNeedsRotation(file.SeekToEnd(), StoredRecordLength(strRecord))) {
        ReportDroppedRecord(strPath, "its lock is held elsewhere");
        return;
    }
    file.WriteString(strRecord);
}

// Opens, stamps, appends and closes under the lock. A log that this record would take past the
// rotation threshold is first moved to its backup, as at start-up, and the record starts a new
// log; when the log cannot be moved (its backup cannot be made, or it cannot be removed), the
// record is dropped rather than take the log past the threshold. A log that cannot be opened, or
// a write that fails, loses the record; the caller never hears of it.
void AppendRecord(LPCSTR lpszFunction, int iLine, int iErrFlag, const CString& strMessage) {
    const LogLock lock(g_hLogMutex);
    const CString strPath = LogFilePath(iErrFlag != 0 ? g_strErrorLogName : g_strInfoLogName);
    CStdioFile file;
    if (!file.Open(strPath, kLogOpenFlags)) {
        return;
    }
    try {
        const CString strRecord =
            FormatLogRecord(LogTimestampOf(std::time(nullptr)), lpszFunction, iLine, strMessage);
        if (lock.Missed()) {
            AppendWithoutLock(file, strPath, strRecord);
            file.Close();
            return;
        }
        ULONGLONG length = file.SeekToEnd();
        if (LogNeedsRotation(length, StoredRecordLength(strRecord))) {
            file.Close();
            MoveLogToBackup(strPath);
            // The file just closed may be gone now: the record goes to whatever bears the log's
            // name, a new log or, when the move failed, the old one, which has no room for it.
            if (!file.Open(strPath, kLogOpenFlags)) {
                return;
            }
            length = file.SeekToEnd();
            if (LogNeedsRotation(length, StoredRecordLength(strRecord))) {
                ReportDroppedRecord(strPath, "it cannot be moved to its backup");
                file.Close();
                return;
            }
        }
        AppendWholeRecord(file, strRecord, length);
        file.Close();
    } catch (CException* e) {
        e->Delete();
    }
}

// Formats into `strMessage`; false for a format the string class refuses (a null one).
bool FormatMessageText(CString& strMessage, LPCSTR lpszFormat, va_list args) {
    try {
        strMessage.FormatV(lpszFormat, args);
        return true;
    } catch (CException* e) {
        e->Delete();
        return false;
    }
}

}  // namespace

void WriteLog(LPCSTR lpszFunction, int iLine, int iErrFlag, LPCSTR lpszFormat, ...) {
    // The message is formatted before the lock is taken, into a string that grows to whatever
    // length the message needs: no record is ever cut.
    CString strMessage;
    va_list args;
    va_start(args, lpszFormat);
    const bool formatted = FormatMessageText(strMessage, lpszFormat, args);
    va_end(args);
    if (!formatted) {
        return;
    }
    if (g_recordSink != nullptr) {
        g_recordSink(lpszFunction, iLine, iErrFlag, strMessage);
        return;
    }
    AppendRecord(lpszFunction, iLine, iErrFlag, strMessage);
}

void SetLogRecordSink(LogRecordSink sink) {
    g_recordSink = sink;
}
