/*
 * Tests SystemTimeToVariantTime and VariantTimeToSystemTime, which map a SYSTEMTIME to an OLE
 * DATE. A DATE counts days from 1899-12-30, with the time of day as a fraction. Known dates are
 * converted both ways, including the day of week, where 0 is Sunday. A day's seconds are
 * round-tripped in steps of 7, fields or dates out of range must fail, and a fraction rounds to
 * the nearest second even across midnight.
 */
#include "platform/time/oletime.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// Fields not passed, wDayOfWeek and wMilliseconds, stay zero, which conversion into a DATE
// accepts.
SYSTEMTIME Make(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    SYSTEMTIME t{};
    t.wYear = static_cast<WORD>(y);
    t.wMonth = static_cast<WORD>(mo);
    t.wDay = static_cast<WORD>(d);
    t.wHour = static_cast<WORD>(h);
    t.wMinute = static_cast<WORD>(mi);
    t.wSecond = static_cast<WORD>(s);
    return t;
}

TEST(OleTimeTest, KnownDates) {
    struct Case {
        SYSTEMTIME time;
        DATE date;
        WORD dayOfWeek;
    };
    // Before day zero the fraction takes the sign of the day: 1899-12-29 06:00 is day -1 plus a
    // quarter day, written -1.25 and not -0.75. 1900-01-01 is 2 because day 0 is 1899-12-30. The
    // range runs from 100-01-01 (-657434) to 9999-12-31 (2958465).
    const Case cases[] = {
        {Make(1899, 12, 30), 0.0, 6},
        {Make(1899, 12, 30, 6), 0.25, 6},
        {Make(1899, 12, 29, 6), -1.25, 5},
        {Make(1900, 1, 1), 2.0, 1},
        {Make(2000, 2, 29, 12), 36585.5, 2},
        {Make(2011, 12, 23, 13, 6, 39), 40900.0 + (13 * 3600 + 6 * 60 + 39) / 86400.0, 5},
        {Make(100, 1, 1), -657434.0, 5},
        {Make(9999, 12, 31, 23, 59, 59), 2958465.0 + 86399 / 86400.0, 5},
    };
    for (const auto& c : cases) {
        // Seeded with a value no case expects, so a success that left the output unwritten would
        // fail the comparison.
        DATE date = -99;
        ASSERT_TRUE(SystemTimeToVariantTime(&c.time, &date)) << c.date;
        EXPECT_DOUBLE_EQ(date, c.date);
        SYSTEMTIME back{};
        ASSERT_TRUE(VariantTimeToSystemTime(date, &back)) << c.date;
        EXPECT_EQ(back.wYear, c.time.wYear);
        EXPECT_EQ(back.wMonth, c.time.wMonth);
        EXPECT_EQ(back.wDay, c.time.wDay);
        EXPECT_EQ(back.wHour, c.time.wHour);
        EXPECT_EQ(back.wMinute, c.time.wMinute);
        EXPECT_EQ(back.wSecond, c.time.wSecond);
        EXPECT_EQ(back.wDayOfWeek, c.dayOfWeek) << c.date;
    }
}

TEST(OleTimeTest, EveryTimeOfADayRoundTrips) {
    // A step of 7 gives 12343 samples, and the seconds, minutes and hours fields all take many
    // different values across them.
    for (int second = 0; second < 86400; second += 7) {
        const SYSTEMTIME t = Make(2026, 12, 17, second / 3600, second / 60 % 60, second % 60);
        DATE date = 0;
        ASSERT_TRUE(SystemTimeToVariantTime(&t, &date));
        SYSTEMTIME back{};
        ASSERT_TRUE(VariantTimeToSystemTime(date, &back));
        ASSERT_EQ(back.wHour * 3600 + back.wMinute * 60 + back.wSecond, second);
        ASSERT_EQ(back.wDay, 17);
    }
}

TEST(OleTimeTest, RefusesFieldsOutOfRange) {
    // Each entry breaks one rule: month 13 or 0, day 31 in April, 29 February in a non-leap year,
    // hour 24, minute 60, second 60, a year below 100 or above 9999, or day 0.
    const SYSTEMTIME bad[] = {Make(2011, 13, 1),       Make(2011, 4, 31),
                              Make(2011, 2, 29),       Make(2011, 1, 1, 24),
                              Make(2011, 1, 1, 0, 60), Make(2011, 1, 1, 0, 0, 60),
                              Make(99, 12, 31),        Make(10000, 1, 1),
                              Make(2011, 0, 1),        Make(2011, 1, 0)};
    for (const auto& t : bad) {
        DATE date = 0;
        EXPECT_FALSE(SystemTimeToVariantTime(&t, &date))
            << t.wYear << "-" << t.wMonth << "-" << t.wDay;
    }
    SYSTEMTIME out{};
    // 2958466.0 is the midnight just after 9999-12-31, and -657435.5 falls before 100-01-01. Both
    // are refused, as is NaN.
    EXPECT_FALSE(VariantTimeToSystemTime(2958466.0, &out));
    EXPECT_FALSE(VariantTimeToSystemTime(-657435.5, &out));
    EXPECT_FALSE(VariantTimeToSystemTime(std::numeric_limits<double>::quiet_NaN(), &out));
}

TEST(OleTimeTest, RoundsToTheNearestSecondAcrossMidnight) {
    SYSTEMTIME out{};
    // 0.1 s before day 1, which is 1899-12-31 00:00, rounds up to that midnight. The date
    // therefore carries from the 30th to the 31st.
    ASSERT_TRUE(VariantTimeToSystemTime(1.0 - 0.1 / 86400.0, &out));
    EXPECT_EQ(out.wDay, 31);
    EXPECT_EQ(out.wMonth, 12);
    EXPECT_EQ(out.wHour, 0);
    EXPECT_EQ(out.wSecond, 0);
}

}  // namespace
