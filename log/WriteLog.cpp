#include "log/WriteLog.h"

#include <cstdarg>
#include <ctime>

#include "log/LogRecord.h"
#include "log/LogRotation.h"
#include "log/LogSettings.h"
#include "platform/kernel/kernel.h"
#include "platform/mfc/CFile.h"

namespace {

LogRecordSink g_recordSink = nullptr;

// Holds the shared log lock, when there is one, for the owner's lifetime.
class LogLock {
public:
    explicit LogLock(HANDLE hMutex) : m_hMutex(hMutex) {
        if (m_hMutex != nullptr) {
            WaitForSingleObject(m_hMutex, INFINITE);  // abandoned counts as acquired
        }
    }
    ~LogLock() {
        if (m_hMutex != nullptr) {
            ReleaseMutex(m_hMutex);
        }
    }
    LogLock(const LogLock&) = delete;
    LogLock& operator=(const LogLock&) = delete;

private:
    HANDLE m_hMutex;
};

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

// Opens, stamps, appends and closes under the lock. A log that this record would take past the
// rotation threshold is first moved to its backup, as at start-up, and the record starts a new
// log. A log that cannot be opened, or a write that fails, loses the record; the caller never
// hears of it.
void AppendRecord(LPCSTR lpszFunction, int iLine, int iErrFlag, const CString& strMessage) {
    LogLock lock(g_hLogMutex);
    const CString strPath = LogFilePath(iErrFlag != 0 ? g_strErrorLogName : g_strInfoLogName);
    CStdioFile file;
    if (!file.Open(strPath, kLogOpenFlags)) {
        return;
    }
    try {
        const CString strRecord =
            FormatLogRecord(LogTimestampOf(std::time(nullptr)), lpszFunction, iLine, strMessage);
        ULONGLONG length = file.SeekToEnd();
        if (LogNeedsRotation(length, StoredRecordLength(strRecord))) {
            file.Close();
            MoveLogToBackup(strPath);
            // The file just closed may be gone now: the record goes to whatever bears the log's
            // name, a new log or, when the backup failed, the old one.
            if (!file.Open(strPath, kLogOpenFlags)) {
                return;
            }
            length = file.SeekToEnd();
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
