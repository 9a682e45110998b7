// The opening of a video in its two steps (the file checked, the container read from that
// descriptor) and the opening of files that a container names.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "capture/decode/DurationSeconds.h"
#include "capture/decode/OpenVideoInput.h"
#include "capture/decode/VideoFile.h"
#include "tests/capture/CaptureTestSupport.h"
#include "tests/support/FileBytes.h"
#include "tests/support/SpecialFiles.h"
#include "tests/support/TempDir.h"

namespace zelkar::test {
namespace {

using zelkar::platform::UniqueFd;

TEST(VideoFileTest, OnlyARegularFileIsKeptAndNothingWaits) {
    TempDir folder;
    std::filesystem::copy_file(FixtureVideo("seconds_1.mp4"), folder / "video.mp4");
    std::filesystem::create_symlink(folder / "video.mp4", folder / "link.mp4");
    MakeFifo(folder / "fifo");
    const BoundSocket socket(folder / "socket");
    const IdlePipe pipe;
    struct Case {
        std::string path;
        int error;  // 0: kept
    };
    const Case cases[] = {
        {folder / "video.mp4", 0},
        {folder / "link.mp4", 0},
        {folder / "missing.mp4", ENOENT},
        {folder.Path(), EISDIR},
        {folder / "fifo", EINVAL},
        {folder / "socket", ENXIO},  // refused by the kernel's open
        {"/dev/null", EINVAL},
        {"/proc/self/fd/" + std::to_string(pipe.ReadEnd()), EINVAL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        errno = 0;
        const UniqueFd fd = OpenVideoFile(c.path.c_str());
        EXPECT_EQ(fd.IsValid(), c.error == 0);
        if (c.error != 0) {
            EXPECT_EQ(errno, c.error);
        }
    }
}

// Files of the kernel's pseudo file systems pass as regular files but hold what the kernel makes
// at each read (the helper's own memory, for /proc/self/mem): refused as devices are. A file on
// tmpfs holds what was written to it and is kept.
TEST(VideoFileTest, FilesOfPseudoFileSystemsAreRefused) {
    const std::string pseudoFiles[] = {
        "/proc/self/mem",
        "/proc/self/status",
        "/proc/version",
        "/sys/kernel/address_bits",
        "/sys/fs/cgroup/cgroup.procs",
        "/sys/fs/cgroup/pids/cgroup.procs",
    };
    for (const std::string& path : pseudoFiles) {
        if (::access(path.c_str(), R_OK) != 0) {
            continue;  // not on this machine
        }
        SCOPED_TRACE(path);
        errno = 0;
        EXPECT_FALSE(OpenVideoFile(path.c_str()).IsValid());
        EXPECT_EQ(errno, EINVAL);
    }

    const std::string shared = "/dev/shm/zelkar-video-" + std::to_string(::getpid()) + ".mp4";
    std::error_code error;
    if (std::filesystem::copy_file(FixtureVideo("seconds_1.mp4"), shared, error)) {
        EXPECT_TRUE(OpenVideoFile(shared.c_str()).IsValid());
        std::filesystem::remove(shared);
    }
}

// The container is read from the descriptor that was checked, whatever has become of the path.
TEST(VideoInputTest, ReadsTheCheckedDescriptorNotThePath) {
    TempDir folder;
    const std::string path = folder / "video.mp4";
    std::filesystem::copy_file(FixtureVideo("seconds_5_9.mp4"), path);
    UniqueFd fd = OpenVideoFile(path.c_str());
    ASSERT_TRUE(fd.IsValid());
    std::filesystem::remove(path);
    MakeFifo(path);  // what now stands at the path would never give a byte

    VideoInput input;
    ASSERT_EQ(input.OpenDescriptor(std::move(fd), path.c_str()), 0);
    ASSERT_GE(avformat_find_stream_info(input.FormatContext(), nullptr), 0);
    EXPECT_EQ(DurationToWholeSeconds(input.FormatContext()->duration), 5);
    input.Close();
    EXPECT_EQ(input.FormatContext(), nullptr);
}

// What a container may open besides the video: a regular local file, named by a path or a
// "file:" address, for reading only. Each opening is called as a demuxer calls it, through the
// opened video's own format context.
TEST(VideoInputTest, AContainerMayOpenOnlyRegularLocalFilesForReading) {
    TempDir folder;
    const std::string named = folder / "named.ts";
    std::filesystem::copy_file(FixtureVideo("late_start_15.ts"), named);
    MakeFifo(folder / "fifo.ts");
    const std::string head = ReadFileText(named).substr(0, 188);

    VideoInput input;
    ASSERT_EQ(input.Open(FixtureVideo("seconds_1.mp4").c_str()), 0);
    AVFormatContext* pFormatCtx = input.FormatContext();
    struct Case {
        std::string url;
        int flags;
        bool opens;
    };
    const Case cases[] = {
        {named, AVIO_FLAG_READ, true},
        {"file:" + named, AVIO_FLAG_READ, true},
        {named, AVIO_FLAG_WRITE, false},
        {named, AVIO_FLAG_READ_WRITE, false},
        {folder / "fifo.ts", AVIO_FLAG_READ, false},
        {"file:" + folder / "fifo.ts", AVIO_FLAG_READ, false},
        {"/dev/zero", AVIO_FLAG_READ, false},
        {folder.Path(), AVIO_FLAG_READ, false},
        {folder / "missing.ts", AVIO_FLAG_READ, false},
        {"http://127.0.0.1:9/a.ts", AVIO_FLAG_READ, false},
        {"pipe:0", AVIO_FLAG_READ, false},
        {"crypto+file:" + named, AVIO_FLAG_READ, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        AVIOContext* pIo = nullptr;
        const int iResult = pFormatCtx->io_open(pFormatCtx, &pIo, c.url.c_str(), c.flags, nullptr);
        EXPECT_EQ(iResult == 0, c.opens) << iResult;
        if (iResult != 0) {
            EXPECT_EQ(pIo, nullptr);
            continue;
        }
        std::string got(head.size(), '\0');
        EXPECT_EQ(avio_read(pIo, reinterpret_cast<unsigned char*>(got.data()),
                            static_cast<int>(got.size())),
                  static_cast<int>(got.size()));
        EXPECT_EQ(got, head);
        EXPECT_EQ(pFormatCtx->io_close2(pFormatCtx, pIo), 0);
    }
}

}  // namespace
}  // namespace zelkar::test
