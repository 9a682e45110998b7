#include "tests/capture/CaptureTestSupport.h"

#include <climits>
#include <cstdlib>
#include <filesystem>

extern "C" {
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

#include "log/LogSetup.h"

namespace zelkar::test {

namespace {

std::string g_logFolder;

}  // namespace

std::string FixtureVideo(const std::string& name) {
    return std::string(ZELKAR_FIXTURE_VIDEOS) + "/" + name;
}

Rgb SecondColour(int second) {
    const int n = second + 1;  // colour 0, black, is never used
    return Rgb{85 * (n / 16), 85 * (n / 4 % 4), 85 * (n % 4)};
}

bool IsNear(const Rgb& a, const Rgb& b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

void ExpectPictureIn(const BmpFile& bmp, const CanvasRect& rect, const Rgb& colour) {
    int wrongInside = 0;
    int wrongOutside = 0;
    for (int y = 0; y < kCanvasSize; ++y) {
        for (int x = 0; x < kCanvasSize; ++x) {
            const Rgb pixel = bmp.At(x, y);
            if (rect.Contains(x, y)) {
                wrongInside += IsNear(pixel, colour) ? 0 : 1;
            } else {
                wrongOutside += pixel == Rgb{0, 0, 0} ? 0 : 1;
            }
        }
    }
    const Rgb centre = bmp.At(rect.left + rect.width / 2, rect.top + rect.height / 2);
    EXPECT_EQ(wrongInside, 0) << "picture pixels not of colour " << colour.r << "," << colour.g
                              << "," << colour.b << "; centre is " << centre.r << "," << centre.g
                              << "," << centre.b;
    EXPECT_EQ(wrongOutside, 0) << "band pixels that are not black";
}

void ExpectBlackCanvas(const BmpFile& bmp) {
    int notBlack = 0;
    for (int y = 0; y < kCanvasSize; ++y) {
        for (int x = 0; x < kCanvasSize; ++x) {
            notBlack += bmp.At(x, y) == Rgb{0, 0, 0} ? 0 : 1;
        }
    }
    EXPECT_EQ(notBlack, 0);
}

LogRecord Record(const char* function, int line, const std::string& message) {
    return LogRecord{function, line, message, true};
}

std::vector<LogRecord> PictureInfoRecords(int drawn) {
    return {Record(kSaveZelkar, 138, "VideoThreadMain start"),
            Record(kVideoPreviewMain, 205, "Video Loop Start"),
            Record(kVideoPreviewMain, 300, "Video Loop End " + std::to_string(drawn)),
            Record(kSaveZelkar, 145, "MainEntry Close")};
}

void CaptureLogTest::SetUpTestSuite() {
    av_log_set_level(AV_LOG_QUIET);
    if (g_logFolder.empty()) {
        const CString folder = GetLogFolder();
        g_logFolder = static_cast<LPCSTR>(folder);
        InitLog("aplimg.log", "errimg.log", folder, "Parvela Img Log");
    }
}

void CaptureLogTest::SetUp() {
    std::filesystem::remove(g_logFolder + "/aplimg.log");
    std::filesystem::remove(g_logFolder + "/errimg.log");
}

std::vector<LogRecord> CaptureLogTest::InfoRecords() {
    return ReadLogRecords(g_logFolder + "/aplimg.log");
}

std::vector<LogRecord> CaptureLogTest::ErrorRecords() {
    return ReadLogRecords(g_logFolder + "/errimg.log");
}

FfmpegAllocationLimit::FfmpegAllocationLimit(std::size_t maxBytes) {
    av_max_alloc(maxBytes);
}

// INT_MAX is FFmpeg's own limit when none is set.
FfmpegAllocationLimit::~FfmpegAllocationLimit() {
    av_max_alloc(INT_MAX);
}

}  // namespace zelkar::test
