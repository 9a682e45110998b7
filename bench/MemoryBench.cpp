// The resident memory of the processes that live as long as the helper, over many requests: a
// running zelkar is sent requests that alternate between the 1920 x 1080 H.264 and the
// 3840 x 2160 HEVC benchmark videos, and the resident sets (VmRSS of /proc/PID/status) of the
// helper and of its workers' template are read after the first 10 requests and after the last.
// Neither may grow with the number of requests. The workers are not watched: each request has a
// new one, which ends with it, so nothing of a request's decoding can pile up there.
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

// A long-lived process's resident memory at two readings, in kB.
struct Watched {
    const char* name;
    pid_t pid = 0;
    long afterFirst = -1;
    long afterAll = -1;
};

void PrintDifference(const Watched& watched, int first, int requests) {
    std::printf("%s resident after %d requests: %ld kB; after %d: %ld kB; difference %+ld kB\n",
                watched.name, first, watched.afterFirst, requests, watched.afterAll,
                watched.afterAll - watched.afterFirst);
}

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
    Watched watchedHelper{"helper", helper.Process().Pid()};
    Watched watchedTemplate{"template", 0};
    pid_t firstTemplate = 0;
    const std::string output = scratch / "thumb.bmp";
    std::printf("requests  helper kB  helper peak kB  template kB  template peak kB\n");
    for (int i = 1; i <= requests; ++i) {
        const std::string video = std::string(ZELKAR_BENCH_VIDEOS) + "/" + kVideos[i % 2];
        std::remove(output.c_str());
        if (!zelkar::test::SendThumbnailRequest(helper.Window(), video, output)) {
            std::fprintf(stderr, "request %d wrote no thumbnail\n", i);
            return 1;
        }
        if (i == kFirst || i % 100 == 0 || i == requests) {
            watchedTemplate.pid = zelkar::test::CaptureTemplateOf(watchedHelper.pid);
            const long helperKb = StatusKb(watchedHelper.pid, "VmRSS");
            const long templateKb = StatusKb(watchedTemplate.pid, "VmRSS");
            std::printf("%8d  %9ld  %14ld  %11ld  %16ld\n", i, helperKb,
                        StatusKb(watchedHelper.pid, "VmHWM"), templateKb,
                        StatusKb(watchedTemplate.pid, "VmHWM"));
            std::fflush(stdout);
            if (i == kFirst) {
                watchedHelper.afterFirst = helperKb;
                watchedTemplate.afterFirst = templateKb;
                firstTemplate = watchedTemplate.pid;
            }
            watchedHelper.afterAll = helperKb;
            watchedTemplate.afterAll = templateKb;
        }
    }
    helper.Quit();
    std::printf("\n");
    PrintDifference(watchedHelper, kFirst, requests);
    PrintDifference(watchedTemplate, kFirst, requests);
    if (watchedTemplate.pid != firstTemplate) {
        std::printf(
            "(the template was started anew in between: its figures are of two processes)\n");
    }
    return 0;
}
