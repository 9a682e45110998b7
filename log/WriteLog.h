// The log call through which every diagnostic record of the program is written.
#pragma once

#include "platform/base/windef.h"

// Formats the message printf-style and appends one record to the information log (error flag 0)
// or the error log (any other flag). Never fails towards its caller. A record is whole or absent,
// and one that would take its log past 10,485,760 bytes first moves the log to "<log>.bak" and
// starts a new one. Text from outside the program (paths) is passed through EscapeLogText
// (log/EscapeLogText.h), so that it cannot break its record's line.
void WriteLog(LPCSTR lpszFunction, int iLine, int iErrFlag, LPCSTR lpszFormat, ...)
    __attribute__((format(printf, 4, 5)));
