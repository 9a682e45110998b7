// The log settings, filled once by InitLog at start-up and read by every WriteLog, and the one
// way a log file is named and opened.
#pragma once

#include "platform/base/windef.h"
#include "platform/mfc/CFile.h"
#include "platform/mfc/CString.h"

extern CString g_strInfoLogName;   // "aplimg.log"
extern CString g_strErrorLogName;  // "errimg.log"
extern CString g_strLogFolder;     // the product folder, without a trailing separator
extern HANDLE g_hLogMutex;         // the lock shared by all running copies, or null

// How a log is opened, to append a record and to measure it at start-up (0x3042): created when
// missing, never truncated, in text mode, so the file class appends and stores "\n" as CR LF.
constexpr UINT kLogOpenFlags =
    CFile::modeCreate | CFile::modeNoTruncate | CFile::modeReadWrite | CFile::shareDenyNone;

// The path of the log named `strName`: the log folder, "/", the name. Empty when there is no log
// folder, so that no file is opened at all (rather than one of that name in the root folder): the
// record is then dropped, and the rotation finds nothing to measure.
CString LogFilePath(const CString& strName);
