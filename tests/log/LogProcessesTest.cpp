// The log as several running copies of the program see it: real processes sharing the lock.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "log/LogSetup.h"
#include "log/LogSettings.h"
#include "platform/kernel/kernel.h"
#include "tests/log/LogTestSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/FileBytes.h"
#include "tests/support/LogRecords.h"

namespace {

using zelkar::test::ChildProcess;
using zelkar::test::FileExists;
using zelkar::test::FileSize;
using zelkar::test::LogRecord;
using zelkar::test::ReadFileText;
using zelkar::test::ReadLogRecords;
using zelkar::test::ScopedEnv;
using zelkar::test::TempDir;
using zelkar::test::WriteFileText;

constexpr std::size_t kThreshold = zelkar::test::kRotationThreshold;

std::unique_ptr<ChildProcess> StartClient(const std::vector<std::string>& arguments) {
    return std::make_unique<ChildProcess>(ZELKAR_LOG_CLIENT, arguments);
}

class LogProcessesTest : public zelkar::test::LogFolderTest {};

TEST_F(LogProcessesTest, CopiesWritingAtOnceLeaveEveryRecordWhole) {
    constexpr int kCopies = 4;
    constexpr int kRecords = 2000;
    constexpr int kLongEvery = 250;
    constexpr int kLongLength = 100000;
    std::vector<std::unique_ptr<ChildProcess>> copies;
    for (int id = 0; id < kCopies; ++id) {
        copies.push_back(
            StartClient({m_dir.Path(), "write", std::to_string(id), std::to_string(kRecords),
                         std::to_string(kLongEvery), std::to_string(kLongLength)}));
    }
    for (auto& copy : copies) {
        ASSERT_EQ(copy->Wait(), 0);
    }

    std::map<int, int> nextSeq;  // per copy: records stand in the order each copy wrote them
    int records = 0;
    for (const LogRecord& record : ReadLogRecords(InfoLog())) {
        const std::string& message = record.message;
        ASSERT_TRUE(record.function == "LogClient::Write" && record.line == 77 && record.crlf)
            << message.substr(0, 200);
        int id = -1;
        int seq = -1;
        int used = 0;
        ASSERT_EQ(std::sscanf(message.c_str(), "client=%d seq=%d %n", &id, &seq, &used), 2);
        const std::string payload = message.substr(static_cast<std::size_t>(used));
        const bool isLong = seq % kLongEvery == 0;
        EXPECT_EQ(payload, isLong ? std::string(kLongLength, static_cast<char>('a' + id)) : "short")
            << "copy " << id << " record " << seq;
        EXPECT_EQ(seq, nextSeq[id]) << "copy " << id;
        nextSeq[id] = seq + 1;
        ++records;
    }
    EXPECT_EQ(records, kCopies * kRecords);
    for (int id = 0; id < kCopies; ++id) {
        EXPECT_EQ(nextSeq[id], kRecords) << "copy " << id;
    }
}

TEST_F(LogProcessesTest, StartWhileAnotherCopyRunsRotatesNothing) {
    auto running = StartClient({m_dir.Path(), "stay"});
    ASSERT_EQ(running->ReadLine(), "ready");
    WriteFileText(InfoLog(), std::string(kThreshold + 1, 'i'));
    WriteFileText(ErrorLog(), std::string(kThreshold + 5, 'e'));

    InitLog("aplimg.log", "errimg.log", m_dir.Path().c_str(), "Parvela Img Log");
    EXPECT_NE(g_hLogMutex, nullptr);  // joined the running copy's lock
    EXPECT_EQ(FileSize(InfoLog()), kThreshold + 1);
    EXPECT_EQ(FileSize(ErrorLog()), kThreshold + 5);
    EXPECT_FALSE(FileExists(InfoLog() + ".bak"));
    auto another = StartClient({m_dir.Path(), "init"});
    ASSERT_EQ(another->ReadLine(), "done");
    EXPECT_FALSE(FileExists(InfoLog() + ".bak"));

    // Once every copy has ended, the next start is the first again and rotates.
    another->CloseInput();
    running->CloseInput();
    EXPECT_EQ(another->Wait(), 0);
    EXPECT_EQ(running->Wait(), 0);
    TearDown();
    const std::size_t infoSize = FileSize(InfoLog());  // grown by the records written meanwhile
    auto first = StartClient({m_dir.Path(), "init"});
    ASSERT_EQ(first->ReadLine(), "done");
    EXPECT_EQ(FileSize(InfoLog() + ".bak"), infoSize);
    EXPECT_EQ(FileSize(ErrorLog() + ".bak"), kThreshold + 5);
    EXPECT_FALSE(FileExists(ErrorLog()));
}

TEST_F(LogProcessesTest, WritersWaitForACopyHoldingTheLock) {
    InitLog("aplimg.log", "errimg.log", m_dir.Path().c_str(), "Parvela Img Log");
    ASSERT_EQ(WaitForSingleObject(g_hLogMutex, INFINITE), WAIT_OBJECT_0);
    auto writer = StartClient({m_dir.Path(), "write", "1", "3", "0", "0"});
    auto probe = StartClient({m_dir.Path(), "probe-lock", "100"});
    EXPECT_EQ(probe->ReadLine(), std::to_string(WAIT_TIMEOUT));  // held here
    EXPECT_EQ(ReadFileText(InfoLog()), "");
    ReleaseMutex(g_hLogMutex);
    EXPECT_EQ(writer->Wait(), 0);
    EXPECT_EQ(ReadLogRecords(InfoLog()).size(), 3u);
}

// The mended faults need a file that this user may not remove. A sticky folder open to all
// gives one: another user may create files in it but remove only their own. That takes root.
class LogRemovalFailureTest : public zelkar::test::LogFolderTest {
protected:
    static constexpr uid_t kOtherUser = 65534;

