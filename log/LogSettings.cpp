#include "log/LogSettings.h"

CString g_strInfoLogName;
CString g_strErrorLogName;
CString g_strLogFolder;
HANDLE g_hLogMutex = nullptr;
