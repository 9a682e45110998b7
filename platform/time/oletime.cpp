/*
 * Converts between calendar times and automation dates by way of a day count since 1970-01-01.
 * DaysFromCivil and CivilFromDays map proleptic Gregorian dates to and from that count, and
 * kEpochFromUnixDays moves it to the automation epoch. SystemTimeToVariantTime checks each field
 * and adds the time of day as a fraction; VariantTimeToSystemTime splits a date into whole days
 * and seconds, rounds to the second and rebuilds the fields.
 */
#include "platform/time/oletime.h"

#include <cmath>

namespace {

constexpr long long kSecondsPerDay = 86400;
// Days from 1970-01-01 to the automation epoch 1899-12-30.
constexpr long long kEpochFromUnixDays = -25569;
constexpr DATE kFirstDate = -657434.0;      // 0100-01-01
constexpr DATE kLastDate = 2958465.999995;  // 9999-12-31 23:59:59.5

bool IsLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar. Years are counted from
// March, so that the leap day falls at the end of the counting year.
long long DaysFromCivil(long long year, unsigned month, unsigned day) {
    year -= month <= 2 ? 1 : 0;
    const long long era = (year >= 0 ? year : year - 399) / 400;
    const auto yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // Tracing 1970-01-01: the year becomes 1969, era 4, yearOfEra 369, dayOfYear 306 (January is
    // month 10 of a March year), dayOfEra 135080, and 4 * 146097 + 135080 is exactly 719468, so
    // the result is 0.
    return era * 146097 + static_cast<long long>(dayOfEra) - 719468;
}

// The inverse of DaysFromCivil.
void CivilFromDays(long long days, int& year, int& month, int& day) {
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
    const unsigned yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned shiftedMonth = (5 * dayOfYear + 2) / 153;
    day = static_cast<int>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
    month = static_cast<int>(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
    year = static_cast<int>(static_cast<long long>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0));
}

}  // namespace

INT SystemTimeToVariantTime(const SYSTEMTIME* lpSystemTime, DATE* pvtime) {
    if (lpSystemTime == nullptr || pvtime == nullptr) {
        return FALSE;
    }
    const SYSTEMTIME& t = *lpSystemTime;
    // The month is range-checked before DaysInMonth in this chain, so kDays is never indexed out
    // of bounds; 31 April and 29 February 1900 are rejected.
    if (t.wYear < 100 || t.wYear > 9999 || t.wMonth < 1 || t.wMonth > 12 || t.wDay < 1 ||
        t.wDay > DaysInMonth(t.wYear, t.wMonth) || t.wHour > 23 || t.wMinute > 59 ||
        t.wSecond > 59) {
        return FALSE;
    }
    const long long days = DaysFromCivil(t.wYear, t.wMonth, t.wDay) - kEpochFromUnixDays;
    // The fraction always counts forward into the day, so it is subtracted from a negative whole
    // part: 1899-12-29 06:00 is day -1 with fraction 0.25, stored as -1.25.
    const double fraction =
        static_cast<double>(t.wHour * 3600 + t.wMinute * 60 + t.wSecond) / kSecondsPerDay;
    *pvtime =
        days >= 0 ? static_cast<double>(days) + fraction : static_cast<double>(days) - fraction;
    return TRUE;
}

INT VariantTimeToSystemTime(DATE vtime, LPSYSTEMTIME lpSystemTime) {
    // The lower bound is one day below kFirstDate because trunc moves a negative date towards
    // zero: -657434.5 still truncates to kFirstDate's day, while -657435.0 passes here and fails
    // the year check.
    if (lpSystemTime == nullptr || !std::isfinite(vtime) || vtime < kFirstDate - 1.0 ||
        vtime > kLastDate) {
        return FALSE;
    }
    const double wholeDays = std::trunc(vtime);
    auto seconds =
        static_cast<long long>(std::llround(std::fabs(vtime - wholeDays) * kSecondsPerDay));
    auto days = static_cast<long long>(wholeDays);
    if (seconds >= kSecondsPerDay) {  // rounded up to the next midnight
        seconds -= kSecondsPerDay;
        ++days;
    }
    int year = 0;
    int month = 0;
    int day = 0;
    CivilFromDays(days + kEpochFromUnixDays, year, month, day);
    // Checked after rounding, as a date near either limit can round into the neighbouring day.
    if (year < 100 || year > 9999) {
        return FALSE;
    }
    SYSTEMTIME& t = *lpSystemTime;
    t.wYear = static_cast<WORD>(year);
    t.wMonth = static_cast<WORD>(month);
    t.wDay = static_cast<WORD>(day);
    // C++ % keeps the sign, so 7 is added before the Thursday offset: 1969-12-31 is -1, and (-1 +
    // 7 + 4) % 7 is 3, Wednesday.
    t.wDayOfWeek =
        static_cast<WORD>(((days + kEpochFromUnixDays) % 7 + 7 + 4) % 7);  // 1970-01-01: Thu
    t.wHour = static_cast<WORD>(seconds / 3600);
    t.wMinute = static_cast<WORD>(seconds / 60 % 60);
    t.wSecond = static_cast<WORD>(seconds % 60);
    t.wMilliseconds = 0;
    return TRUE;
}
