/*
 * Holds the settings InitLog fills, and joins the folder and a name into a log's path.
 */
#include "log/LogSettings.h"

CString g_strInfoLogName;
CString g_strErrorLogName;
CString g_strLogFolder;
HANDLE g_hLogMutex = nullptr;

CString LogFilePath(const CString& strName) {
    if (g_strLogFolder.IsEmpty()) {
        return CString();
    }
    return g_strLogFolder + "/" + strName;
}
