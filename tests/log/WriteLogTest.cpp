/*
 * Tests for WriteLog, which formats a printf-style message and appends it as a record to the info
 * log, or to the error log when the third argument is nonzero. The logs live in the folder named
 * by g_strLogFolder, and the fixture supplies InfoLog() and ErrorLog() as their paths. Each test
 * writes through WriteLog and reads the files back with ReadLogRecords or as raw text. The tests
 * cover the record layout and the choice of log. They also cover the timestamp, very long
 * messages, missing folders, and that g_hLogMutex is freed after a failed write. Finally they
 * cover rotation to a ".bak" copy at kThreshold and a null format.
 */
#include "log/WriteLog.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/kernel/kernel.h"

#include "log/LogSettings.h"
#include "tests/log/LogTestSupport.h"
#include "tests/support/FileBytes.h"
#include "tests/support/LogRecords.h"

namespace {

using zelkar::test::FileExists;
using zelkar::test::FileSize;
using zelkar::test::LogRecord;
using zelkar::test::ReadFileText;
using zelkar::test::ReadLogRecords;
using zelkar::test::WriteFileText;

// The rotation size: a record that would take a log past this many bytes first moves the log to
// its ".bak" file, while a log that ends exactly at it is kept.
constexpr std::size_t kThreshold = zelkar::test::kRotationThreshold;

// A log of `size` bytes that ends in a whole line.
std::string OldLog(std::size_t size) {
    // Gives exactly `size` bytes: for example OldLog(10) is eight 'o' then "\r\n". `size` must be
    // at least 2, or `size - 2` wraps around.
    return std::string(size - 2, 'o') + "\r\n";
}

// All folder setup and cleanup come from LogFolderTest; the tests add no state of their own.
class WriteLogTest : public zelkar::test::LogFolderTest {};

TEST_F(WriteLogTest, RecordsAreLinesEndingInCrLf) {
    // Flag 0 sends this record to the info log, formatted to "cmd cnt=1".
    WriteLog("CZelkarApp::InitInstance", 125, 0, "cmd cnt=%d", 1);
    // Flag 1 sends it to the error log; the trailing "\n" is not kept, so the record still ends in
    // a single CRLF (checked at 56).
    WriteLog("CParvelaPlayKelPreview::VideoPreviewMain", 179, 1,
             "Cannot initialize avcodec_alloc_frame!\n");
    WriteLog("Test::Empty", 1, 0, "%s", "");
    // An embedded newline splits the message. The second line gets no function and line head,
    // which ReadLogRecords reports as an empty function and line -1.
    WriteLog("Test::Middle", 2, 0, "first\nsecond");
    WriteLog("Test::Path", 3, 0, "%s|%d", "C:\\dir\\file.avi", -5);

    const std::string info = ReadFileText(InfoLog());
    // No blank line anywhere: neither the empty message nor a trailing newline adds an empty line.
    EXPECT_EQ(info.find("\n\n"), std::string::npos);
    const auto records = ReadLogRecords(InfoLog());
    ASSERT_EQ(records.size(), 5u) << info;
    EXPECT_EQ(records[0], (LogRecord{"CZelkarApp::InitInstance", 125, "cmd cnt=1"})) << info;
    EXPECT_EQ(records[1], (LogRecord{"Test::Empty", 1, ""})) << info;
    EXPECT_EQ(records[2], (LogRecord{"Test::Middle", 2, "first"})) << info;
    EXPECT_EQ(records[3], (LogRecord{"", -1, "second"})) << info;  // the second line has no head
    EXPECT_EQ(records[4], (LogRecord{"Test::Path", 3, "C:\\dir\\file.avi|-5"})) << info;

    const std::string errors = ReadFileText(ErrorLog());
    EXPECT_EQ(ReadLogRecords(ErrorLog()),
              (std::vector<LogRecord>{{"CParvelaPlayKelPreview::VideoPreviewMain", 179,
                                       "Cannot initialize avcodec_alloc_frame!"}}))
        << errors;
}

TEST_F(WriteLogTest, AnyNonZeroFlagChoosesTheErrorLog) {
    // Pairs of flag and whether the error log must change. The -1 case shows that negative values
    // count as nonzero too.
    const std::pair<int, bool> cases[] = {{0, false}, {1, true}, {2, true}, {-1, true}};
    for (const auto& [flag, toErrorLog] : cases) {
        // The error log may not exist before the first nonzero flag, so a missing file reads as
        // empty.
        const std::string before = FileExists(ErrorLog()) ? ReadFileText(ErrorLog()) : "";
        WriteLog("Test::Flag", flag, flag, "flag %d", flag);
        const std::string after = FileExists(ErrorLog()) ? ReadFileText(ErrorLog()) : "";
        EXPECT_EQ(after != before, toErrorLog) << flag;
    }
    // Only the flag 0 case reached the info log; the other three went to the error log.
    EXPECT_EQ(ReadLogRecords(InfoLog()).size(), 1u);
    EXPECT_EQ(ReadLogRecords(ErrorLog()).size(), 3u);
}

TEST_F(WriteLogTest, TimestampIsTakenWhenWriting) {
    // The stamp has whole-second resolution, so bracketing the write with two clock reads must
    // give before <= written <= after.
    const std::time_t before = std::time(nullptr);
    WriteLog("Test::Time", 1, 0, "now");
    const std::time_t after = std::time(nullptr);
    const std::string line = ReadFileText(InfoLog());
    std::tm stamp{};
    // The first 15 characters are the stamp: 8 date digits, a space and 6 time digits.
    ASSERT_NE(::strptime(line.substr(0, 15).c_str(), "%Y%m%d %H%M%S", &stamp), nullptr) << line;
    // The stamp is local time; -1 lets mktime work out daylight saving itself.
    stamp.tm_isdst = -1;
    const std::time_t written = std::mktime(&stamp);
    EXPECT_LE(before, written);
    EXPECT_LE(written, after);
}

TEST_F(WriteLogTest, MessageFarLongerThanSixtyFourKilobytesIsWrittenWhole) {
    std::string path = "/videos/";
    // Grows the path past 300000 characters, well beyond 65536 bytes, so the record must still
    // carry the whole message.
    while (path.size() < 300000) {
        path += "very long folder name/";
    }
    path += "clip.avi";
    WriteLog("CParvelaPlayKelPreview::SaveZelkar", 84, 1, "av_open_input_file Open File Fail %s",
             path.c_str());
    const auto records = ReadLogRecords(ErrorLog());
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].function, "CParvelaPlayKelPreview::SaveZelkar");
    EXPECT_EQ(records[0].line, 84);
    EXPECT_TRUE(records[0].crlf);
    EXPECT_EQ(records[0].message, "av_open_input_file Open File Fail " + path);
}

