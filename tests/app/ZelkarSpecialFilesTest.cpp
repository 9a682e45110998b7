// Requests to the built zelkar whose paths name no plain video or output file: each is answered
// at once; a video that cannot be read gives the black canvas and the open failure record; an
// output is put in place whole or not at all, and the requester tool says which.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/support/FileBytes.h"
#include "tests/support/LogRecords.h"
#include "tests/support/SmallFileSystem.h"
#include "tests/support/SpecialFiles.h"
#include "tests/support/TempDir.h"
#include "tests/tools/support/ZelkarHelper.h"

namespace zelkar::test {
namespace {

const std::string kVideo = std::string(ZELKAR_FIXTURE_VIDEOS) + "/seconds_10.mp4";
constexpr char kSaveZelkar[] = "CParvelaPlayKelPreview::SaveZelkar";
constexpr char kSaveFile[] = "CUIComKelDibFile::SaveFile";

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

std::vector<LogRecord> OneRecord(const char* function, int line, const std::string& message) {
    return {LogRecord{function, line, message, true}};
}

class ZelkarSpecialFiles : public testing::Test {
protected:
    void SetUp() override {
        // The helper's standard input is a pipe that stays open and silent, as when the product
        // starts it with one: a read of it would never end.
        HelperOptions options{m_data.Path(), {}, {}, false, {}};
        options.idleStandardInput = true;
        options.workingFolder = m_work.Path();
        m_helper = std::make_unique<ZelkarHelper>(options);
        ASSERT_TRUE(m_helper->Started()) << m_helper->Process().Stderr();
    }

    // Runs one request; the error records it added.
    std::vector<LogRecord> RequestErrors(const std::string& video, const std::string& output,
                                         int expectedExit) {
        const std::size_t before = ReadLogRecords(m_helper->ErrorLogPath()).size();
        const ProgramResult result = m_helper->Request({video, output});
        EXPECT_EQ(result.exitCode, expectedExit) << result.err;
        if (expectedExit == 1) {
            EXPECT_TRUE(Contains(result.err, "no complete BMP file was written")) << result.err;
        }
        const auto records = ReadLogRecords(m_helper->ErrorLogPath());
        return std::vector<LogRecord>(records.begin() + static_cast<std::ptrdiff_t>(before),
                                      records.end());
    }

    // The records of the request sent as the text "video*output", as the product sends it.
    std::vector<LogRecord> TextRequestErrors(const std::string& video, const std::string& output) {
        const std::size_t before = ReadLogRecords(m_helper->ErrorLogPath()).size();
        const ProgramResult result = m_helper->Request({"--text", video + "*" + output});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        const auto records = ReadLogRecords(m_helper->ErrorLogPath());
        return std::vector<LogRecord>(records.begin() + static_cast<std::ptrdiff_t>(before),
                                      records.end());
    }

