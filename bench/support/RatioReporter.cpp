/*
 * Runs Google Benchmark through a console reporter that also records each run's real time per
 * iteration by name, then prints measured / baseline for each pair whose names were both recorded.
 * Recording happens inside ReportRuns, so the ratios can only be printed after
 * RunSpecifiedBenchmarks returns.
 */
#include "bench/support/RatioReporter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

namespace zelkar::bench {
namespace {

// The console reporter, keeping each run's real time per iteration by name.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    // With repetitions, the median of the repetitions stands for the benchmark.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const bool isMedian =
                run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            // Runs with no iterations are not recorded; a later entry of the same name replaces an
            // earlier one.
            if ((run.run_type == Run::RT_Iteration && run.iterations > 0) || isMedian) {
                // The adjusted time is in the run's time unit; dividing by that unit's multiplier
                // gives seconds, e.g. 250 ms / 1000 = 0.25 s.
                m_seconds[run.run_name.str()] =
                    run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    const std::map<std::string, double>& Seconds() const { return m_seconds; }

private:
    std::map<std::string, double> m_seconds;
};

}  // namespace

int RunWithRatios(int argc, char** argv, const std::vector<RatioPair>& pairs) {
    benchmark::Initialize(&argc, argv);
    // Leftover flags end the process with code 1 before any benchmark runs.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("\nRatios (real time per iteration, same run):\n");
    for (const RatioPair& pair : pairs) {
        const auto measured = reporter.Seconds().find(pair.measured);
        const auto baseline = reporter.Seconds().find(pair.baseline);
        if (measured == reporter.Seconds().end() || baseline == reporter.Seconds().end()) {
            continue;  // filtered out of this run
        }
        std::printf("  %-45s / %-40s = %8.2f\n", pair.measured.c_str(), pair.baseline.c_str(),
                    measured->second / baseline->second);
    }
    return 0;
}

}  // namespace zelkar::bench
