#include "log/WriteLog.h"

#include <cstdarg>
#include <ctime>

#include "log/LogRecord.h"
#include "log/LogSettings.h"
#include "platform/kernel/kernel.h"
#include "platform/mfc/CFile.h"

namespace {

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

// Opens, stamps, appends and closes under the lock. A log that cannot be opened, or a write
// that fails (a full disk), loses the record; the caller never hears of it.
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
        file.SeekToEnd();
        file.WriteString(strRecord);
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
    if (formatted) {
        AppendRecord(lpszFunction, iLine, iErrFlag, strMessage);
    }
}
