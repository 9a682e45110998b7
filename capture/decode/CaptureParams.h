// The parameters of one capture: owned by the thumbnail job, passed by reference through the
// capture.
#pragma once

#include <cstdint>

struct CaptureParams {
    std::int32_t iStreamIndex;  // index of the video stream being decoded; -1 until one is chosen
    std::int32_t iPositionSec;  // wanted position, in whole seconds
    std::int32_t iDurationSec;  // the container's duration in whole seconds, set by SaveZelkar
};

// The second a thumbnail shows when the video is longer than that.
constexpr std::int32_t kWantedPositionSec = 10;
