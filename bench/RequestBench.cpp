// One thumbnail request end to end (sent to a running zelkar, until its reply) against the job
// alone (CreateThumbnail in this process) and against the message loop's 15 ms wait alone,
// all measured in this same run on the same small video.
//
// A requester that sends its next request as soon as the previous one is answered finds the
// helper back in its 15 ms wait, so each request waits about one whole wait before it is
// delivered: the request's time is close to the job's time plus 15 ms. The counters
// "pace_share" and "pace_ms" say how much of the request's latency that wait accounts for.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "bench/support/RatioReporter.h"
#include "capture/CreateThumbnail.h"
#include "log/LogSetup.h"
#include "platform/kernel/kernel.h"
#include "platform/user/user.h"
#include "tests/support/TempDir.h"
#include "tests/tools/support/ZelkarHelper.h"

namespace {

using zelkar::test::TempDir;

const std::string kVideo = std::string(ZELKAR_FIXTURE_VIDEOS) + "/seconds_10.mp4";

// Seconds per iteration of the job alone, for the request benchmark's counters.
double g_jobSeconds = 0;

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TempDir& Scratch() {
    static TempDir dir;
    return dir;
}

void BM_JobAlone(benchmark::State& state) {
    static const bool logReady = [] {
        InitLog("aplimg.log", "errimg.log", GetLogFolder(), "Parvela Img Log");
        return true;
    }();
    benchmark::DoNotOptimize(logReady);
    const std::string output = Scratch() / "job.bmp";
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        CreateThumbnail(kVideo.c_str(), output.c_str());
    }
    g_jobSeconds = SecondsSince(start) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_JobAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PaceWaitAlone(benchmark::State& state) {
    for (auto _ : state) {
        WaitForSingleObject(GetCurrentThread(), 15);
    }
}
BENCHMARK(BM_PaceWaitAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RequestEndToEnd(benchmark::State& state) {
    TempDir data;
    zelkar::test::ZelkarHelper helper({data.Path(), {}, {}, false, {}});
    if (!helper.Started()) {
        state.SkipWithError("the helper did not start");
        return;
    }
    const std::string text = kVideo + "*" + (Scratch() / "request.bmp");
    COPYDATASTRUCT copyData{0, static_cast<DWORD>(text.size() + 1),
                            const_cast<char*>(text.c_str())};
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        SendMessageA(helper.Window(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copyData));
    }
    const double requestSeconds = SecondsSince(start) / static_cast<double>(state.iterations());
    helper.Quit();
    state.counters["requests_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    if (g_jobSeconds > 0) {
        // What the request costs beyond the job itself: the wait before delivery, mostly.
        state.counters["job_ms"] = g_jobSeconds * 1e3;
        state.counters["pace_ms"] = (requestSeconds - g_jobSeconds) * 1e3;
        state.counters["pace_share"] = (requestSeconds - g_jobSeconds) / requestSeconds;
    }
}
BENCHMARK(BM_RequestEndToEnd)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // Like the tests: never the user's own session and data folders.
    TempDir runtime;
    TempDir dataHome;
    zelkar::test::ScopedEnv runtimeEnv("XDG_RUNTIME_DIR", runtime.Path());
    zelkar::test::ScopedEnv dataEnv("XDG_DATA_HOME", dataHome.Path());
    return zelkar::bench::RunWithRatios(
        argc, argv,
        {{"BM_RequestEndToEnd/real_time", "BM_JobAlone/real_time"},
         {"BM_RequestEndToEnd/real_time", "BM_PaceWaitAlone/real_time"}});
}
