// The log settings: filled once by InitLog at start-up, read by every WriteLog.
#pragma once

#include "platform/base/windef.h"
#include "platform/mfc/CString.h"

extern CString g_strInfoLogName;   // "aplimg.log"
extern CString g_strErrorLogName;  // "errimg.log"
extern CString g_strLogFolder;     // the product folder, without a trailing separator
extern HANDLE g_hLogMutex;         // the lock shared by all running copies, or null
