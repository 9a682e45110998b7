// Rotation of one log: at start-up, and when a record would take the log past the threshold.
#pragma once

#include "platform/base/windef.h"
#include "platform/mfc/CString.h"

// A log is rotated when it is longer than this; one of exactly this length is kept.
constexpr ULONGLONG kLogRotationThreshold = 10485760;

// Whether a log of `logLength` bytes, with `addedLength` more bytes appended, would be longer
// than the threshold. An empty log never needs rotating, however long the addition: its copy
// would only replace the backup with nothing.
bool LogNeedsRotation(ULONGLONG logLength, ULONGLONG addedLength = 0);

// Replaces "<log>.bak" with a backup of the log (MakeLogBackup: a log far past the threshold
// keeps only its end), then removes the log; the next record creates it anew. When the backup
// fails the log stays, so no record is lost; a failed removal ends the rotation. Reports nothing
// and throws nothing. The caller holds the log lock and has the log closed.
void MoveLogToBackup(const CString& strLogPath);

// Measures the log (creating it empty when missing) and moves it to its backup when it is
// longer than the threshold. Reports nothing and throws nothing.
void RotateLog(const CString& strLogPath);
