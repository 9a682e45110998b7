// The log as several running copies of the program see it: real processes sharing the lock.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "log/LogSetup.h"
#include "log/LogSettings.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/unique_fd.h"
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

std::size_t Occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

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
    EXPECT_FALSE(FileExists(ErrorLog() + ".bak"));

    // The first record into a log past the threshold moves it to its backup, whoever writes it.
    auto another = StartClient({m_dir.Path(), "init"});
    ASSERT_EQ(another->ReadLine(), "done");
    EXPECT_EQ(FileSize(InfoLog() + ".bak"), kThreshold + 1);
    EXPECT_EQ(ReadLogRecords(InfoLog()),
              (std::vector<LogRecord>{{"LogClient::Init", 1, "after init"}}));
    EXPECT_EQ(FileSize(ErrorLog()), kThreshold + 5);  // no record went there

    // Once every copy has ended, the next start is the first again and rotates.
    another->CloseInput();
    running->CloseInput();
    EXPECT_EQ(another->Wait(), 0);
    EXPECT_EQ(running->Wait(), 0);
    TearDown();
    auto first = StartClient({m_dir.Path(), "init"});
    ASSERT_EQ(first->ReadLine(), "done");
    EXPECT_EQ(FileSize(ErrorLog() + ".bak"), kThreshold + 5);
    EXPECT_FALSE(FileExists(ErrorLog()));
}

// Copies writing past the threshold again and again: both files stay within it, and the backup
// and the log together hold the latest records of each copy without a gap, every line whole.
TEST_F(LogProcessesTest, LogsStayBoundedWhileCopiesKeepWriting) {
    constexpr int kCopies = 2;
    constexpr int kRecords = 1300;
    constexpr int kPayload = 10000;  // 2 x 1300 records of 10 kB: the log fills up twice
    std::vector<std::unique_ptr<ChildProcess>> copies;
    for (int id = 0; id < kCopies; ++id) {
        copies.push_back(StartClient({m_dir.Path(), "write", std::to_string(id),
                                      std::to_string(kRecords), "1", std::to_string(kPayload)}));
    }
    for (auto& copy : copies) {
        ASSERT_EQ(copy->Wait(), 0);
    }

    EXPECT_LE(FileSize(InfoLog()), kThreshold);
    EXPECT_LE(FileSize(InfoLog() + ".bak"), kThreshold);
    EXPECT_GT(FileSize(InfoLog() + ".bak"), kThreshold - 2 * (kPayload + 100));  // it was full
    std::map<int, int> nextSeq;
    auto records = ReadLogRecords(InfoLog() + ".bak");
    const auto newer = ReadLogRecords(InfoLog());
    records.insert(records.end(), newer.begin(), newer.end());
    for (const LogRecord& record : records) {
        ASSERT_TRUE(record.function == "LogClient::Write" && record.line == 77 && record.crlf)
            << record.message.substr(0, 200);
        int id = -1;
        int seq = -1;
        int used = 0;
        ASSERT_EQ(std::sscanf(record.message.c_str(), "client=%d seq=%d %n", &id, &seq, &used), 2);
        EXPECT_EQ(record.message.size() - static_cast<std::size_t>(used), std::size_t{kPayload});
        if (nextSeq.count(id) != 0) {
            EXPECT_EQ(seq, nextSeq[id]) << "copy " << id;
        }
        nextSeq[id] = seq + 1;
    }
    ASSERT_FALSE(newer.empty());
    int lastSeq = -1;
    std::sscanf(newer.back().message.c_str(), "client=%*d seq=%d", &lastSeq);
    EXPECT_EQ(lastSeq, kRecords - 1) << "the last record written is the last one kept";
}