TEST_F(WriteLogTest, MissingFolderWritesNothingAndReturns) {
    // A folder that does not exist: both the info and the error write return without creating it.
    g_strLogFolder = (m_dir / "missing").c_str();
    WriteLog("Test::Missing", 1, 0, "lost");
    WriteLog("Test::Missing", 1, 1, "lost");
    EXPECT_FALSE(FileExists(m_dir / "missing"));
}

TEST_F(WriteLogTest, NoFolderAtAllWritesNothingAnywhere) {
    // An empty folder would make the path "/<name>": the root folder is never written.
    const std::string name = "zelkar-never-" + std::to_string(::getpid()) + ".log";
    // An empty folder makes the path "/" plus the name. The process id in the name keeps it from
    // matching any file already in the root.
    g_strLogFolder = "";
    g_strInfoLogName = name.c_str();
    WriteLog("Test::NoFolder", 1, 0, "lost");
    EXPECT_FALSE(FileExists("/" + name));
}

TEST_F(WriteLogTest, FailedWriteLosesTheRecordAndFreesTheLock) {
    // Every write to /dev/full fails with a full-disk error, which drives WriteLog down its
    // failure path.
    if (!FileExists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full, whose every write fails with a full disk";
    }
    // A named mutex unique to this process, which WriteLog takes around each write.
    g_hLogMutex =
        CreateMutexA(nullptr, FALSE, ("write failure " + std::to_string(::getpid())).c_str());
    ASSERT_NE(g_hLogMutex, nullptr);
    g_strLogFolder = "/dev";
    // The info log path becomes /dev/full.
    g_strInfoLogName = "full";
    WriteLog("Test::Full", 1, 0, "lost to a full disk");  // returns normally
    DWORD otherThread = WAIT_FAILED;
    std::thread([&] {
        // This runs on another thread, because a mutex can be re-entered by the thread that owns
        // it. A zero timeout returns WAIT_OBJECT_0 only if WriteLog released the lock.
        otherThread = WaitForSingleObject(g_hLogMutex, 0);
        ReleaseMutex(g_hLogMutex);
    }).join();
    EXPECT_EQ(otherThread, WAIT_OBJECT_0);
}

TEST_F(WriteLogTest, RecordThatWouldPassTheThresholdStartsANewLog) {
    WriteLog("Test::Rotate", 1, 1, "record");
    // The first record goes into an empty log. Every later record with the same function, line and
    // message and a fixed-width stamp has the same length.
    const std::size_t recordSize = FileSize(ErrorLog());  // every such record is this long
    struct Case {
        std::size_t logSize;
        bool rotated;
    };
    // Threshold T, record length r: a log of T - r reaches exactly T and is kept, while T - r + 1
    // would pass T by one byte and rotates. For example, with T = 1000 and r = 50, 950 is kept and
    // 951 rotates.
    const Case cases[] = {{kThreshold - recordSize, false}, {kThreshold - recordSize + 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logSize);
        // A stale backup shows that rotation replaces it and that no rotation leaves it alone.
        WriteFileText(ErrorLog() + ".bak", "old backup");
        WriteFileText(ErrorLog(), OldLog(c.logSize));
        WriteLog("Test::Rotate", 1, 1, "record");
        if (c.rotated) {
            // The old log became the backup, and the new log holds only the new record.
            EXPECT_EQ(ReadFileText(ErrorLog() + ".bak"), OldLog(c.logSize));
            EXPECT_EQ(ReadLogRecords(ErrorLog()),
                      (std::vector<LogRecord>{{"Test::Rotate", 1, "record"}}));
        } else {
            EXPECT_EQ(ReadFileText(ErrorLog() + ".bak"), "old backup");
            EXPECT_EQ(FileSize(ErrorLog()), kThreshold);  // exactly the threshold: kept
        }
    }
    // Every write here used flag 1, so the info log was never created.
    EXPECT_FALSE(FileExists(InfoLog()));
}

TEST_F(WriteLogTest, RecordAfterAFailedBackupIsDroppedAndTheOldLogKept) {
    // A folder where the backup should go: the copy fails, so the log must stay, and the record
    // finds no room in it.
    ::mkdir((InfoLog() + ".bak").c_str(), 0700);
    WriteFileText(InfoLog(), OldLog(kThreshold));
    WriteLog("Test::Rotate", 1, 0, "dropped");
    // The log is unchanged byte for byte and the record is lost.
    EXPECT_EQ(ReadFileText(InfoLog()), OldLog(kThreshold));
}

TEST_F(WriteLogTest, NullFormatIsDropped) {
    // A null format writes nothing; not even the log file is created.
    WriteLog("Test::Null", 1, 0, nullptr);
    EXPECT_FALSE(FileExists(InfoLog()));
}

}  // namespace
