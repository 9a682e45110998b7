// Runs the registered benchmarks and then prints, for each pair (measured, baseline), the ratio
// of their real times per iteration, both measured in this same run.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace zelkar::bench {

struct RatioPair {
    std::string measured;  // benchmark names as Google Benchmark reports them
    std::string baseline;
};

// Parses the benchmark flags, runs, prints the ratios; returns the process exit code.
int RunWithRatios(int argc, char** argv, const std::vector<RatioPair>& pairs);

}  // namespace zelkar::bench