// A log far past the threshold, which only something else can have made (here a sparse file of a
// gibibyte), is not copied whole while every copy waits for the lock: its backup keeps only its
// last part, from the first whole line in it, whether a start or a record rotates it.
TEST_F(LogProcessesTest, ALogFarPastTheThresholdLeavesOnlyItsEndInTheBackup) {
    constexpr off_t kLogLength = off_t{1} << 30;
    const off_t keptFrom = kLogLength - static_cast<off_t>(kThreshold);
    const std::string cutRecord = "20261217 000000:Func=Old::Cut Line=1 cut at the start\r\n";
    const std::string firstWhole = "20261217 000000:Func=Old::First Line=2 first whole\r\n";
    const std::string last = "20261217 000000:Func=Old::Last Line=3 last\r\n";
    for (const bool anotherCopyRuns : {false, true}) {
        SCOPED_TRACE(anotherCopyRuns ? "rotated by a record" : "rotated at the start");
        std::unique_ptr<ChildProcess> running;
        if (anotherCopyRuns) {
            running = StartClient({m_dir.Path(), "stay"});
            ASSERT_EQ(running->ReadLine(), "ready");
        }
        ::unlink((InfoLog() + ".bak").c_str());
        {
            const zelkar::platform::UniqueFd log(
                ::open(InfoLog().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
            ASSERT_TRUE(log.IsValid());
            ASSERT_EQ(::ftruncate(log.Get(), kLogLength), 0);
            const std::string aroundCut = cutRecord + firstWhole;
            ASSERT_EQ(::pwrite(log.Get(), aroundCut.data(), aroundCut.size(), keptFrom - 10),
                      std::ssize(aroundCut));
            ASSERT_EQ(::pwrite(log.Get(), last.data(), last.size(), kLogLength - std::ssize(last)),
                      std::ssize(last));
        }

        auto copy = StartClient({m_dir.Path(), "init"});
        ASSERT_EQ(copy->ReadLine(), "done");
        const std::size_t firstWholeAt = static_cast<std::size_t>(keptFrom) - 10 + cutRecord.size();
        ASSERT_EQ(FileSize(InfoLog() + ".bak"),
                  static_cast<std::size_t>(kLogLength) - firstWholeAt);
        const std::string backup = ReadFileText(InfoLog() + ".bak");
        EXPECT_EQ(backup.substr(0, firstWhole.size()), firstWhole);
        EXPECT_EQ(backup.substr(backup.size() - std::min(backup.size(), last.size())), last);
        EXPECT_EQ(ReadLogRecords(InfoLog()),
                  (std::vector<LogRecord>{{"LogClient::Init", 1, "after init"}}));
        copy->CloseInput();
        EXPECT_EQ(copy->Wait(), 0);
        if (running) {
            running->CloseInput();
            EXPECT_EQ(running->Wait(), 0);
        }
    }
}

// A log whose backup cannot be made (a folder stands in its place) stays within the threshold:
// each record that would take it past is dropped, with a line on standard error, where it used
// to be appended anyway, for ever.
TEST_F(LogProcessesTest, ALogWhoseBackupCannotBeMadeStaysWithinTheThreshold) {
    ASSERT_EQ(::mkdir((InfoLog() + ".bak").c_str(), 0700), 0);
    const std::string old = std::string(kThreshold - 1002, 'o') + "\r\n";  // room for 1,000 bytes
    WriteFileText(InfoLog(), old);
    constexpr int kRecords = 40;  // each about 70 bytes long
    auto writer = StartClient({m_dir.Path(), "write", "1", std::to_string(kRecords), "0", "0"});
    const std::string said = writer->ReadAll();
    EXPECT_EQ(writer->Wait(), 0);

    const std::string log = ReadFileText(InfoLog());
    EXPECT_LE(log.size(), kThreshold);
    EXPECT_EQ(log.substr(0, old.size()), old);
    const auto records = ReadLogRecords(InfoLog());
    ASSERT_GT(records.size(), 1u);  // those that found room
    const std::size_t written = records.size() - 1;
    for (std::size_t seq = 0; seq < written; ++seq) {
        EXPECT_EQ(records[seq + 1], (LogRecord{"LogClient::Write", 77,
                                               "client=1 seq=" + std::to_string(seq) + " short"}));
    }
    EXPECT_LT(written, std::size_t{kRecords});
    EXPECT_EQ(Occurrences(said, "the log is full and it cannot be moved to its backup\n"),
              kRecords - written)
        << said;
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

// A copy that keeps the lock (here one stopped while holding it) freezes no other: a writer waits
// for it once, for a bounded time, then writes its records whole without it and says so once.
// Before the bound, every record of every copy waited for as long as the lock was held.
TEST_F(LogProcessesTest, ACopyStoppedHoldingTheLockFreezesNoWriter) {
    auto holder = StartClient({m_dir.Path(), "hold"});
    ASSERT_EQ(holder->ReadLine(), "held");
    holder->Kill(SIGSTOP);
    constexpr int kRecords = 5;
    auto writer = StartClient({m_dir.Path(), "write", "1", std::to_string(kRecords), "0", "0"});
    // Far longer than a bounded writer needs; a frozen one is ended rather than waited for.
    auto ended = std::async(std::launch::async, [&] { return writer->Wait(); });
    if (ended.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        writer->Kill(SIGKILL);
        ADD_FAILURE() << "the writer is still waiting for the lock";
    }
    const int exitCode = ended.get();
    const std::string said = writer->ReadAll();
    holder->Kill(SIGCONT);
    holder->CloseInput();
    EXPECT_EQ(holder->Wait(), 0);
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(Occurrences(said, "the log lock has been held elsewhere"), 1u) << said;
    const auto records = ReadLogRecords(InfoLog());
    ASSERT_EQ(records.size(), std::size_t{kRecords});
    for (int seq = 0; seq < kRecords; ++seq) {
        EXPECT_EQ(
            records[static_cast<std::size_t>(seq)],
            (LogRecord{"LogClient::Write", 77, "client=1 seq=" + std::to_string(seq) + " short"}));
    }
}

// A record that finds no room is undone: the log ends in a whole line, and once there is room
// again the next record starts a line of its own. Copy 0 writes records of 5 kB until the room
// runs out part-way through one; then `makeRoom` runs, and copy 1 writes one short record.
class LogFullDiskTest : public zelkar::test::LogFolderTest {
protected:
    static constexpr int kRecords = 20;
    static constexpr int kPayload = 5000;

    void RunOutOfRoom(const std::string& folder, const std::vector<std::string>& options,
                      const std::function<void()>& makeRoom) {
        std::vector<std::string> arguments = options;
        for (const std::string& argument :
             {folder, std::string("write"), std::string("0"), std::to_string(kRecords),
              std::string("1"), std::to_string(kPayload)}) {
            arguments.push_back(argument);
        }
        ASSERT_EQ(StartClient(arguments)->Wait(), 0);
        makeRoom();
        ASSERT_EQ(StartClient({folder, "write", "1", "1", "0", "0"})->Wait(), 0);

        const std::string log = folder + "/aplimg.log";
        const std::string text = ReadFileText(log);
        ASSERT_GE(text.size(), 2u);
        EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
        const auto records = ReadLogRecords(log);
        ASSERT_GE(records.size(), 2u) << text.size();
        EXPECT_LT(records.size(), std::size_t{kRecords} + 1) << "no record found the disk full";
        for (std::size_t seq = 0; seq + 1 < records.size(); ++seq) {
            EXPECT_EQ(records[seq], (LogRecord{"LogClient::Write", 77,
                                               "client=0 seq=" + std::to_string(seq) + " " +
                                                   std::string(kPayload, 'a')}))
                << seq;
        }
        EXPECT_EQ(records.back(), (LogRecord{"LogClient::Write", 77, "client=1 seq=0 short"}));
    }
};

TEST_F(LogFullDiskTest, OnAFullFileSystem) {
    const std::string disk = m_dir / "disk";
    ::mkdir(disk.c_str(), 0700);
    if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=256k") != 0) {
        GTEST_SKIP() << "cannot mount a small tmpfs (needs root and permission to mount): "
                     << std::strerror(errno);
    }
    struct Unmount {
        std::string path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{disk};
    WriteFileText(disk + "/filler", std::string(200 * 1024, 'f'));  // about 56 kB stay free
    RunOutOfRoom(disk, {}, [&] { ::unlink((disk + "/filler").c_str()); });
}

TEST_F(LogFullDiskTest, AtAFileSizeLimit) {
    // The limit binds copy 0 alone: its fourth record crosses it part-way.
    RunOutOfRoom(m_dir.Path(), {"--file-size-limit", "20000"}, [] {});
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
    // The log stayed in place as it was: the copy's record, which found it full, was dropped.
    EXPECT_EQ(ReadFileText(InfoLog()), std::string(kThreshold + 1, 'i'));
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
    EXPECT_EQ(FileSize(InfoLog()), kThreshold + 1);            // kept; the record found it full
    EXPECT_EQ(FileSize(ErrorLog() + ".bak"), kThreshold + 1);  // the error log went on
    EXPECT_TRUE(FileExists(ErrorLog()));  // ...but its removal failed too: it stays
}

}  // namespace
