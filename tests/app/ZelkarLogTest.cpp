// The built zelkar's logs as requests shape them: paths that hold control bytes stay inside their
// one record, long paths are cut, and a log that fills up while the helper runs moves to its
// backup.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "log/EscapeLogText.h"
#include "tests/support/FileBytes.h"
#include "tests/support/LogRecords.h"
#include "tests/support/TempDir.h"
#include "tests/tools/support/ZelkarHelper.h"

namespace zelkar::test {
namespace {

constexpr std::size_t kThreshold = 10485760;
constexpr char kSaveZelkar[] = "CParvelaPlayKelPreview::SaveZelkar";

TEST(ZelkarLog, PathsWithControlBytesCannotForgeRecords) {
    TempDir data;
    TempDir files;
    ZelkarHelper helper({data.Path(), {}, {}, false, files.Path()});
    ASSERT_TRUE(helper.Started()) << helper.Process().Stderr();
    const std::string forged = "20991231 235959:Func=Forged::Record Line=1 x";
    struct Case {
        std::string text;
        std::vector<LogRecord> records;  // what the request adds to the error log
    };
    const Case cases[] = {
        {"/none\n" + forged + "*out.bmp",
         {{kSaveZelkar, 84, "av_open_input_file Open File Fail /none\\x0A" + forged}}},
        {"/none\r*" + files / "no such\r\nfolder/out.bmp",
         {{kSaveZelkar, 84, "av_open_input_file Open File Fail /none\\x0D"},
          {"CUIComKelDibFile::SaveFile", 120,
           "File Open Fail 3 " + files / "no such\\x0D\\x0Afolder/out.bmp"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::size_t recordsBefore = ReadLogRecords(helper.ErrorLogPath()).size();
        const std::size_t bytesBefore = ReadFileText(helper.ErrorLogPath()).size();
        helper.Request({"--text", c.text});
        const std::string added = ReadFileText(helper.ErrorLogPath()).substr(bytesBefore);
        // One line per record: no line feed or carriage return but those that end a record.
        EXPECT_EQ(std::count(added.begin(), added.end(), '\n'), std::ssize(c.records)) << added;
        EXPECT_EQ(std::count(added.begin(), added.end(), '\r'), std::ssize(c.records)) << added;
        const auto records = ReadLogRecords(helper.ErrorLogPath());
        ASSERT_EQ(records.size(), recordsBefore + c.records.size()) << added;
        EXPECT_EQ(std::vector<LogRecord>(records.begin() + static_cast<long>(recordsBefore),
                                         records.end()),
                  c.records)
            << added;
    }
    EXPECT_EQ(helper.Quit(), 0);
}

// Paths of any length add records of a bounded length: each path is cut, never within an escape,
// and marked as cut; what is kept reads back as the path's start. A 120 KiB video path was logged
// whole, 480 KiB with each byte a "\xHH".
TEST(ZelkarLog, LongPathsAreCutInTheirRecords) {
    TempDir data;
    TempDir files;
    ZelkarHelper helper({data.Path(), {}, {}, false, files.Path()});
    ASSERT_TRUE(helper.Started()) << helper.Process().Stderr();
    // Control bytes, each logged as an escape; the output's name stays within the system's
    // limit on paths, so that it fails as a missing folder.
    std::string escaped;
    for (int i = 0; escaped.size() < 120 * 1024; ++i) {
        escaped += static_cast<char>(1 + i % 0x1F);
    }
    const std::string video = "/none/" + escaped;
    const std::string output = files / "no such folder/" + escaped.substr(0, 2000);
    const std::size_t bytesBefore = ReadFileText(helper.ErrorLogPath()).size();
    helper.Request({"--text", video + "*" + output});

    const std::string added = ReadFileText(helper.ErrorLogPath()).substr(bytesBefore);
    EXPECT_LE(added.size(), 2 * (kLoggedTextLimit + 200)) << added.substr(0, 200);
    struct Expected {
        const char* function;
        int line;
        std::string before;  // the message up to the path
        std::string path;
    };
    const Expected expected[] = {
        {kSaveZelkar, 84, "av_open_input_file Open File Fail ", video},
        {"CUIComKelDibFile::SaveFile", 120, "File Open Fail 3 ", output},
    };
    const auto records = ReadLogRecords(helper.ErrorLogPath());
    ASSERT_EQ(records.size(), std::size(expected)) << added.substr(0, 200);
    for (std::size_t i = 0; i < records.size(); ++i) {
        const std::string& message = records[i].message;
        const std::string& before = expected[i].before;
        const std::string mark = kLoggedTextCutMark;
        EXPECT_EQ(records[i].function, expected[i].function);
        EXPECT_EQ(records[i].line, expected[i].line);
        ASSERT_EQ(message.substr(0, before.size()), before);
        ASSERT_GE(message.size(), before.size() + mark.size());
        EXPECT_EQ(message.substr(message.size() - mark.size()), mark);
        const std::string kept =
            message.substr(before.size(), message.size() - before.size() - mark.size());
        EXPECT_LE(kept.size(), kLoggedTextLimit);
        EXPECT_GT(kept.size(), kLoggedTextLimit - 4);  // cut after the last whole escape
        const std::string start = ReadBackLoggedText(kept);
        EXPECT_EQ(expected[i].path.substr(0, start.size()), start);
    }
    EXPECT_EQ(helper.Quit(), 0);
}

TEST(ZelkarLog, TheRecordThatWouldFillTheErrorLogStartsANewOneWhileTheHelperRuns) {
    TempDir data;
    TempDir files;
    ZelkarHelper helper({data.Path(), {}, {}, false, {}});
    ASSERT_TRUE(helper.Started()) << helper.Process().Stderr();
    // Filled after the start, so only a record can rotate it: 20 bytes short of the threshold.
    const std::string old = std::string(kThreshold - 22, 'o') + "\r\n";
    WriteFileText(helper.ErrorLogPath(), old);

    // Every packet of this video fails to decode, each failure with a record of its own.
    helper.Request({std::string(ZELKAR_FIXTURE_VIDEOS) + "/undecodable.nut", files / "out.bmp"});
    EXPECT_EQ(ReadFileText(helper.ErrorLogPath() + ".bak"), old);
    const auto records = ReadLogRecords(helper.ErrorLogPath());
    ASSERT_GE(records.size(), 2u);
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].function, "CParvelaPlayKelPreview::VideoPreviewMain");
        EXPECT_EQ(records[i].line, 241);
        EXPECT_TRUE(records[i].crlf);
        const std::string count = " iErrCnt=" + std::to_string(i);  // the first failure is first
        EXPECT_EQ(records[i].message.substr(records[i].message.size() - count.size()), count)
            << records[i].message;
    }
    EXPECT_EQ(helper.Quit(), 0);
}

}  // namespace
}  // namespace zelkar::test