    TempDir m_data;
    TempDir m_files;
    TempDir m_work;  // the helper's working folder
    std::unique_ptr<ZelkarHelper> m_helper;
};

TEST_F(ZelkarSpecialFiles, AVideoThatIsNoRegularFileGivesTheBlackCanvasAtOnce) {
    MakeFifo(m_files / "fifo.mp4");
    MakeFifo(m_files / "fifo.ts");
    WriteFileText(m_files / "list.ffconcat", "ffconcat version 1.0\nfile fifo.ts\n");
    WriteFileText(m_files / "list.m3u8",
                  "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:1.0,\nfifo.ts\n#EXTINF:1.0,\n"
                  "/dev/zero\n#EXT-X-ENDLIST\n");
    const std::string videos[] = {
        m_files / "fifo.mp4",  "/dev/stdin",     "/proc/self/fd/0",
        "/dev/fd/0",           m_files.Path(),   m_files / "list.ffconcat",
        m_files / "list.m3u8", "/proc/self/mem", "/proc/self/status",
    };
    int n = 0;
    for (const std::string& video : videos) {
        SCOPED_TRACE(video);
        const std::string output = m_files / ("black" + std::to_string(n++) + ".bmp");
        EXPECT_EQ(RequestErrors(video, output, 0),
                  OneRecord(kSaveZelkar, 84, "av_open_input_file Open File Fail " + video));
        const auto pixel = BmpCentrePixel(output);
        ASSERT_TRUE(pixel.has_value());
        EXPECT_TRUE(pixel->IsBlack());
    }

    // The helper was held by none of them.
    EXPECT_TRUE(RequestErrors(kVideo, m_files / "drawn.bmp", 0).empty());
    const auto pixel = BmpCentrePixel(m_files / "drawn.bmp");
    ASSERT_TRUE(pixel.has_value());
    EXPECT_FALSE(pixel->IsBlack());
}

TEST_F(ZelkarSpecialFiles, AnOutputThatCannotBeWrittenWholeIsNotReportedWritten) {
    // A FIFO nobody reads is refused at once rather than waited on.
    const std::string fifo = m_files / "fifo.bmp";
    MakeFifo(fifo);
    EXPECT_EQ(RequestErrors(kVideo, fifo, 1),
              OneRecord(kSaveFile, 120, "File Open Fail 1 " + fifo));

    // A full disk: the device that always is one, then a small file system filled up, where an
    // existing output keeps what it held and a new one is not made.
    const auto expectDiskFull = [&](const std::string& output) {
        SCOPED_TRACE(output);
        EXPECT_EQ(RequestErrors(kVideo, output, 1),
                  OneRecord(kSaveFile, 126, "File Write Fail 112 " + output));
        // The class library's error box, which nobody sees here, says it on standard error.
        EXPECT_TRUE(Contains(m_helper->Process().Stderr(),
                             "zelkar: The disk is full while accessing " + output + "."))
            << m_helper->Process().Stderr();
    };
    expectDiskFull("/dev/full");

    SmallFileSystem disk(256 * 1024);
    if (!disk.Mounted()) {
        GTEST_SKIP() << disk.Why();
    }
    WriteFileText(disk / "old.bmp", "old");
    disk.FillLeaving(8192);
    expectDiskFull(disk / "old.bmp");
    expectDiskFull(disk / "new.bmp");
    EXPECT_EQ(ReadFileText(disk / "old.bmp"), "old");
    EXPECT_EQ(NamesIn(disk.Path()),
              (std::set<std::string>{"old.bmp", SmallFileSystem::kFillerName}));
    EXPECT_TRUE(m_helper->Process().IsRunning());
}

TEST_F(ZelkarSpecialFiles, TheVideoItselfIsRefusedAsTheOutput) {
    // By its own name, through a symbolic link, a hard link, or a path with a detour: the
    // thumbnail would take the video's place.
    const std::string video = m_files / "video.mp4";
    std::filesystem::copy_file(kVideo, video);
    std::filesystem::create_symlink("video.mp4", m_files / "link.bmp");
    std::filesystem::create_hard_link(video, m_files / "hard.bmp");
    const std::string bytes = ReadFileText(video);
    for (const std::string& output :
         {video, m_files / "link.bmp", m_files / "hard.bmp", m_files / "./video.mp4"}) {
        SCOPED_TRACE(output);
        EXPECT_EQ(RequestErrors(video, output, 1),
                  OneRecord(kSaveFile, 120, "File Open Fail 32 " + output));
        EXPECT_EQ(ReadFileText(video), bytes);
    }
    EXPECT_EQ(NamesIn(m_files.Path()),
              (std::set<std::string>{"hard.bmp", "link.bmp", "video.mp4"}));
}

TEST_F(ZelkarSpecialFiles, AnOutputIsReplacedWholeAndALinkIsWrittenThrough) {
    WriteFileText(m_files / "old.bmp", std::string(100000, 'x'));
    std::filesystem::create_directory(m_files / "real");
    std::filesystem::create_symlink("real/thumb.bmp", m_files / "link.bmp");
    for (const char* name : {"old.bmp", "link.bmp"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(RequestErrors(kVideo, m_files / name, 0).empty());
        const auto pixel = BmpCentrePixel(m_files / name);
        ASSERT_TRUE(pixel.has_value());
        EXPECT_FALSE(pixel->IsBlack());
    }
    EXPECT_EQ(std::filesystem::file_size(m_files / "old.bmp"), 40054u);
    EXPECT_TRUE(std::filesystem::is_symlink(m_files / "link.bmp"));
    EXPECT_EQ(NamesIn(m_files.Path()), (std::set<std::string>{"link.bmp", "old.bmp", "real"}));
    EXPECT_EQ(NamesIn(m_files / "real"), std::set<std::string>{"thumb.bmp"});
}

// The files the helper holds for the log lock (their names, and the descriptor of each in the
// helper): another copy started later must find these very files.
std::map<std::string, int> LockFilesHeldBy(pid_t helper) {
    std::map<std::string, int> files;
    const std::string fds = "/proc/" + std::to_string(helper) + "/fd";
    for (const auto& entry : std::filesystem::directory_iterator(fds)) {
        std::error_code error;
        const std::string target = std::filesystem::read_symlink(entry.path(), error);
        if (!error && Contains(target, "/mutex.Parvela%20Img%20Log.")) {
            files[target] = std::stoi(entry.path().filename());
        }
    }
    return files;
}

ino_t InodeOf(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

TEST_F(ZelkarSpecialFiles, AnOutputThatIsOneOfTheHelpersOwnFilesIsRefused) {
    const pid_t pid = m_helper->Process().Pid();
    const std::string stdoutFile = m_helper->Process().StdoutPath();
    const std::string stderrFile = m_helper->Process().StderrPath();
    // A first request makes the logs.
    EXPECT_TRUE(RequestErrors(kVideo, m_files / "first.bmp", 0).empty());
    const std::map<std::string, int> lockFiles = LockFilesHeldBy(pid);
    ASSERT_EQ(lockFiles.size(), 2u);
    std::map<std::string, ino_t> inodes;
    for (const std::string& file :
         {stdoutFile, stderrFile, m_helper->InfoLogPath(), m_helper->ErrorLogPath()}) {
        inodes[file] = InodeOf(file);
    }
    for (const auto& [file, fd] : lockFiles) {
        inodes[file] = InodeOf(file);
    }
    const auto expectKept = [&] {
        for (const auto& [file, inode] : inodes) {
            EXPECT_EQ(InodeOf(file), inode) << file;
        }
        EXPECT_FALSE(m_helper->Process().Stderr().starts_with("BM"));
        EXPECT_TRUE(NamesIn(m_work.Path()).empty());
    };

    // Names that mean the helper's own files once the helper opens them, sent as the product
    // sends a request: they lead into /proc, and may not be written (error 5).
    std::vector<std::string> procNames = {
        "/dev/stdout",
        "/dev/stderr",
        "/proc/self/fd/2",
        "/proc/self/cwd/new.bmp",
        "/proc/thread-self/fd/2",
        "/proc/" + std::to_string(pid) + "/cwd/new.bmp",
    };
    for (const auto& [file, fd] : lockFiles) {
        procNames.push_back("/dev/fd/" + std::to_string(fd));
    }
    for (const std::string& output : procNames) {
        SCOPED_TRACE(output);
        EXPECT_EQ(TextRequestErrors(kVideo, output),
                  OneRecord(kSaveFile, 120, "File Open Fail 5 " + output));
        expectKept();
    }

    // The same files by their own names and through a link of the requester's: in use (32).
    std::filesystem::create_symlink(stderrFile, m_files / "stderr.bmp");
    std::vector<std::string> ownNames = {stdoutFile, stderrFile, m_files / "stderr.bmp",
                                         m_helper->InfoLogPath(), m_helper->ErrorLogPath()};
    for (const auto& [file, fd] : lockFiles) {
        ownNames.push_back(file);
    }
    for (const std::string& output : ownNames) {
        SCOPED_TRACE(output);
        EXPECT_EQ(RequestErrors(kVideo, output, 1),
                  OneRecord(kSaveFile, 120, "File Open Fail 32 " + output));
        expectKept();
    }
    EXPECT_TRUE(std::filesystem::is_symlink(m_files / "stderr.bmp"));

    // A file of the requester's own is still written: new, replaced, and through a link.
    WriteFileText(m_files / "old.bmp", "old");
    std::filesystem::create_symlink("old.bmp", m_files / "link.bmp");
    for (const char* name : {"new.bmp", "old.bmp", "link.bmp"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(RequestErrors(kVideo, m_files / name, 0).empty());
        const auto pixel = BmpCentrePixel(m_files / name);
        ASSERT_TRUE(pixel.has_value());
        EXPECT_FALSE(pixel->IsBlack());
    }
    EXPECT_EQ(LockFilesHeldBy(pid), lockFiles);
}

}  // namespace
}  // namespace zelkar::test
