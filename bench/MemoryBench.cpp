// The helper's resident memory over many requests: a running zelkar is sent requests that
// alternate between the 1920 x 1080 H.264 and the 3840 x 2160 HEVC benchmark videos, and its
// resident set (VmRSS of /proc/PID/status), and its capture worker's, is read after the first 10
// requests and after the last. What the worker keeps warm between requests must stay put, not
// grow with their number.
//   zelkar_bench_memory [REQUESTS]   (1000 by default)
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/user/user.h"
#include "tests/support/ProcessStatus.h"
#include "tests/support/TempDir.h"
#include "tests/tools/support/ZelkarHelper.h"

namespace {

using zelkar::test::StatusKb;
using zelkar::test::TempDir;

const char* const kVideos[] = {"bench_1080p_h264_60s.mp4", "bench_2160p_hevc_20s.mp4"};

}  // namespace

int main(int argc, char** argv) {
    const int requests = argc > 1 ? std::atoi(argv[1]) : 1000;
    constexpr int kFirst = 10;
    if (requests < kFirst) {
        std::fprintf(stderr, "usage: %s [REQUESTS >= %d]\n", argv[0], kFirst);
        return 2;
    }
    const zelkar::test::ScopedRunFolders folders;
    TempDir scratch;
    zelkar::test::ZelkarHelper helper({folders.data.Path(), {}, {}, false, {}});
    if (!helper.Started()) {
        std::fprintf(stderr, "the helper did not start\n");
        return 1;
    }
    const pid_t pid = helper.Process().Pid();
    const std::string output = scratch / "thumb.bmp";
    long afterFirst = -1;
    pid_t worker = 0;
    std::printf("requests  resident kB  peak kB  worker resident kB  worker peak kB\n");
    for (int i = 1; i <= requests; ++i) {
        const std::string video = std::string(ZELKAR_BENCH_VIDEOS) + "/" + kVideos[i % 2];
        std::remove(output.c_str());
        if (!zelkar::test::SendThumbnailRequest(helper.Window(), video, output)) {
            std::fprintf(stderr, "request %d wrote no thumbnail\n", i);
            return 1;
        }
        if (i == kFirst || i % 100 == 0 || i == requests) {
            const auto workers = zelkar::test::CaptureWorkersOf(pid);
            worker = workers.empty() ? 0 : workers[0];
            const long resident = zelkar::test::StatusKb(worker, "VmRSS");
            std::printf("%8d  %11ld  %7ld  %18ld  %14ld\n", i, zelkar::test::StatusKb(pid, "VmRSS"),
                        zelkar::test::StatusKb(pid, "VmHWM"), resident,
                        zelkar::test::StatusKb(worker, "VmHWM"));
            std::fflush(stdout);
            if (i == kFirst) {
                afterFirst = resident;
            }
        }
    }
    const long afterAll = zelkar::test::StatusKb(worker, "VmRSS");
    helper.Quit();
    std::printf(
        "\nworker resident after %d requests: %ld kB; after %d: %ld kB; difference %+ld "
        "kB\n",
        kFirst, afterFirst, requests, afterAll, afterAll - afterFirst);
    return 0;
}
