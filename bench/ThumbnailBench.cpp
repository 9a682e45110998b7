// What a thumbnail costs, side by side in one run, on five videos:
//   one request end to end through a running zelkar (from the send until the reply; requests
//     back to back, so each also waits out the message loop's 15 ms pace), against Debian's
//     ffmpegthumbnailer making the same thumbnail (`-s 100 -t 00:00:10`, PNG), from its start
//     to its end;
//   one request end to end through zelkar, whose capture runs in its locked-down worker, against
//     the same request through a copy of zelkar built to capture in its own process
//     (zelkar_bench_in_process), both running side by side;
//   the thumbnail job in this process (CreateThumbnail), against the key-picture floor: open,
//     stream information, seek, and the key picture decoded alone, with the capture's decoder
//     and its threads, the decoder drained (bench/support/KeyPictureFloor.h).
// The two sides of each comparison are timed in turns, one right after the other and in
// alternating order, so that both see the same load of a busy machine; the ratio given is the
// median of the ratios of the pairs. Before timing, each video's first picture is taken the
// capture's way and by the plain decode loop, and the two are compared pixel for pixel.
//   Videos (tests/fixtures/make_videos.sh bench): 0 = 1920 x 1080 H.264, 60 s, a key picture
//   every 5 s, no B pictures; 1 = 3840 x 2160 HEVC, 20 s; 2 = 1920 x 1080 H.264 with x264's own
//   settings (B pictures, a key picture every 250), 30 s; 3 = 1920 x 1080 VP9, 30 s; 4 = 3840 x
//   2160 HDR10 (10-bit HEVC, PQ, MaxCLL 1,000 nits), 20 s, a key picture every 5 s as in video 1,
//   whose light zelkar maps to SDR.
#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "bench/support/InTurns.h"
#include "bench/support/KeyPictureFloor.h"
#include "capture/decode/CaptureWorkspace.h"
#include "capture/CreateThumbnail.h"
#include "log/LogSetup.h"
#include "platform/user/user.h"
#include "tests/capture/FirstPictureCheck.h"
#include "tests/support/TempDir.h"
#include "tests/tools/support/ZelkarHelper.h"

