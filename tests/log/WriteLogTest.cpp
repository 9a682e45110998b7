#include "log/WriteLog.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "platform/kernel/kernel.h"

#include "log/LogSettings.h"
#include "tests/log/LogTestSupport.h"
#include "tests/support/FileBytes.h"

namespace {

using zelkar::test::CrLfLines;
using zelkar::test::FileExists;
using zelkar::test::ReadFileText;
using zelkar::test::SplitRecord;

class WriteLogTest : public zelkar::test::LogFolderTest {};

TEST_F(WriteLogTest, RecordsAreLinesEndingInCrLf) {
    WriteLog("CZelkarApp::InitInstance", 125, 0, "cmd cnt=%d", 1);
    WriteLog("CParvelaPlayKelPreview::VideoPreviewMain", 179, 1,
             "Cannot initialize avcodec_alloc_frame!\n");
    WriteLog("Test::Empty", 1, 0, "%s", "");
    WriteLog("Test::Middle", 2, 0, "first\nsecond");
    WriteLog("Test::Path", 3, 0, "%s|%d", "C:\\dir\\file.avi", -5);

    const std::string info = ReadFileText(InfoLog());
    EXPECT_EQ(info.find("\n\n"), std::string::npos);
    const auto lines = CrLfLines(info);
    ASSERT_EQ(lines.size(), 5u) << info;
    std::string message;
    EXPECT_TRUE(SplitRecord(lines[0], "CZelkarApp::InitInstance", 125, message) &&
                message == "cmd cnt=1")
        << lines[0];
    EXPECT_TRUE(SplitRecord(lines[1], "Test::Empty", 1, message) && message.empty()) << lines[1];
    EXPECT_TRUE(SplitRecord(lines[2], "Test::Middle", 2, message) && message == "first")
        << lines[2];
    EXPECT_EQ(lines[3], "second");  // the second line of a message has no head
    EXPECT_TRUE(SplitRecord(lines[4], "Test::Path", 3, message) &&
                message == "C:\\dir\\file.avi|-5")
        << lines[4];

    const auto errors = CrLfLines(ReadFileText(ErrorLog()));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(SplitRecord(errors[0], "CParvelaPlayKelPreview::VideoPreviewMain", 179, message));
    EXPECT_EQ(message, "Cannot initialize avcodec_alloc_frame!");
}

TEST_F(WriteLogTest, AnyNonZeroFlagChoosesTheErrorLog) {
    const std::pair<int, bool> cases[] = {{0, false}, {1, true}, {2, true}, {-1, true}};
    for (const auto& [flag, toErrorLog] : cases) {
        const std::string before = FileExists(ErrorLog()) ? ReadFileText(ErrorLog()) : "";
        WriteLog("Test::Flag", flag, flag, "flag %d", flag);
        const std::string after = FileExists(ErrorLog()) ? ReadFileText(ErrorLog()) : "";
        EXPECT_EQ(after != before, toErrorLog) << flag;
    }
    EXPECT_EQ(CrLfLines(ReadFileText(InfoLog())).size(), 1u);
    EXPECT_EQ(CrLfLines(ReadFileText(ErrorLog())).size(), 3u);
}

TEST_F(WriteLogTest, TimestampIsTakenWhenWriting) {
    const std::time_t before = std::time(nullptr);
    WriteLog("Test::Time", 1, 0, "now");
    const std::time_t after = std::time(nullptr);
    const std::string line = CrLfLines(ReadFileText(InfoLog())).at(0);
    std::tm stamp{};
    ASSERT_NE(::strptime(line.substr(0, 15).c_str(), "%Y%m%d %H%M%S", &stamp), nullptr) << line;
    stamp.tm_isdst = -1;
    const std::time_t written = std::mktime(&stamp);
    EXPECT_LE(before, written);
    EXPECT_LE(written, after);
}

TEST_F(WriteLogTest, MessageFarLongerThanSixtyFourKilobytesIsWrittenWhole) {
    std::string path = "/videos/";
    while (path.size() < 300000) {
        path += "very long folder name/";
    }
    path += "clip.avi";
    WriteLog("CParvelaPlayKelPreview::SaveZelkar", 84, 1, "av_open_input_file Open File Fail %s",
             path.c_str());
    const auto lines = CrLfLines(ReadFileText(ErrorLog()));
    ASSERT_EQ(lines.size(), 1u);
    std::string message;
    ASSERT_TRUE(SplitRecord(lines[0], "CParvelaPlayKelPreview::SaveZelkar", 84, message));
    EXPECT_EQ(message, "av_open_input_file Open File Fail " + path);
}

TEST_F(WriteLogTest, MissingFolderWritesNothingAndReturns) {
    g_strLogFolder = (m_dir / "missing").c_str();
    WriteLog("Test::Missing", 1, 0, "lost");
    WriteLog("Test::Missing", 1, 1, "lost");
    EXPECT_FALSE(FileExists(m_dir / "missing"));
}

TEST_F(WriteLogTest, NoFolderAtAllWritesNothingAnywhere) {
    // An empty folder would make the path "/<name>": the root folder is never written.
    const std::string name = "zelkar-never-" + std::to_string(::getpid()) + ".log";
    g_strLogFolder = "";
    g_strInfoLogName = name.c_str();
    WriteLog("Test::NoFolder", 1, 0, "lost");
    EXPECT_FALSE(FileExists("/" + name));
}

TEST_F(WriteLogTest, FailedWriteLosesTheRecordAndFreesTheLock) {
    if (!FileExists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full, whose every write fails with a full disk";
    }
    g_hLogMutex =
        CreateMutexA(nullptr, FALSE, ("write failure " + std::to_string(::getpid())).c_str());
    ASSERT_NE(g_hLogMutex, nullptr);
    g_strLogFolder = "/dev";
    g_strInfoLogName = "full";
    WriteLog("Test::Full", 1, 0, "lost to a full disk");  // returns normally
    DWORD otherThread = WAIT_FAILED;
    std::thread([&] {
        otherThread = WaitForSingleObject(g_hLogMutex, 0);
        ReleaseMutex(g_hLogMutex);
    }).join();
    EXPECT_EQ(otherThread, WAIT_OBJECT_0);
}

TEST_F(WriteLogTest, NullFormatIsDropped) {
    WriteLog("Test::Null", 1, 0, nullptr);
    EXPECT_FALSE(FileExists(InfoLog()));
}

}  // namespace
