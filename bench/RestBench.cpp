// The helper at rest and its first requests, side by side in one run:
//   resident memory (VmRSS of the helper and its capture worker, summed) just after a burst of
//     24 requests on the four benchmark videos, and 10 s later with nothing asked;
//   one request on the 1920 x 1080 H.264 benchmark video, end to end (from the send until the
//     reply), against Debian's ffmpegthumbnailer making the same thumbnail from its start to its
//     end, as
//       the first request of a helper just started (sent as soon as its window is published),
//       the first request after a rest (the worker's quiet spell and a second more),
//       a warm request (right after another).
// Each request and its ffmpegthumbnailer run are timed in turns, in alternating order; the
// ratio given is the median of the ratios of the pairs. For the new helper, the helper is
// started after ffmpegthumbnailer's run when that comes first, so that it never gets its run's
// time to get ready.
//   zelkar_bench_rest [PAIRS]   (8 by default; about 10 s a pair)
// ZELKAR_BENCH_PROGRAM=PROGRAM gives the figures of another build of zelkar (the build before a
// change, say).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "bench/support/InTurns.h"
#include "capture/worker/CaptureWorker.h"
#include "tests/support/ProcessStatus.h"
#include "tests/support/TempDir.h"
#include "tests/tools/support/ZelkarHelper.h"

namespace {

using zelkar::bench::Pairs;
using zelkar::test::TempDir;
using zelkar::test::ZelkarHelper;

const char* const kVideos[] = {"bench_1080p_h264_60s.mp4", "bench_2160p_hevc_20s.mp4",
                               "bench_1080p_h264_bframes_30s.mp4", "bench_1080p_vp9_30s.webm"};
constexpr int kBurst = 24;
constexpr auto kAfterBurst = std::chrono::seconds(10);

std::string VideoPath(int video) {
    return std::string(ZELKAR_BENCH_VIDEOS) + "/" + kVideos[video];
}

// A new file name for each thumbnail, as a thumbnail cache makes them.
std::string NewOutput(const TempDir& scratch, const char* extension) {
    static int count = 0;
    return scratch / ("thumb" + std::to_string(++count) + extension);
}

// The resident memory of the helper and its workers, in kB.
struct Resident {
    long helper = 0;
    long workers = 0;
};

Resident ResidentOf(pid_t helper) {
    Resident resident{zelkar::test::StatusKb(helper, "VmRSS"), 0};
    for (const pid_t worker : zelkar::test::CaptureProcessesOf(helper)) {
        resident.workers += std::max(0L, zelkar::test::StatusKb(worker, "VmRSS"));
    }
    return resident;
}

void PrintResident(const char* when, const Resident& resident) {
    std::printf("  %-28s helper %6.1f MB  worker %6.1f MB  sum %6.1f MB\n", when,
                resident.helper / 1024.0, resident.workers / 1024.0,
                (resident.helper + resident.workers) / 1024.0);
}

void PrintPairs(const char* figure, const Pairs& pairs) {
    std::printf("%-34s %5zu %10.1f %18.1f %16.2f\n", figure, pairs.measured.size(),
                1e3 * zelkar::bench::Median(pairs.measured),
                1e3 * zelkar::bench::Median(pairs.baseline),
                zelkar::bench::MedianRatio(pairs, true));
}

}  // namespace

int main(int argc, char** argv) {
    const int pairs = argc > 1 ? std::atoi(argv[1]) : 8;
    if (pairs < 1) {
        std::fprintf(stderr, "usage: %s [PAIRS >= 1]\n", argv[0]);
        return 2;
    }
    const zelkar::test::ScopedRunFolders folders;
    TempDir scratch;
    zelkar::test::HelperOptions options{folders.data.Path(), {}, {}, false, {}};
    if (const char* program = std::getenv("ZELKAR_BENCH_PROGRAM"); program != nullptr) {
        options.program = program;
    }
    const std::string video = VideoPath(0);
    bool ok = true;
    const auto request = [&](const ZelkarHelper& helper) {
        return zelkar::test::SendThumbnailRequest(helper.Window(), video,
                                                  NewOutput(scratch, ".bmp"));
    };
    const auto ffmpegthumbnailer = [&] {
        return zelkar::bench::RunFfmpegthumbnailer(video, NewOutput(scratch, ".png"));
    };

    auto helper = std::make_unique<ZelkarHelper>(options);
    if (!helper->Started()) {
        std::fprintf(stderr, "the helper did not start\n");
        return 1;
    }
    const pid_t pid = helper->Process().Pid();
    std::printf("Resident memory (VmRSS), helper and capture worker:\n");
    PrintResident("started, before a request", ResidentOf(pid));
    for (int i = 0; i < kBurst; ++i) {
        ok = zelkar::test::SendThumbnailRequest(helper->Window(), VideoPath(i % 4),
                                                NewOutput(scratch, ".bmp")) &&
             ok;
    }
    PrintResident("just after 24 requests", ResidentOf(pid));
    std::this_thread::sleep_for(kAfterBurst);
    PrintResident("10 s later", ResidentOf(pid));
    std::fflush(stdout);

    Pairs warm;
    Pairs rested;
    const auto rest = zelkar::capture::kWorkerRestAfter + std::chrono::seconds(1);
    for (int i = 0; i < pairs; ++i) {
        ok = request(*helper) && ok;
        ok = zelkar::bench::TimeOnePair(
                 warm, i % 2 == 0, [&] { return request(*helper); }, ffmpegthumbnailer) &&
             ok;
        std::this_thread::sleep_for(rest);
        ok = zelkar::bench::TimeOnePair(
                 rested, i % 2 == 0, [&] { return request(*helper); }, ffmpegthumbnailer) &&
             ok;
    }
    helper->Quit();
    helper.reset();

    Pairs fresh;
    for (int i = 0; i < pairs; ++i) {
        double requestSeconds = 0;
        double baselineSeconds = 0;
        const auto timeRequest = [&] {
            helper = std::make_unique<ZelkarHelper>(options);  // not timed: until its window is up
            requestSeconds = zelkar::bench::SecondsOf([&] { ok = request(*helper) && ok; });
        };
        const auto timeBaseline = [&] {
            baselineSeconds = zelkar::bench::SecondsOf([&] { ok = ffmpegthumbnailer() && ok; });
        };
        if (i % 2 == 0) {
            timeRequest();
            timeBaseline();
        } else {
            timeBaseline();
            timeRequest();
        }
        fresh.measured.push_back(requestSeconds);
        fresh.baseline.push_back(baselineSeconds);
        helper->Quit();
        helper.reset();
    }

    std::printf("\n%-34s %5s %10s %18s %16s\n", "1080p H.264 (median ms)", "pairs", "request",
                "ffmpegthumbnailer", "ffmpegth./req.");
    PrintPairs("first request of a new helper", fresh);
    PrintPairs("first request after a rest", rested);
    PrintPairs("warm request", warm);
    if (!ok) {
        std::fprintf(stderr, "a request or ffmpegthumbnailer failed\n");
        return 1;
    }
    return 0;
}
