// Two sides of a comparison timed in turns, one right after the other and in alternating order,
// so that both see the same load of a busy machine; a comparison's ratio is the median of the
// ratios of its pairs. And ffmpegthumbnailer, the baseline of the end-to-end figures.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace zelkar::bench {

// The times in seconds of one comparison: the measured side and its baseline, pair by pair.
struct Pairs {
    std::vector<double> measured;
    std::vector<double> baseline;
};

double SecondsOf(const std::function<void()>& work);

// Times `measured` and `baseline` once each, the measured side first or second, and appends the
// pair; whether both sides succeeded.
bool TimeOnePair(Pairs& pairs, bool measuredFirst, const std::function<bool()>& measured,
                 const std::function<bool()>& baseline);

double Median(std::vector<double> values);

// The median over the pairs of baseline / measured, or of measured / baseline.
double MedianRatio(const Pairs& pairs, bool baselineOverMeasured);

// Debian's ffmpegthumbnailer making the same thumbnail as a request (`-s 100 -t 00:00:10`, PNG
// to `output`), run to its end as a user's shell would; whether it succeeded.
bool RunFfmpegthumbnailer(const std::string& video, const std::string& output);

}  // namespace zelkar::bench
