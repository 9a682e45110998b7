/*
 * Times a measured side and its baseline in turns and reduces the pairs to a median ratio; it also
 * runs ffmpegthumbnailer as a child process. Each TimeOnePair call appends one time to each vector
 * of a Pairs, which MedianRatio reads at matching indexes.
 */
#include "bench/support/InTurns.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>

extern char** environ;

namespace zelkar::bench {
namespace {

constexpr const char* kFfmpegthumbnailer = "/usr/bin/ffmpegthumbnailer";

// Spawns arguments[0] by its full path and waits for it; true only on a normal exit with status 0,
// so a failed spawn or a death by signal gives false.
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

}  // namespace

double SecondsOf(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool TimeOnePair(Pairs& pairs, bool measuredFirst, const std::function<bool()>& measured,
                 const std::function<bool()>& baseline) {
    bool ok = true;
    double measuredSeconds = 0;
    double baselineSeconds = 0;
    for (int side = 0; side < 2; ++side) {
        // Side 0 runs measured when measuredFirst, else baseline. Each call comes before `&& ok`,
        // so a side still runs after the other has failed.
        if ((side == 0) == measuredFirst) {
            measuredSeconds = SecondsOf([&] { ok = measured() && ok; });
        } else {
            baselineSeconds = SecondsOf([&] { ok = baseline() && ok; });
        }
    }
    pairs.measured.push_back(measuredSeconds);
    pairs.baseline.push_back(baselineSeconds);
    return ok;
}

double Median(std::vector<double> values) {
    // An empty list gives 0; otherwise a sorted copy gives the median, e.g. {4, 1, 3, 2} sorts to
    // {1, 2, 3, 4} and gives (2 + 3) / 2 = 2.5.
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double MedianRatio(const Pairs& pairs, bool baselineOverMeasured) {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < pairs.measured.size(); ++i) {
        // Baselines 0.4 and 0.9 over measured 0.2 and 0.3 give ratios 2 and 3, and a median of
        // 2.5.
        ratios.push_back(baselineOverMeasured ? pairs.baseline[i] / pairs.measured[i]
                                              : pairs.measured[i] / pairs.baseline[i]);
    }
    return Median(ratios);
}

bool RunFfmpegthumbnailer(const std::string& video, const std::string& output) {
    return RunToEnd({kFfmpegthumbnailer, "-i", video, "-o", output, "-s", "100", "-t", "00:00:10"});
}

}  // namespace zelkar::bench
