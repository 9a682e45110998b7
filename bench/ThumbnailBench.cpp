// What a thumbnail costs, side by side in one run, on four videos:
//   BM_Request: one request end to end through a running zelkar (from the send until the reply;
//     requests back to back, so each also waits out the message loop's 15 ms pace), against
//   BM_Ffmpegthumbnailer: Debian's ffmpegthumbnailer making the same thumbnail
//     (`-s 100 -t 00:00:10`, PNG), from its start to its end;
//   BM_Job: the thumbnail job in this process (CreateThumbnail), against
//   BM_Floor: the key-picture floor: open, stream information, seek, and the key picture decoded
//     alone on one thread with the decoder drained (bench/support/KeyPictureFloor.h).
// Before timing, each video's first picture is taken the capture's way and by the plain decode
// loop, and the two are compared pixel for pixel.
//   Videos (tests/fixtures/make_videos.sh bench): 0 = 1920 x 1080 H.264, 60 s, a key picture
//   every 5 s, no B pictures; 1 = 3840 x 2160 HEVC, 20 s; 2 = 1920 x 1080 H.264 with x264's own
//   settings (B pictures, a key picture every 250), 30 s; 3 = 1920 x 1080 VP9, 30 s.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "bench/support/KeyPictureFloor.h"
#include "bench/support/RatioReporter.h"
#include "capture/CaptureWorkspace.h"
#include "capture/CreateThumbnail.h"
#include "log/LogSetup.h"
#include "platform/user/user.h"
#include "tests/capture/FirstPictureCheck.h"
#include "tests/support/TempDir.h"
#include "tests/tools/support/ZelkarHelper.h"

extern char** environ;

namespace {

using zelkar::test::TempDir;

const char* const kVideos[] = {"bench_1080p_h264_60s.mp4", "bench_2160p_hevc_20s.mp4",
                               "bench_1080p_h264_bframes_30s.mp4", "bench_1080p_vp9_30s.webm"};
constexpr int kVideoCount = 4;
constexpr const char* kFfmpegthumbnailer = "/usr/bin/ffmpegthumbnailer";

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

void BM_Floor(benchmark::State& state) {
    zelkar::bench::TimeKeyPictureFloor(state, VideoPath(static_cast<int>(state.range(0))));
}

void BM_Job(benchmark::State& state) {
    const std::string path = VideoPath(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        CreateThumbnail(path.c_str(), NewOutput("job", ".bmp").c_str());
    }
}

// Sends one request and waits for its reply.
void Request(HWND window, const std::string& video) {
    const std::string text = video + "*" + NewOutput("request", ".bmp");
    COPYDATASTRUCT copyData{0, static_cast<DWORD>(text.size() + 1),
                            const_cast<char*>(text.c_str())};
    SendMessageA(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copyData));
}

// One helper serves every request of the run: a helper is started once and then serves requests
// for as long as the product runs.
std::unique_ptr<zelkar::test::ZelkarHelper> g_helper;

zelkar::test::ZelkarHelper& RunningHelper() {
    static TempDir data;
    if (!g_helper) {
        g_helper = std::make_unique<zelkar::test::ZelkarHelper>(
            zelkar::test::HelperOptions{data.Path(), {}, {}, false, {}});
    }
    return *g_helper;
}

void BM_Request(benchmark::State& state) {
    zelkar::test::ZelkarHelper& helper = RunningHelper();
    if (!helper.Started()) {
        state.SkipWithError("the helper did not start");
        return;
    }
    const std::string video = VideoPath(static_cast<int>(state.range(0)));
    // The helper has served this kind of video before, as a running helper has.
    Request(helper.Window(), video);
    for (auto _ : state) {
        Request(helper.Window(), video);
    }
}

// Runs the program to its end, as a user's shell would: started, waited for, nothing more.
bool RunToEnd(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        return false;
    }
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_Ffmpegthumbnailer(benchmark::State& state) {
    const std::string video = VideoPath(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        if (!RunToEnd({kFfmpegthumbnailer, "-i", video, "-o",
                       NewOutput("ffmpegthumbnailer", ".png"), "-s", "100", "-t", "00:00:10"})) {
            state.SkipWithError("ffmpegthumbnailer failed (is it installed? scripts/setup.sh)");
            break;
        }
    }
}

struct Measured {
    const char* name;
    void (*function)(benchmark::State&);
};

void Register() {
    constexpr Measured kMeasured[] = {{"BM_Request", BM_Request},
                                      {"BM_Ffmpegthumbnailer", BM_Ffmpegthumbnailer},
                                      {"BM_Job", BM_Job},
                                      {"BM_Floor", BM_Floor}};
    for (int video = 0; video < kVideoCount; ++video) {
        for (const Measured& measured : kMeasured) {
            benchmark::RegisterBenchmark(measured.name, measured.function)
                ->Arg(video)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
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
    std::vector<zelkar::bench::RatioPair> pairs;
    for (int video = 0; video < kVideoCount; ++video) {
        const std::string arg = "/" + std::to_string(video) + "/real_time";
        pairs.push_back({"BM_Ffmpegthumbnailer" + arg, "BM_Request" + arg});
        pairs.push_back({"BM_Job" + arg, "BM_Floor" + arg});
    }
    const int result = zelkar::bench::RunWithRatios(argc, argv, pairs);
    if (g_helper) {
        g_helper->Quit();
    }
    return result;
}