namespace {

using zelkar::test::TempDir;

const char* const kVideos[] = {"bench_1080p_h264_60s.mp4", "bench_2160p_hevc_20s.mp4",
                               "bench_1080p_h264_bframes_30s.mp4", "bench_1080p_vp9_30s.webm",
                               "bench_2160p_hevc_hdr10_20s.mkv"};
constexpr int kVideoCount = 5;

std::string VideoPath(int video) {
    return std::string(ZELKAR_BENCH_VIDEOS) + "/" + kVideos[video];
}

TempDir& Scratch() {
    static TempDir dir;
    return dir;
}

// A new file name for each thumbnail, as a thumbnail cache makes them. Writing over the same file
// again and again would time the file system instead: ext4 flushes a file that is truncated and
// written anew (its "auto_da_alloc"), which costs milliseconds.
std::string NewOutput(const char* kind, const char* extension) {
    static int count = 0;
    return Scratch() / (std::string(kind) + std::to_string(++count) + extension);
}

// Sends one request and waits for its reply.
void Request(HWND window, const std::string& video) {
    zelkar::test::SendThumbnailRequest(window, video, NewOutput("request", ".bmp"));
}

// One helper serves every request of the run: a helper is started once and then serves requests
// for as long as the product runs.
std::unique_ptr<zelkar::test::ZelkarHelper> g_helper;

// Its copy that captures in its own process.
std::unique_ptr<zelkar::test::ZelkarHelper> g_inProcessHelper;

std::unique_ptr<zelkar::test::ZelkarHelper> StartHelper(const std::optional<std::string>& program) {
    static TempDir data;
    zelkar::test::HelperOptions options{data.Path(), {}, {}, false, {}};
    options.program = program;
    return std::make_unique<zelkar::test::ZelkarHelper>(options);
}

zelkar::test::ZelkarHelper& RunningHelper() {
    if (!g_helper) {
        g_helper = StartHelper(std::nullopt);
    }
    return *g_helper;
}

// ZELKAR_BENCH_BASELINE=PROGRAM puts another build of zelkar (the build before a change, say) in
// the place of the copy that captures in its own process.
const char* BaselineProgram() {
    const char* other = std::getenv("ZELKAR_BENCH_BASELINE");
    return other != nullptr ? other : ZELKAR_IN_PROCESS_PATH;
}

zelkar::test::ZelkarHelper& InProcessHelper() {
    if (!g_inProcessHelper) {
        g_inProcessHelper = StartHelper(BaselineProgram());
    }
    return *g_inProcessHelper;
}

bool Ffmpegthumbnailer(const std::string& video) {
    return zelkar::bench::RunFfmpegthumbnailer(video, NewOutput("ffmpegthumbnailer", ".png"));
}

using zelkar::bench::Median;
using zelkar::bench::MedianRatio;
using zelkar::bench::Pairs;

// The times of each comparison on each video.
Pairs g_requestPairs[kVideoCount];
Pairs g_workerPairs[kVideoCount];
Pairs g_jobPairs[kVideoCount];

// Times `measured` and `baseline` once each per iteration, in alternating order.
void TimeInTurns(benchmark::State& state, Pairs& pairs, const std::function<bool()>& measured,
                 const std::function<bool()>& baseline) {
    bool ok = true;
    bool measuredFirst = true;
    for (auto _ : state) {
        ok = zelkar::bench::TimeOnePair(pairs, measuredFirst, measured, baseline) && ok;
        measuredFirst = !measuredFirst;
    }
    if (!ok) {
        state.SkipWithError("a side failed (is ffmpegthumbnailer installed? scripts/setup.sh)");
    }
}

void BM_RequestAgainstFfmpegthumbnailer(benchmark::State& state) {
    zelkar::test::ZelkarHelper& helper = RunningHelper();
    if (!helper.Started()) {
        state.SkipWithError("the helper did not start");
        return;
    }
    const int video = static_cast<int>(state.range(0));
    const std::string path = VideoPath(video);
    // The helper has served this kind of video before, as a running helper has.
    Request(helper.Window(), path);
    TimeInTurns(
        state, g_requestPairs[video],
        [&] {
            Request(helper.Window(), path);
            return true;
        },
        [&] { return Ffmpegthumbnailer(path); });
}

void BM_WorkerAgainstInProcess(benchmark::State& state) {
    zelkar::test::ZelkarHelper& helper = RunningHelper();
    zelkar::test::ZelkarHelper& inProcess = InProcessHelper();
    if (!helper.Started() || !inProcess.Started()) {
        state.SkipWithError("a helper did not start");
        return;
    }
    const std::string path = VideoPath(static_cast<int>(state.range(0)));
    Request(helper.Window(), path);
    Request(inProcess.Window(), path);
    TimeInTurns(
        state, g_workerPairs[state.range(0)],
        [&] {
            Request(helper.Window(), path);
            return true;
        },
        [&] {
            Request(inProcess.Window(), path);
            return true;
        });
}

void BM_JobAgainstFloor(benchmark::State& state) {
    const int video = static_cast<int>(state.range(0));
    const std::string path = VideoPath(video);
    AVFrame* picture = av_frame_alloc();
    TimeInTurns(
        state, g_jobPairs[video],
        [&] {
            CreateThumbnail(path.c_str(), NewOutput("job", ".bmp").c_str());
            return true;
        },
        [&] {
            const bool ok = zelkar::bench::DecodeKeyPictureAlone(path, picture);
            av_frame_unref(picture);
            return ok;
        });
    av_frame_free(&picture);
}

void Register() {
    for (int video = 0; video < kVideoCount; ++video) {
        benchmark::RegisterBenchmark("BM_RequestAgainstFfmpegthumbnailer",
                                     BM_RequestAgainstFfmpegthumbnailer)
            ->Arg(video)
            ->MinTime(6)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark("BM_WorkerAgainstInProcess", BM_WorkerAgainstInProcess)
            ->Arg(video)
            ->MinTime(6)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark("BM_JobAgainstFloor", BM_JobAgainstFloor)
            ->Arg(video)
            ->MinTime(3)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
}

void PrintSummary() {
    std::printf("\n%-34s %5s %10s %18s %16s %5s %9s %9s %9s\n", "video (median ms)", "pairs",
                "request", "ffmpegthumbnailer", "ffmpegth./req.", "pairs", "job", "floor",
                "job/floor");
    for (int video = 0; video < kVideoCount; ++video) {
        const Pairs& request = g_requestPairs[video];
        const Pairs& job = g_jobPairs[video];
        std::printf("%-34s %5zu %10.1f %18.1f %16.2f %5zu %9.2f %9.2f %9.3f\n", kVideos[video],
                    request.measured.size(), 1e3 * Median(request.measured),
                    1e3 * Median(request.baseline), MedianRatio(request, true), job.measured.size(),
                    1e3 * Median(job.measured), 1e3 * Median(job.baseline),
                    MedianRatio(job, false));
    }
    const bool inProcess = std::getenv("ZELKAR_BENCH_BASELINE") == nullptr;
    std::printf("\n%-34s %5s %10s %12s %16s\n", "video (median ms)", "pairs", "worker",
                inProcess ? "in-process" : "baseline",
                inProcess ? "worker/in-proc." : "worker/baseline");
    for (int video = 0; video < kVideoCount; ++video) {
        const Pairs& worker = g_workerPairs[video];
        std::printf("%-34s %5zu %10.1f %12.1f %16.3f\n", kVideos[video], worker.measured.size(),
                    1e3 * Median(worker.measured), 1e3 * Median(worker.baseline),
                    MedianRatio(worker, false));
    }
}

// Whether each video's picture comes the capture's way and is the decode loop's picture.
void ComparePictures() {
    std::printf("First picture, the capture's way against the decode loop:\n");
    for (int video = 0; video < kVideoCount; ++video) {
        const std::string path = VideoPath(video);
        const auto capture = zelkar::test::FirstPictureOfCapture(path);
        const auto loop = zelkar::test::FirstPictureByDecodeLoop(path);
        const bool same = capture.picture.has_value() && capture.picture == loop.picture;
        std::printf("  %-34s %-18s %s\n", kVideos[video], zelkar::test::WayName(capture.way),
                    same ? "same picture" : "NOT THE SAME PICTURE");
    }
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    av_log_set_level(AV_LOG_QUIET);
    // The job's logs and the helper's session go to folders of this run, never the user's.
    TempDir runtime;
    zelkar::test::ScopedEnv runtimeEnv("XDG_RUNTIME_DIR", runtime.Path());
    zelkar::test::ScopedEnv dataEnv("XDG_DATA_HOME", Scratch().Path());
    InitLog("aplimg.log", "errimg.log", GetLogFolder(), "Parvela Img Log");
    // The floor runs with the allocator as the capture sets it, as the job does.
    CaptureWorkspace::OfThisProcess();
    ComparePictures();
    Register();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintSummary();
    for (auto* helper : {&g_helper, &g_inProcessHelper}) {
        if (*helper) {
            (*helper)->Quit();
        }
    }
    return 0;
}
