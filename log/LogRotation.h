// Rotation of one log at start-up.
#pragma once

#include "platform/base/windef.h"
#include "platform/mfc/CString.h"

// A log is rotated when it is longer than this; one of exactly this length is kept.
constexpr ULONGLONG kLogRotationThreshold = 10485760;

// Measures the log (creating it empty when missing); above the threshold, replaces
// "<log>.bak" with a copy of it and removes it. When the copy fails the log stays, so no
// record is lost; a failed removal ends this log's rotation. Reports nothing and throws nothing.
void RotateLog(const CString& strLogPath);
