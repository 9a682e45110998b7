// Automation dates: a point in time as the number of days since 1899-12-30 00:00, the time of
// day as the fraction. Before that day the whole part is negative and the fraction still counts
// forward into the day (-1.25 is 1899-12-29 06:00).
#pragma once

#include "platform/base/windef.h"

using DATE = double;

struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek;
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};
using LPSYSTEMTIME = SYSTEMTIME*;

// Converts a calendar time of the years 100 to 9999 to an automation date. Milliseconds and the
// day of the week are ignored. Returns FALSE for a field out of its range (month 13, 31 April,
// hour 24, ...).
INT SystemTimeToVariantTime(const SYSTEMTIME* lpSystemTime, DATE* pvtime);

// Converts an automation date back, rounded to the nearest second (wMilliseconds is 0), with
// the day of the week (0 = Sunday). FALSE outside the years 100 to 9999.
INT VariantTimeToSystemTime(DATE vtime, LPSYSTEMTIME lpSystemTime);
