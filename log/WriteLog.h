// The log call through which every diagnostic record of the program is written.
#pragma once

#include "platform/base/windef.h"
#include "platform/mfc/CString.h"

// Formats the message printf-style and appends one record to the information log (error flag 0)
// or the error log (any other flag). Never fails towards its caller. A record is whole or absent,
// and one that would take its log past 10,485,760 bytes first moves the log to "<log>.bak" and
// starts a new one; when the log cannot be moved, the record is dropped with one line on
// standard error, so that no log passes that length. The lock the copies share is waited for a
// bounded time only (LogLock.h): without it a record is still appended whole, but nothing is
// rotated. Text from outside the program (paths) is passed through EscapeLogText
// (log/EscapeLogText.h), so that it cannot break its record's line and is cut to a bounded length.
void WriteLog(LPCSTR lpszFunction, int iLine, int iErrFlag, LPCSTR lpszFormat, ...)
    __attribute__((format(printf, 4, 5)));

// Where a process that may not write the logs itself (the capture worker) sends its records
// instead: each formatted message, in the order written. The receiver writes them with WriteLog.
using LogRecordSink = void (*)(LPCSTR lpszFunction, int iLine, int iErrFlag,
                               const CString& strMessage);

// Sends every later record of this process to `sink` instead of the logs; nullptr: the logs again.
void SetLogRecordSink(LogRecordSink sink);
