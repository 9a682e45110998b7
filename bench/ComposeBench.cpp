// The composition and the BMP writer against plain copies of the same number of bytes.
//   DrawPreviewFrame on 1920 x 1080 and 3840 x 2160 pictures vs memcpy of the picture's bytes.
//   Snapshot and write of the 100 x 100 canvas vs memcpy of the file's bytes, and vs a plain
//   open-write-close of those bytes.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

#include "bench/support/RatioReporter.h"
#include "bitmap/UIComKelDibFile.h"
#include "capture/compose/DrawPreviewFrame.h"
#include "tests/support/CanvasPixels.h"
#include "tests/support/TempDir.h"

namespace {

using zelkar::test::TempDir;
using zelkar::test::TestCanvas;

struct FrameDeleter {
    // av_frame_free takes the pointer's address and sets it to null, so the deleter passes its own
    // parameter rather than the unique_ptr's stored pointer.
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};

// A picture with detail in every pixel, so no shortcut of the averaging could hide.
std::unique_ptr<AVFrame, FrameDeleter> MakePicture(int width, int height) {
    std::unique_ptr<AVFrame, FrameDeleter> frame(av_frame_alloc());
    frame->format = AV_PIX_FMT_RGB24;
    frame->width = width;
    frame->height = height;
    // With an alignment of 32 a row may be padded past 3 * width bytes. The benchmark can't run
    // without pixels, so any nonzero return aborts.
    if (av_frame_get_buffer(frame.get(), 32) != 0) {
        std::abort();
    }
    for (int y = 0; y < height; ++y) {
        // Rows are stepped by linesize, not by 3 * width, so any padding at a row's end is skipped
        // and left unwritten.
        std::uint8_t* row = frame->data[0] + static_cast<std::ptrdiff_t>(y) * frame->linesize[0];
        for (int x = 0; x < 3 * width; ++x) {
            // x counts bytes, not pixels, since RGB24 packs 3 bytes per pixel. Values wrap modulo
            // 256: at x = 40 and y = 0 the byte is 280 % 256 = 24.
            row[x] = static_cast<std::uint8_t>(x * 7 + y * 13);
        }
    }
    return frame;
}

void BM_DrawPreviewFrame(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    auto picture = MakePicture(width, height);
    TestCanvas canvas;
    for (auto _ : state) {
        DrawPreviewFrame(picture.get(), width, height, canvas.Dc());
        benchmark::ClobberMemory();
    }
    // Bytes are counted as the picture's packed RGB size, 1920 * 1080 * 3 = 6220800. This matches
    // the BM_MemcpyBaseline argument it is compared with.
    state.SetBytesProcessed(state.iterations() * width * height * 3);
}
BENCHMARK(BM_DrawPreviewFrame)
    ->Args({1920, 1080})
    ->Args({3840, 2160})
    ->Unit(benchmark::kMillisecond);

void BM_MemcpyBaseline(benchmark::State& state) {
    const auto bytes = static_cast<std::size_t>(state.range(0));
    std::vector<std::uint8_t> from(bytes, 1);
    std::vector<std::uint8_t> to(bytes, 0);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
        // Changing the source after each copy means every pass copies data that differs from the
        // pass before.
        from[0] = static_cast<std::uint8_t>(from[0] + 1);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
// These sizes equal the two pictures' byte counts and the 40054 bytes BM_FileWriteBaseline writes.
// The ratio names in main pair each benchmark with one of them.
BENCHMARK(BM_MemcpyBaseline)
    ->Arg(1920 * 1080 * 3)
    ->Arg(3840 * 2160 * 3)
    ->Arg(40054)
    ->Unit(benchmark::kMicrosecond);

// A function-local static, created on the first call and shared by both file benchmarks.
TempDir& Scratch() {
    static TempDir dir;
    return dir;
}

void BM_SnapshotAndWrite(benchmark::State& state) {
    TestCanvas canvas;
    auto picture = MakePicture(640, 480);
    // The canvas is drawn once before timing, so the loop times only the snapshot and the save.
    DrawPreviewFrame(picture.get(), 640, 480, canvas.Dc());
    canvas.Deselect();
    const std::string path = Scratch() / "canvas.bmp";
    for (auto _ : state) {
        CUIComKelDibFile snapshot(canvas.Bitmap());
        snapshot.SaveFile(path.c_str());
    }
}
BENCHMARK(BM_SnapshotAndWrite)->Unit(benchmark::kMicrosecond);

void BM_FileWriteBaseline(benchmark::State& state) {
    const std::vector<std::uint8_t> bytes(40054, 7);
    const std::string path = Scratch() / "plain.bmp";
    for (auto _ : state) {
        // O_TRUNC makes every pass rewrite the same file from empty.
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
            state.SkipWithError("plain write failed");
        }
        close(fd);
    }
}
BENCHMARK(BM_FileWriteBaseline)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // Each pair's names are the benchmark name plus its arguments, so changing an Args list above
    // means changing the matching name here.
    return zelkar::bench::RunWithRatios(
        argc, argv,
        {{"BM_DrawPreviewFrame/1920/1080", "BM_MemcpyBaseline/6220800"},
         {"BM_DrawPreviewFrame/3840/2160", "BM_MemcpyBaseline/24883200"},
         {"BM_SnapshotAndWrite", "BM_MemcpyBaseline/40054"},
         {"BM_SnapshotAndWrite", "BM_FileWriteBaseline"}});
}
