// The backup of one log, "<log>.bak", made when the log is rotated.
#pragma once

#include "log/LogRotation.h"
#include "platform/base/windef.h"
#include "platform/mfc/CString.h"

// The longest log that is copied whole into its backup. The program itself rotates a log before
// it passes the threshold; only copies that overlapped under an older writer, or something
// else entirely, make a longer one, and one far longer (a runaway writer, a sparse file of
// gigabytes) must not cost its length in time and disk while every copy waits for the lock.
constexpr ULONGLONG kLogWholeBackupLimit = 2 * kLogRotationThreshold;

// What the backup of a longer log keeps: its last this many bytes at most.
constexpr ULONGLONG kLogBackupTail = kLogRotationThreshold;

// Makes `strBackupPath` (which the caller has removed) a backup of the log: the whole log when it
// is at most kLogWholeBackupLimit bytes long; of a longer one its last kLogBackupTail bytes
// from the first line that starts in them (all of them when no line does), so the backup opens
// with a whole record. False when no backup could be made; a backup that fails part-way is
// removed again. Throws nothing.
bool MakeLogBackup(const CString& strLogPath, const CString& strBackupPath);