    void SetUp() override {
        if (::geteuid() != 0) {
            GTEST_SKIP() << "needs root to act as another user; the removal failure is not tested";
        }
        LogFolderTest::SetUp();
        ::chmod(m_dir.Path().c_str(), 01777);
        ::chown(m_runtime.Path().c_str(), kOtherUser, kOtherUser);
    }

    // A copy of the program run by the other user, in that user's own session.
    std::unique_ptr<ChildProcess> StartAsOtherUser(const std::string& command) {
        ScopedEnv runtime("XDG_RUNTIME_DIR", m_runtime.Path());
        return StartClient({"--uid", std::to_string(kOtherUser), m_dir.Path(), command});
    }

    static void WriteForeignFile(const std::string& path, const std::string& content) {
        WriteFileText(path, content);
        ::chmod(path.c_str(), 0666);
    }

    TempDir m_runtime;
};

TEST_F(LogRemovalFailureTest, LogThatCannotBeRemovedEndsNothingAndFreesTheLock) {
    WriteForeignFile(InfoLog(), std::string(kThreshold + 1, 'i'));
    auto copy = StartAsOtherUser("init");
    ASSERT_EQ(copy->ReadLine(), "done");          // the process went on past the failed removal
    auto probe = StartAsOtherUser("probe-lock");  // waits up to 10 s: any result but 0 fails
    EXPECT_EQ(probe->ReadLine(), "0");            // the lock is free
    copy->CloseInput();
    EXPECT_EQ(copy->Wait(), 0);
    EXPECT_EQ(FileSize(InfoLog() + ".bak"), kThreshold + 1);
    // The log stayed in place, with the copy's record after its old content.
    const std::string info = ReadFileText(InfoLog());
    const std::string record = ":Func=LogClient::Init Line=1 after init\r\n";
    ASSERT_EQ(info.size(), kThreshold + 1 + 15 + record.size());
    EXPECT_EQ(info.substr(kThreshold + 1 + 15), record);
}

TEST_F(LogRemovalFailureTest, BackupThatCannotBeRemovedKeepsTheLog) {
    WriteForeignFile(InfoLog() + ".bak", "old backup");
    WriteForeignFile(InfoLog(), std::string(kThreshold + 1, 'i'));
    WriteForeignFile(ErrorLog(), std::string(kThreshold + 1, 'e'));
    auto copy = StartAsOtherUser("init");
    ASSERT_EQ(copy->ReadLine(), "done");
    copy->CloseInput();
    EXPECT_EQ(copy->Wait(), 0);
    EXPECT_EQ(ReadFileText(InfoLog() + ".bak"), "old backup");
    EXPECT_GT(FileSize(InfoLog()), kThreshold + 1);            // kept, with the new record after it
    EXPECT_EQ(FileSize(ErrorLog() + ".bak"), kThreshold + 1);  // the error log went on
    EXPECT_TRUE(FileExists(ErrorLog()));  // ...but its removal failed too: it stays
}

}  // namespace
