// The first picture after the seek, taken the capture's way and by the plain decode loop that
// sends every packet until the decoder delivers a picture, for tests and benchmarks to compare.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "capture/decode/FirstPicture.h"

namespace zelkar::test {

// A decoded picture: its size, format and every plane's pixels.
struct DecodedPicture {
    int width = 0;
    int height = 0;
    int format = -1;
    std::vector<std::uint8_t> pixels;
    bool operator==(const DecodedPicture&) const = default;
};

struct FirstPictureOutcome {
    std::optional<DecodedPicture> picture;
    std::vector<int> failures;  // FFmpeg's codes of the packets that failed to decode
    FirstPictureWay way = FirstPictureWay::None;
};

// The video opened, its stream chosen, its decoder opened and the input seeked as the capture
// does; then the first picture read by the plain decode loop, or the capture's way.
FirstPictureOutcome FirstPictureByDecodeLoop(const std::string& path);
FirstPictureOutcome FirstPictureOfCapture(const std::string& path);

// Checks that two outcomes hold the same picture (size, format and every pixel) and the same
// failed packets; each difference is a test failure.
void ExpectSamePicture(const FirstPictureOutcome& outcome, const FirstPictureOutcome& expected);

// How the capture got a picture, in words.
const char* WayName(FirstPictureWay way);

}  // namespace zelkar::test
