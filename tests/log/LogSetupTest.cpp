/*
 * Runs InitLog against a fresh folder in each test and checks the start-up rotation. A log
 * strictly larger than the threshold moves to its ".bak", and the next record starts a new file. A
 * failed backup or an unopenable log leaves that log as it is but still rotates the other. Every
 * start uses a new lock name, so it never joins a lock opened earlier and always acts as the first
 * copy.
 */
#include "log/LogSetup.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <tuple>

#include "log/LogSettings.h"
#include "log/WriteLog.h"
#include "platform/kernel/kernel.h"
#include "tests/log/LogTestSupport.h"
#include "tests/support/FileBytes.h"

namespace {

using zelkar::test::FileExists;
using zelkar::test::FileSize;
using zelkar::test::ReadFileText;
using zelkar::test::ScopedEnv;
using zelkar::test::TempDir;
using zelkar::test::WriteFileText;

constexpr std::size_t kThreshold = zelkar::test::kRotationThreshold;

// The counter is raised before use, so each call gives a new name, such as "log setup 4321-1" and
// then "-2". The process id keeps names apart between test processes.
std::string LockName() {
    static int counter = 0;
    return "log setup " + std::to_string(::getpid()) + "-" + std::to_string(++counter);
}

// A log of `size` bytes whose content tells which log it was.
std::string LogContent(char fill, std::size_t size) {
    return std::string(size, fill);
}

class LogSetupTest : public zelkar::test::LogFolderTest {
protected:
    // Uses the fixed log names and the fixture's folder, with a lock name nothing else holds.
    void Start() { InitLog("aplimg.log", "errimg.log", m_dir.Path().c_str(), LockName().c_str()); }
};

TEST_F(LogSetupTest, LogFolderIsCreatedUnderTheDataFolder) {
    TempDir data;
    ScopedEnv home("XDG_DATA_HOME", data.Path());
    // GetLogFolder creates the subfolder on first use, and the next call returns the same path.
    EXPECT_EQ(GetLogFolder(), CString((data / "Parvela").c_str()));
    EXPECT_EQ(GetFileAttributesA((data / "Parvela").c_str()), FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(GetLogFolder(), CString((data / "Parvela").c_str()));  // existing: kept

    TempDir other;
    WriteFileText(other / "Parvela", "a file, not a folder");
    ScopedEnv file("XDG_DATA_HOME", other.Path());
    // A file at that path is returned as the folder anyway, and its content is left untouched.
    EXPECT_EQ(GetLogFolder(), CString((other / "Parvela").c_str()));
    EXPECT_EQ(ReadFileText(other / "Parvela"), "a file, not a folder");
}

TEST_F(LogSetupTest, FirstStartCreatesBothLogsEmpty) {
    TempDir data;
    ScopedEnv home("XDG_DATA_HOME", data.Path());
    const CString folder = GetLogFolder();
    InitLog("aplimg.log", "errimg.log", folder, LockName().c_str());
    EXPECT_NE(g_hLogMutex, nullptr);
    EXPECT_EQ(g_strLogFolder, folder);
    EXPECT_EQ(ReadFileText(data / "Parvela/aplimg.log"), "");
    EXPECT_EQ(ReadFileText(data / "Parvela/errimg.log"), "");
    EXPECT_FALSE(FileExists(data / "Parvela/aplimg.log.bak"));
    WriteLog("CZelkarApp::InitInstance", 112, 0, "Parvela Img Start");
    // 55 is the head's length: 15 for the timestamp, 6 for ":Func=", 24 for the function and 10
    // for " Line=112 ".
    EXPECT_EQ(ReadFileText(data / "Parvela/aplimg.log").find("Parvela Img Start"), 55u);
}

TEST_F(LogSetupTest, RotatesOnlyAboveTheThreshold) {
    struct Case {
        std::size_t infoSize;
        std::size_t errorSize;
    };
    // Each log sits once exactly at the threshold and once one byte over it, so equal stays in
    // place and one byte more rotates.
    const Case cases[] = {{kThreshold, kThreshold + 1}, {kThreshold + 1, kThreshold}};
    for (const auto& c : cases) {
        // Closes the lock handle from the previous case, so this start is made without one.
        TearDown();
        WriteFileText(InfoLog(), LogContent('i', c.infoSize));
        WriteFileText(ErrorLog(), LogContent('e', c.errorSize));
        WriteFileText(InfoLog() + ".bak", "old info backup");
        WriteFileText(ErrorLog() + ".bak", "old error backup");
        Start();
        for (const auto& [log, size, fill] :
             {std::tuple{InfoLog(), c.infoSize, 'i'}, std::tuple{ErrorLog(), c.errorSize, 'e'}}) {
            if (size > kThreshold) {
                EXPECT_FALSE(FileExists(log)) << log;
                EXPECT_EQ(ReadFileText(log + ".bak"), LogContent(fill, size)) << log;
            } else {
                EXPECT_EQ(FileSize(log), size) << log;
                EXPECT_LT(FileSize(log + ".bak"), 100u) << log;  // the old backup stays
            }
        }
    }
}

TEST_F(LogSetupTest, RotatedLogStartsAnewWithTheNextRecord) {
    WriteFileText(InfoLog(), LogContent('i', kThreshold + 1));
    Start();
    WriteLog("CZelkarApp::InitInstance", 112, 0, "banner");
    const std::string info = ReadFileText(InfoLog());
    // The first 15 characters are the timestamp, which changes from run to run. The file ends in
    // "\r\n", where the formatter ends in "\n".
    EXPECT_EQ(info.substr(15), ":Func=CZelkarApp::InitInstance Line=112 banner\r\n");
}

TEST_F(LogSetupTest, FailedBackupKeepsTheLog) {
    // A folder where the backup should go: the copy fails, so the log must stay.
    ::mkdir((InfoLog() + ".bak").c_str(), 0700);
    WriteFileText(InfoLog(), LogContent('i', kThreshold + 1));
    WriteFileText(ErrorLog(), LogContent('e', kThreshold + 1));
    Start();
    EXPECT_EQ(FileSize(InfoLog()), kThreshold + 1);
    EXPECT_EQ(GetFileAttributesA((InfoLog() + ".bak").c_str()), FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_FALSE(FileExists(ErrorLog()));  // the other log is still rotated
    EXPECT_EQ(FileSize(ErrorLog() + ".bak"), kThreshold + 1);
    // The lock was released: this process can take it again at once.
    EXPECT_EQ(WaitForSingleObject(g_hLogMutex, 0), WAIT_OBJECT_0);
    ReleaseMutex(g_hLogMutex);
}

TEST_F(LogSetupTest, UnopenableLogIsLeftAlone) {
    ::mkdir(InfoLog().c_str(), 0700);  // a folder in the log's place
    WriteFileText(ErrorLog(), LogContent('e', kThreshold + 1));
    Start();
    // A folder at the log's path cannot be opened as a file, so it stays. The error log is still
    // rotated.
    EXPECT_EQ(GetFileAttributesA(InfoLog().c_str()), FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_FALSE(FileExists(ErrorLog()));
}

TEST_F(LogSetupTest, MissingFolderRotatesNothingAndRecordsAreDropped) {
    // InitLog does not create a missing folder, and the record cannot be written there.
    InitLog("aplimg.log", "errimg.log", (m_dir / "none").c_str(), LockName().c_str());
    WriteLog("Test::Dropped", 1, 0, "dropped");
    EXPECT_FALSE(FileExists(m_dir / "none"));
}

TEST_F(LogSetupTest, NoFolderAtAllCreatesNothingInTheRootFolder) {
    // An empty folder must not make the paths "/<name>": the set-up's measuring open would create
    // the file there, and every record would land in it.
    const std::string name = "zelkar-never-" + std::to_string(::getpid()) + ".log";
    InitLog(name.c_str(), name.c_str(), "", LockName().c_str());
    WriteLog("Test::NoFolder", 1, 0, "lost");
    EXPECT_FALSE(FileExists("/" + name));
}

}  // namespace
