// The pieces of one log record: the local time it is written and the text of its line.
#pragma once

#include <ctime>

#include "platform/base/windef.h"
#include "platform/mfc/CString.h"

// Local calendar time to the second; a field that could not be had is -1.
struct LogTimestamp {
    int iYear = -1;
    int iMonth = -1;
    int iDay = -1;
    int iHour = -1;
    int iMinute = -1;
    int iSecond = -1;
};

// The local time of `time`, carried through an automation date and kept only when converting
// it back gives the same calendar time; otherwise every field is -1.
LogTimestamp LogTimestampOf(std::time_t time);

// "%04d%02d%02d %02d%02d%02d:Func=%s Line=%d " followed by the message, and "\n" unless the
// message already ends in "\n" or "\r".
CString FormatLogRecord(const LogTimestamp& stamp, LPCSTR lpszFunction, int iLine,
                        const CString& strMessage);

// The bytes the record takes in a log, which is written in text mode: each "\n" is stored as
// CR LF.
ULONGLONG StoredRecordLength(const CString& strRecord);
