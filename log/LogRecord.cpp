/*
 * Turns a time into a record's calendar fields, formats the record's line and counts the bytes it
 * takes once stored; AppendRecord stamps, formats and measures each record with these in that
 * order.
 */
#include "log/LogRecord.h"

#include <algorithm>

#include "platform/time/oletime.h"

namespace {

bool SameCalendarTime(const SYSTEMTIME& a, const SYSTEMTIME& b) {
    return a.wYear == b.wYear && a.wMonth == b.wMonth && a.wDay == b.wDay && a.wHour == b.wHour &&
           a.wMinute == b.wMinute && a.wSecond == b.wSecond;
}

}  // namespace

LogTimestamp LogTimestampOf(std::time_t time) {
    std::tm local{};
    // The year is checked as tm_year: adding 1900 to a year near INT_MAX would overflow.
    if (::localtime_r(&time, &local) == nullptr || local.tm_year < -1900 ||
        local.tm_year > 0xFFFF - 1900) {
        // No local time, or a year outside 0 to 65535 that a WORD cannot hold: every field stays
        // -1.
        return {};
    }
    SYSTEMTIME systemTime{};
    systemTime.wYear = static_cast<WORD>(local.tm_year + 1900);
    systemTime.wMonth = static_cast<WORD>(local.tm_mon + 1);
    systemTime.wDay = static_cast<WORD>(local.tm_mday);
    systemTime.wHour = static_cast<WORD>(local.tm_hour);
    systemTime.wMinute = static_cast<WORD>(local.tm_min);
    systemTime.wSecond = static_cast<WORD>(std::min(local.tm_sec, 59));  // no leap second
    DATE date = 0;
    SYSTEMTIME back{};
    // The round trip rejects any calendar time the automation date cannot carry, one its
    // conversion refuses or one that comes back changed.
    if (!SystemTimeToVariantTime(&systemTime, &date) || !VariantTimeToSystemTime(date, &back) ||
        !SameCalendarTime(systemTime, back)) {
        return {};
    }
    return {back.wYear, back.wMonth, back.wDay, back.wHour, back.wMinute, back.wSecond};
}

CString FormatLogRecord(const LogTimestamp& stamp, LPCSTR lpszFunction, int iLine,
                        const CString& strMessage) {
    CString strRecord;
    strRecord.Format("%04d%02d%02d %02d%02d%02d:Func=%s Line=%d ", stamp.iYear, stamp.iMonth,
                     stamp.iDay, stamp.iHour, stamp.iMinute, stamp.iSecond,
                     lpszFunction != nullptr ? lpszFunction : "(null)", iLine);
    strRecord += strMessage;
    const int length = strMessage.GetLength();
    // An empty message reads as '\0' here, so it gets a line feed: "done" becomes "done\n", while
    // "done\r" stays as it is.
    const char last = length > 0 ? strMessage[length - 1] : '\0';
    if (last != '\n' && last != '\r') {
        strRecord += '\n';
    }
    return strRecord;
}

ULONGLONG StoredRecordLength(const CString& strRecord) {
    const std::string& text = strRecord.Str();
    // Each "\n" costs one byte more for its CR: "a\nb\n" is 4 characters, stored as 6 bytes.
    return text.size() + static_cast<ULONGLONG>(std::count(text.begin(), text.end(), '\n'));
}
