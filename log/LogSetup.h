// Where the logs live, and the set-up that runs once at start-up before the first record.
#pragma once

#include "platform/base/windef.h"
#include "platform/mfc/CString.h"

// The roaming application-data folder followed by "/Parvela", created when missing (only this
// last level). Empty when the application-data folder cannot be found; records are then
// dropped rather than written elsewhere.
CString GetLogFolder();

// Fills the log settings and joins the lock named `lpszMutexName`. The copy that creates the
// lock (no other copy running) rotates each log longer than 10,485,760 bytes into "<log>.bak"
// (of a far longer one only its end: LogBackup.h), information log first. A backup that cannot be made keeps the log in place; a file that
// cannot be removed stops that log's rotation. Neither ends the process, and the lock is
// always released.
void InitLog(LPCSTR lpszInfoLogName, LPCSTR lpszErrorLogName, LPCSTR lpszLogFolder,
             LPCSTR lpszMutexName);
