// The log call through which every diagnostic record of the program is written.
#pragma once

#include "platform/base/windef.h"

// Formats the message printf-style and appends one record to the information log (error flag 0)
// or the error log (any other flag). Never fails towards its caller.
void WriteLog(LPCSTR lpszFunction, int iLine, int iErrFlag, LPCSTR lpszFormat, ...)
    __attribute__((format(printf, 4, 5)));
