// Fuzzes the thumbnail job. Each input is written to a file and run through the whole job,
// CreateThumbnail: FFmpeg's open, stream choice, seek and decoding, the conversion to RGB, the
// composition into the canvas and the BMP write, with the logs written as the helper writes them.
//
// Checked besides "no crash, no leak and no sanitizer report": every input, however broken,
// leaves a whole 100 x 100 BMP at the output path (its header's file size is its length).
// A unit that runs for long is a finding too: scripts/fuzz.sh gives each one a time limit.
//
// The file has no extension, so FFmpeg picks the format by the bytes alone. FFmpeg itself is
// Debian's build, not instrumented, so its own paths give the fuzzer no coverage; as a stand-in,
// each distinct message FFmpeg logs (its format string and level) counts as one feature, so an
// input that makes FFmpeg say something new is kept. Nothing is printed. A fault inside FFmpeg
// is seen only when it crashes, leaks or hangs.
#include <fcntl.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdint>
#include <string>

extern "C" {
#include <libavutil/log.h>
}

#include "capture/CreateThumbnail.h"
#include "capture/compose/DrawPreviewFrame.h"
#include "capture/decode/UnclearedPictures.h"
#include "log/LogSettings.h"
#include "log/LogSetup.h"
#include "tests/fuzz/support/FuzzFolder.h"
#include "tests/fuzz/support/Require.h"
#include "tests/support/BmpFile.h"

namespace {

using zelkar::fuzz::FuzzFolder;
using zelkar::fuzz::Require;

std::string g_videoPath;
std::string g_outputPath;

// libFuzzer reads the counters in this section as features of the run, and clears them before
// each input.
constexpr int kMessageCounterBits = 12;
__attribute__((section("__libfuzzer_extra_counters")))
std::uint8_t g_ffmpegMessages[1 << kMessageCounterBits];

void CountFfmpegMessage(void*, int iLevel, const char* lpszFormat, va_list) {
    const std::uint64_t key =
        reinterpret_cast<std::uintptr_t>(lpszFormat) ^ static_cast<std::uint64_t>(iLevel);
    std::uint8_t& counter =
        g_ffmpegMessages[(key * 0x9E3779B97F4A7C15u) >> (64 - kMessageCounterBits)];
    if (counter < UINT8_MAX) {
        ++counter;
    }
}

void WriteInput(const std::uint8_t* data, std::size_t size) {
    const int fd = ::open(g_videoPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    Require(fd >= 0, "the input file is created");
    std::size_t written = 0;
    while (written < size) {
        const ssize_t got = ::write(fd, data + written, size - written);
        Require(got > 0, "the input file is written");
        written += static_cast<std::size_t>(got);
    }
    ::close(fd);
}

// The logs start empty for each input, so a run's records never pile up on disk.
void RemoveLogs() {
    ::unlink(LogFilePath(g_strInfoLogName));
    ::unlink(LogFilePath(g_strErrorLogName));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_videoPath = FuzzFolder() + "/input";
    g_outputPath = FuzzFolder() + "/thumbnail.bmp";
    av_log_set_level(AV_LOG_QUIET);
    av_log_set_callback(CountFfmpegMessage);
    InitLog("aplimg.log", "errimg.log", GetLogFolder(), "Parvela Img Log");
    // Pictures in uncleared memory, as the capture worker decodes them: a broken stream is where
    // a picture's layout would be read or written past its end.
    SetUnclearedPictures(true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    WriteInput(data, size);
    ::unlink(g_outputPath.c_str());
    CreateThumbnail(g_videoPath.c_str(), g_outputPath.c_str());

    const auto bmp = zelkar::test::BmpFile::Read(g_outputPath);
    Require(bmp.has_value(), "the job leaves a readable BMP");
    Require(bmp->FileSize() == bmp->ActualFileSize(), "the BMP is whole");
    Require(bmp->Width() == kCanvasSize && bmp->Height() == kCanvasSize,
            "the BMP is the canvas's size");
    RemoveLogs();
    return 0;
}
