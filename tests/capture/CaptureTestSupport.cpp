/*
 * Implements the shared helpers of the capture tests: FFmpeg pictures with unset samples, fixture
 * paths and case names, the colour of each second, whole-canvas checks, decoding a file's first
 * picture into RGB24, and the log records a capture is expected to write. SetUpTestSuite reads the
 * log folder into g_logFolder once per program and starts the log there. SetUp, InfoRecords,
 * ErrorRecords and ErrorLogPath all build their paths from that folder, so they rely on
 * SetUpTestSuite having run first. FfmpegAllocationLimit sets FFmpeg's cap on single allocations
 * for as long as it lives.
 */
#include "tests/capture/CaptureTestSupport.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <filesystem>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}

#include "log/LogSetup.h"

namespace zelkar::test {

namespace {

// Stays empty until SetUpTestSuite fills it; the empty check there keeps InitLog from running a
// second time for a later suite.
std::string g_logFolder;

}  // namespace

capture::UniqueFrame BlankPicture(AVPixelFormat format, int width, int height) {
    capture::UniqueFrame picture = capture::NewFrame();
    if (picture == nullptr) {
        return nullptr;
    }
    picture->format = format;
    picture->width = width;
    picture->height = height;
    // Alignment 0 lets FFmpeg choose the alignment itself; the buffer's samples are left unset.
    if (av_frame_get_buffer(picture.get(), 0) < 0) {
        return nullptr;
    }
    return picture;
}

std::string FixtureVideo(const std::string& name) {
    return std::string(ZELKAR_FIXTURE_VIDEOS) + "/" + name;
}

std::string CaseNameOf(const std::string& video) {
    std::string name = video;
    for (char& c : name) {
        // The cast keeps isalnum away from negative char values. For example, "seconds_5_9.mp4"
        // becomes "seconds_5_9_mp4".
        c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    return name;
}

Rgb SecondColour(int second) {
    // n is taken as three base-4 digits, each scaled by 85, so every channel is 0, 85, 170 or 255.
    // Second 0 gives n = 1, which is {0, 0, 85}; second 20 gives n = 21, which is {85, 85, 85}.
    // Seconds 0 to 62 each get a colour of their own.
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
    // Every pixel is checked and the wrong ones are counted, so one failure reports all the faults
    // at once.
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
    // The centre pixel is read only so the failure message can show it.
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

std::optional<RgbPicture> ReadPicture(const std::string& path) {
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) != 0) {
        return std::nullopt;
    }
    std::optional<RgbPicture> picture;
    AVCodecContext* decoder = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    // The stream index is -1 when the stream info cannot be read or the file has no video stream;
    // the decoder is then never made.
    const int stream = avformat_find_stream_info(format, nullptr) >= 0
                           ? av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0)
                           : -1;
    if (stream >= 0) {
        const AVCodecParameters* parameters = format->streams[stream]->codecpar;
        const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
        decoder = avcodec_alloc_context3(codec);
        // Only the first packet is read and sent. The && chain stops at the first step that fails.
        bool got = avcodec_parameters_to_context(decoder, parameters) >= 0 &&
                   avcodec_open2(decoder, codec, nullptr) >= 0 &&
                   av_read_frame(format, packet) >= 0 && avcodec_send_packet(decoder, packet) >= 0;
        // Sending null drains the decoder, so a decoder that holds frames back still gives out the
        // first picture.
        got = got && avcodec_send_packet(decoder, nullptr) >= 0 &&
              avcodec_receive_frame(decoder, frame) >= 0;
        if (got) {
            picture = RgbPicture{frame->width, frame->height, {}};
            picture->rgb.resize(static_cast<std::size_t>(frame->width) * frame->height * 3);
            SwsContext* context = sws_getContext(frame->width, frame->height,
                                                 static_cast<AVPixelFormat>(frame->format),
                                                 frame->width, frame->height, AV_PIX_FMT_RGB24,
                                                 SWS_BICUBIC, nullptr, nullptr, nullptr);
            std::uint8_t* planes[4] = {picture->rgb.data(), nullptr, nullptr, nullptr};
            // The row stride is width * 3 with no padding, which is the layout RgbPicture
            // promises.
            int lineSizes[4] = {frame->width * 3, 0, 0, 0};
            sws_scale(context, frame->data, frame->linesize, 0, frame->height, planes, lineSizes);
            sws_freeContext(context);
        }
    }
    // Cleanup runs on every path, including when no stream was found and decoder is still null.
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    avformat_close_input(&format);
    return picture;
}

LogRecord Record(const char* function, int line, const std::string& message) {
    return LogRecord{function, line, message, true};
}

std::vector<LogRecord> PictureInfoRecords(int drawn) {
    // The four records, in the order a capture that decoded a picture writes them; only the count
    // in the loop-end record changes.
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
    // Each test then reads only the records it made itself.
    std::filesystem::remove(g_logFolder + "/aplimg.log");
    std::filesystem::remove(g_logFolder + "/errimg.log");
}

std::vector<LogRecord> CaptureLogTest::InfoRecords() {
    return ReadLogRecords(g_logFolder + "/aplimg.log");
}

std::vector<LogRecord> CaptureLogTest::ErrorRecords() {
    return ReadLogRecords(ErrorLogPath());
}

std::string CaptureLogTest::ErrorLogPath() {
    return g_logFolder + "/errimg.log";
}

FfmpegAllocationLimit::FfmpegAllocationLimit(std::size_t maxBytes) {
    // The cap covers the whole process, not just this object, and lasts until the destructor sets
    // it back.
    av_max_alloc(maxBytes);
}

// INT_MAX is FFmpeg's own limit when none is set.
FfmpegAllocationLimit::~FfmpegAllocationLimit() {
    av_max_alloc(INT_MAX);
}

}  // namespace zelkar::test
