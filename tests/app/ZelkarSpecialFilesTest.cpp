// Requests to the built zelkar whose paths name no plain video or output file: each is answered
// at once; a video that cannot be read gives the black canvas and the open failure record; an
// output is put in place whole or not at all, and the requester tool says which.
#include <gtest/gtest.h>

#include <filesystem>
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

    TempDir m_data;
    TempDir m_files;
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

}  // namespace
}  // namespace zelkar::test
