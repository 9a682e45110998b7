// Shared by the capture tests: the fixture videos, the colours that tell which second of a video
// was drawn, logs set up in the test's data folder, and a limit on FFmpeg's allocations.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "capture/colour/FFmpegOwners.h"
#include "tests/support/BmpFile.h"
#include "tests/support/LogRecords.h"
#include "tests/support/TempDir.h"

namespace zelkar::test {

// The path of a video made by tests/fixtures/make_videos.sh.
std::string FixtureVideo(const std::string& name);

// A video's file name as the name of a test case: letters and digits kept, the rest "_".
std::string CaseNameOf(const std::string& video);

// The colour of every picture of second `second` in the second-coloured fixture videos.
Rgb SecondColour(int second);

// Whether two colours differ by at most `tolerance` in each channel: enough for the YUV round
// trip of a solid picture, far below the 85 between the colours of two seconds.
bool IsNear(const Rgb& a, const Rgb& b, int tolerance = 12);

// A rectangle of the canvas: left, top, width, height.
struct CanvasRect {
    int left;
    int top;
    int width;
    int height;
    bool Contains(int x, int y) const {
        return x >= left && x < left + width && y >= top && y < top + height;
    }
};

constexpr int kCanvasSize = 100;
constexpr CanvasRect kLandscape16x9{0, 22, 100, 56};
constexpr CanvasRect kPortrait9x16{22, 0, 56, 100};
constexpr CanvasRect kWholeCanvas{0, 0, 100, 100};

// Checks that the canvas holds `colour` inside `rect` and pure black everywhere else.
void ExpectPictureIn(const BmpFile& bmp, const CanvasRect& rect, const Rgb& colour);

// Checks that every pixel of the canvas is black: the canvas as created, nothing drawn.
void ExpectBlackCanvas(const BmpFile& bmp);

// A picture of `format` and size in memory of its own, its samples not yet set, as a decoder would
// give it; null when FFmpeg cannot make one.
capture::UniqueFrame BlankPicture(AVPixelFormat format, int width, int height);

// A picture as packed RGB24 rows (red, green, blue), top to bottom, without padding.
struct RgbPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
};

// The first picture of an image or video file, decoded by FFmpeg and converted to RGB24 as the
// capture converts; nullopt when it cannot be read.
std::optional<RgbPicture> ReadPicture(const std::string& path);

// A record as the capture writes it.
LogRecord Record(const char* function, int line, const std::string& message);

constexpr const char* kSaveZelkar = "CParvelaPlayKelPreview::SaveZelkar";
constexpr const char* kVideoPreviewMain = "CParvelaPlayKelPreview::VideoPreviewMain";

// The information records of a capture that drew its picture (drawn = 1) or decoded a picture it
// could not draw (drawn = 0).
std::vector<LogRecord> PictureInfoRecords(int drawn);

// Tests that read the logs: the log is set up once per program in the test data folder, as
// start-up would, and each test starts with both logs removed. FFmpeg's own messages on standard
// error are silenced.
class CaptureLogTest : public testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override;

    static std::vector<LogRecord> InfoRecords();
    static std::vector<LogRecord> ErrorRecords();
    static std::string ErrorLogPath();

    TempDir m_out;
};

// Limits every single FFmpeg allocation to `maxBytes` while the owner lives.
class FfmpegAllocationLimit {
public:
    explicit FfmpegAllocationLimit(std::size_t maxBytes);
    ~FfmpegAllocationLimit();
    FfmpegAllocationLimit(const FfmpegAllocationLimit&) = delete;
    FfmpegAllocationLimit& operator=(const FfmpegAllocationLimit&) = delete;
};

}  // namespace zelkar::test
