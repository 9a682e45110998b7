// SaveZelkar on its own: its result, the duration it sets in whole seconds and the stream it
// chooses.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>

#include "capture/decode/DurationSeconds.h"
#include "capture/decode/ParvelaPlayKelPreview.h"
#include "tests/capture/CaptureTestSupport.h"
#include "tests/support/CanvasPixels.h"

namespace zelkar::test {
namespace {

// A value SaveZelkar never computes, to show that it left the duration alone.
constexpr std::int32_t kUntouched = 777;

struct SaveCase {
    const char* video;
    int result;
    std::int32_t durationSec;
    std::int32_t streamIndex;  // as VideoPreviewMain leaves it; -1 when it did not run
};

class SaveZelkarTest : public CaptureLogTest, public testing::WithParamInterface<SaveCase> {};

TEST_P(SaveZelkarTest, ResultDurationAndStream) {
    const SaveCase& save = GetParam();
    TestCanvas canvas;
    CaptureParams params{-1, 10, kUntouched};
    CParvelaPlayKelPreview preview;

    EXPECT_EQ(preview.SaveZelkar(FixtureVideo(save.video).c_str(), params, canvas.Dc()),
              save.result);
    EXPECT_EQ(params.iDurationSec, save.durationSec);
    EXPECT_EQ(params.iStreamIndex, save.streamIndex);
    EXPECT_EQ(params.iPositionSec, 10);
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, SaveZelkarTest,
    testing::Values(SaveCase{"seconds_5_9.mp4", 1, 5, 0}, SaveCase{"seconds_10.mp4", 1, 10, 0},
                    SaveCase{"seconds_1.mp4", 1, 1, 0}, SaveCase{"one_frame.mp4", 1, 0, 0},
                    SaveCase{"raw_12.h264", 1, INT32_MIN, 0},
                    SaveCase{"two_video_streams.mkv", 1, 3, 1},
                    SaveCase{"audio_first_12.mkv", 1, 12, 1}, SaveCase{"undecodable.nut", 1, 1, 0},
                    // A cover is a video stream too, chosen only when the file holds no other.
                    SaveCase{"cover_last_20.mp4", 1, 20, 0},
                    SaveCase{"cover_first_20.mp4", 1, 20, 1}, SaveCase{"cover_20.mkv", 1, 20, 0},
                    SaveCase{"cover.m4a", 1, 3, 1}, SaveCase{"cover.mp3", 1, 3, 1},
                    // No video stream: the duration is never set.
                    SaveCase{"audio_only.m4a", 1, kUntouched, -1},
                    // The stream is found (and the duration set) before the decoder is missed.
                    SaveCase{"no_decoder.ivf", 0, 1, -1},
                    SaveCase{"not_there.mp4", 0, kUntouched, -1}));

TEST(DurationToWholeSecondsTest, TruncatesTowardZeroAndGivesLowestOutsideRange) {
    struct DurationCase {
        std::int64_t microseconds;
        std::int32_t seconds;
    };
    constexpr DurationCase cases[] = {
        {5900000, 5},
        {10000000, 10},
        {999999, 0},
        {0, 0},
        {-5900000, -5},
        {2147483647999999, INT32_MAX},
        {2147483648000000, INT32_MIN},
        {-2147483648999999, INT32_MIN},
        {-2147483649000000, INT32_MIN},
        {INT64_MIN, INT32_MIN},  // what FFmpeg gives for an unknown duration
        {INT64_MAX, INT32_MIN},
    };
    for (const DurationCase& c : cases) {
        EXPECT_EQ(DurationToWholeSeconds(c.microseconds), c.seconds) << c.microseconds;
    }
}

}  // namespace
}  // namespace zelkar::test
