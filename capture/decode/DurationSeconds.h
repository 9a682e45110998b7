// The container's duration in whole seconds, as the capture parameters carry it.
#pragma once

#include <cstdint>
#include <limits>

// Divides a duration in microseconds by 1,000,000 in double precision and truncates toward zero.
// A quotient outside the 32-bit range gives -2147483648, the value a 32-bit conversion of an
// out-of-range double yields; an unknown duration (the most negative 64-bit value) is such a case.
constexpr std::int32_t DurationToWholeSeconds(std::int64_t llDurationMicroseconds) {
    constexpr double kLowest = std::numeric_limits<std::int32_t>::min();
    constexpr double kHighest = std::numeric_limits<std::int32_t>::max();
    const double dSeconds = static_cast<double>(llDurationMicroseconds) / 1000000.0;
    // Truncation keeps every quotient in (lowest - 1, highest + 1); the comparisons are written
    // so that the quotients just outside whole-number range still truncate into it.
    if (!(dSeconds > kLowest - 1.0 && dSeconds < kHighest + 1.0)) {
        return std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int32_t>(dSeconds);
}
