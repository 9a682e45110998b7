#include "log/LogSetup.h"

#include "log/LogLock.h"
#include "log/LogRotation.h"
#include "log/LogSettings.h"
#include "platform/kernel/kernel.h"
#include "platform/shell/shell_folders.h"

CString GetLogFolder() {
    char szFolder[MAX_PATH] = "";
    if (!SHGetSpecialFolderPathA(nullptr, szFolder, CSIDL_APPDATA, FALSE)) {
        return CString();
    }
    // Built in a string, not in the fixed buffer: a long data folder is never cut or overrun.
    const CString strFolder = CString(szFolder) + "/Parvela";
    if (GetFileAttributesA(strFolder) == INVALID_FILE_ATTRIBUTES) {
        CreateDirectoryA(strFolder, nullptr);
    }
    return strFolder;
}

void InitLog(LPCSTR lpszInfoLogName, LPCSTR lpszErrorLogName, LPCSTR lpszLogFolder,
             LPCSTR lpszMutexName) {
    g_strInfoLogName = lpszInfoLogName;
    g_strErrorLogName = lpszErrorLogName;
    g_strLogFolder = lpszLogFolder;

    g_hLogMutex = OpenMutexA(MUTEX_ALL_ACCESS, FALSE, lpszMutexName);
    if (g_hLogMutex != nullptr) {
        return;  // another copy runs: it owns the logs' size
    }
    g_hLogMutex = CreateMutexA(nullptr, FALSE, lpszMutexName);
    const LogLock lock(g_hLogMutex);
    if (lock.Missed()) {
        return;  // held elsewhere all along: whoever holds it owns the logs' size
    }
    RotateLog(LogFilePath(g_strInfoLogName));
    RotateLog(LogFilePath(g_strErrorLogName));
}
