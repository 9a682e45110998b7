/*
 * Checks FormatLogRecord and LogTimestampOf: a record is a fixed-width local timestamp, the
 * function and the line, then the message, and a newline is added only when the message does not
 * already end in one. A conversion that fails leaves the year and the second at -1.
 */
#include "log/LogRecord.h"

#include <gtest/gtest.h>

#include <ctime>
#include <limits>

#include "tests/support/TempDir.h"

namespace {

TEST(LogRecordTest, HeadLayoutAndLineEnd) {
    const LogTimestamp stamp{2011, 1, 2, 3, 4, 5};
    struct Case {
        const char* message;
        const char* tail;
    };
    // The tails show the rule: no newline is added after a trailing '\n' or '\r', an empty message
    // gets "\n" alone, and a newline inside a message is kept as it is.
    const Case cases[] = {
        {"cmd cnt=1", "cmd cnt=1\n"},
        {"Cannot initialize avcodec_alloc_frame!\n", "Cannot initialize avcodec_alloc_frame!\n"},
        {"ends in CR\r", "ends in CR\r"},
        {"", "\n"},
        {"two\nlines", "two\nlines\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatLogRecord(stamp, "CZelkarApp::InitInstance", 125, c.message),
                  CString("20110102 030405:Func=CZelkarApp::InitInstance Line=125 ") + c.tail);
    }
    // A negative line number is printed with its sign, not clamped.
    EXPECT_EQ(FormatLogRecord(LogTimestamp{2026, 12, 31, 23, 59, 58}, "F", -3, "m"),
              CString("20261231 235958:Func=F Line=-3 m\n"));
}

TEST(LogRecordTest, FailedTimestampPrintsMinusOnes) {
    // A default LogTimestamp holds -1 in every field, and the fixed widths print them as "-001"
    // for the year and "-1" for each other field, so the head keeps its place in the line.
    EXPECT_EQ(FormatLogRecord(LogTimestamp{}, "F", 1, "m"),
              CString("-001-1-1 -1-1-1:Func=F Line=1 m\n"));
}

TEST(LogRecordTest, TimestampIsLocalTime) {
    // tzset is needed after changing TZ, or the conversion keeps using the zone it read before.
    zelkar::test::ScopedEnv zone("TZ", "UTC-2");  // two hours east of UTC
    ::tzset();
    // 2011-12-23 13:06:39 UTC
    const LogTimestamp stamp = LogTimestampOf(1324645599);
    EXPECT_EQ(stamp.iYear, 2011);
    EXPECT_EQ(stamp.iMonth, 12);
    EXPECT_EQ(stamp.iDay, 23);
    EXPECT_EQ(stamp.iHour, 15);
    EXPECT_EQ(stamp.iMinute, 6);
    EXPECT_EQ(stamp.iSecond, 39);
    // Beyond the automation dates' last year, in a year close to INT_MAX (whose calendar year
    // overflows an int), and beyond what the calendar conversion takes.
    for (const std::time_t time : {std::time_t{320000000000}, std::time_t{67768006812211944},
                                   std::numeric_limits<std::time_t>::max()}) {
        // Each of the three times must give -1, not a wrapped or partly filled year.
        const LogTimestamp bad = LogTimestampOf(time);
        EXPECT_EQ(bad.iYear, -1);
        EXPECT_EQ(bad.iSecond, -1);
    }
    ::unsetenv("TZ");
    ::tzset();
}

}  // namespace
