// HDR videos drawn as mpv shows them on an SDR screen. Each thumbnail is held against the picture
// that libplacebo (mpv's renderer) draws from the same frame with its default settings for a
// BT.709 SDR screen: ffmpeg's libplacebo filter on a Vulkan device (Mesa's llvmpipe does it in
// software), made while the test runs. The yardsticks are the PSNR of 4 x 4 block means, as in
// ShownColoursTest, and the chroma distance of those means (BlockMeanPsnr.h), which a dark
// picture in wrong hues cannot pass; both figures are printed, so a run reproduces the table:
//   zelkar_capture_test --gtest_filter='*HdrColoursTest*'
// More videos (real HDR and Dolby Vision files) join the table through ZELKAR_HDR_VIDEOS, paths
// separated by ':'.
//
// The videos are made from one SDR picture (tests/fixtures/make_videos.sh): PQ with its white at
// 203 nits (HDR10 metadata of 1,000 nits) and at 100 nits, saturated BT.2020 colours, PQ on
// BT.709 primaries, HLG with its white at 75 % of the signal, a ramp of PQ light to 4,000 nits;
// 10-bit HEVC, AV1 and VP9. On real phone HLG and HDR10 files the mapping of white to 100 nits
// with highlights clipped gave 14 to 19 dB. One video is a real file: shaka-packager's Dolby
// Vision profile 5 test clip (tests/fixtures/public), whose colours only its metadata tells.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "capture/CreateThumbnail.h"
#include "tests/capture/BlockMeanPsnr.h"
#include "tests/capture/CaptureTestSupport.h"
#include "tests/capture/ExactMeans.h"
#include "tests/support/ChildProcess.h"

namespace zelkar::test {
namespace {

// What a real HDR file given through ZELKAR_HDR_VIDEOS must reach.
constexpr double kRealFileMinPsnr = 29.0;  // dB
constexpr double kRealFileMaxChroma = 3.0;

// ffmpeg's arguments that make the Vulkan device libplacebo renders on.
const std::vector<std::string> kVulkanDevice = {"-init_hw_device", "vulkan=vk:0",
                                                "-filter_hw_device", "vk"};

int RunFfmpeg(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"-hide_banner", "-loglevel", "error", "-nostdin", "-y"});
    ChildProcess ffmpeg(ZELKAR_FFMPEG, arguments);
    ffmpeg.CloseInput();
    ffmpeg.ReadAll();
    return ffmpeg.Wait();
}

// Whether ffmpeg can make a Vulkan device and render on it with libplacebo.
bool VulkanWorks() {
    std::vector<std::string> arguments = kVulkanDevice;
    arguments.insert(
        arguments.end(),
        {"-f", "lavfi", "-i", "color=s=16x16:d=1", "-frames:v", "1", "-vf",
         "format=yuv420p,hwupload,libplacebo,hwdownload,format=yuv420p", "-f", "null", "-"});
    return RunFfmpeg(arguments) == 0;
}

// Where the capture's picture is, in seconds from the start of the file: the key frame at or
// before the tenth second (or half the length of a shorter video), where its seek lands.
double CaptureTime(const std::string& video) {
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, video.c_str(), nullptr, nullptr) != 0) {
        return 0;
    }
    double time = 0;
    const int stream = avformat_find_stream_info(format, nullptr) >= 0
                           ? av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0)
                           : -1;
    if (stream >= 0) {
        const AVStream* pStream = format->streams[stream];
        const std::int64_t seconds = format->duration > 0 ? format->duration / AV_TIME_BASE : 0;
        const std::int64_t target = seconds > 10 ? 10 : seconds / 2;
        const std::int64_t start = pStream->start_time != AV_NOPTS_VALUE ? pStream->start_time : 0;
        AVPacket* packet = av_packet_alloc();
        if (av_seek_frame(format, stream,
                          start + av_rescale_q(target, AVRational{1, 1}, pStream->time_base),
                          AVSEEK_FLAG_BACKWARD) >= 0) {
            while (av_read_frame(format, packet) >= 0) {
                const bool found = packet->stream_index == stream;
                if (found && packet->pts != AV_NOPTS_VALUE) {
                    time = static_cast<double>(packet->pts - start) * av_q2d(pStream->time_base);
                }
                av_packet_unref(packet);
                if (found) {
                    break;
                }
            }
        }
        av_packet_free(&packet);
    }
    avformat_close_input(&format);
    return time;
}

// libplacebo's picture of the frame at `time` seconds, upright, as RGB. Its output is 8-bit
// limited-range BT.709 YUV 4:2:0 (what a player's window gets), turned into RGB by the BT.709
// matrix.
std::optional<RgbPicture> LibplaceboPicture(const std::string& video, double time,
                                            const std::string& png) {
    std::vector<std::string> arguments = kVulkanDevice;
    arguments.insert(
        arguments.end(),
        {"-ss", std::to_string(time), "-i", video, "-frames:v", "1", "-vf",
         "format=yuv420p10le,hwupload,libplacebo=w=iw:h=ih:colorspace=bt709:color_primaries=bt709:"
         "color_trc=bt709:range=tv:format=yuv420p,hwdownload,format=yuv420p,"
         "scale=in_color_matrix=bt709:in_range=tv:out_range=pc,format=rgb24",
         "-update", "1", png});
    if (RunFfmpeg(arguments) != 0) {
        return std::nullopt;
    }
    return ReadPicture(png);
}

// The canvas rectangle a picture of these proportions is drawn in.
CanvasRect RectFor(int width, int height) {
    if (width >= height) {
        const int h = (kCanvasSize * height + width / 2) / width;
        return CanvasRect{0, (kCanvasSize - h) / 2, kCanvasSize, h};
    }
    const int w = (kCanvasSize * width + height / 2) / height;
    return CanvasRect{(kCanvasSize - w) / 2, 0, w, kCanvasSize};
}

struct HdrCase {
    std::string video;  // a fixture's name, or a path
    std::string what;
    double minPsnr;  // dB
    double maxChroma;
};

void PrintTo(const HdrCase& c, std::ostream* os) {
    *os << c.video;
}

std::vector<HdrCase> HdrCases() {
    // The floors sit 1 to 1.5 dB below what the mapping reaches (printed by the test), the chroma
    // distances' ceilings about a tenth above it; the goal is 30 dB, and for Dolby Vision 38 dB
    // and a chroma distance of 1. On the HLG pictures made from colour bars, libplacebo's curve
    // follows the brightest pixel of the picture, the ringing of the bars' edges: without the HLG
    // peak's own margin they measured 29.1 and 28.8 dB.
    std::vector<HdrCase> cases = {
        {"hdr_pq_white203.mkv", "PQ, white at 203 nits, HEVC, HDR10 1,000 nits", 34, 3.0},
        {"hdr_pq_white100.mkv", "PQ, white at 100 nits, HEVC", 40, 1.6},
        {"hdr_pq_saturated.mkv", "PQ, saturated BT.2020 colours, HEVC", 40, 2.0},
        {"hdr_pq_bt709_primaries.mkv", "PQ on BT.709 primaries, HEVC", 29, 5.5},
        {"hdr_pq_av1.mkv", "PQ, white at 203 nits, AV1", 33, 3.7},
        {"hdr_pq_highlights.mkv", "PQ ramp to 4,000 nits, HEVC, HDR10 4,000", 29, 5.3},
        {"hdr_hlg_white75.mkv", "HLG, white at 75 %, HEVC", 30.5, 4.6},
        {"hdr_hlg_vp9.webm", "HLG, white at 75 %, VP9", 30, 5.0},
        {"hlg.mkv", "HLG, white at 100 nits (63 %), HEVC", 35, 2.9},
        {"hdr10_pq.mkv", "PQ, white at 100 nits, HEVC, 1280 x 720", 41, 1.6},
        {"sparks_dovi_5.mp4", "Dolby Vision profile 5 (IPT-PQ-c2), shaka-packager", 38, 1.0},
    };
    if (const char* extra = std::getenv("ZELKAR_HDR_VIDEOS")) {
        std::string paths = extra;
        for (std::size_t start = 0; start <= paths.size();) {
            const std::size_t end = std::min(paths.find(':', start), paths.size());
            if (end > start) {
                cases.push_back({paths.substr(start, end - start), "real file", kRealFileMinPsnr,
                                 kRealFileMaxChroma});
            }
            start = end + 1;
        }
    }
    return cases;
}

class HdrColoursTest : public CaptureLogTest, public testing::WithParamInterface<HdrCase> {
protected:
    static void SetUpTestSuite() {
        CaptureLogTest::SetUpTestSuite();
        s_vulkan = VulkanWorks();
    }
    static bool s_vulkan;
};

bool HdrColoursTest::s_vulkan = false;

TEST_P(HdrColoursTest, LooksAsLibplaceboShowsIt) {
    if (!s_vulkan) {
        GTEST_SKIP() << "ffmpeg cannot create a Vulkan device for libplacebo (install Mesa's "
                        "mesa-vulkan-drivers); no reference picture";
    }
    const HdrCase& c = GetParam();
    const std::string video =
        c.video.find('/') == std::string::npos ? FixtureVideo(c.video) : c.video;
    const std::string output = m_out / "thumb.bmp";
    CreateThumbnail(video.c_str(), output.c_str());
    const auto bmp = BmpFile::Read(output);
    ASSERT_TRUE(bmp.has_value());
    const auto reference = LibplaceboPicture(video, CaptureTime(video), m_out / "libplacebo.png");
    ASSERT_TRUE(reference.has_value()) << "libplacebo drew no picture of " << video;

    const CanvasRect rect = RectFor(reference->width, reference->height);
    const std::vector<std::uint8_t> means =
        ExactMeans(reference->rgb, reference->width, reference->height, rect.width, rect.height);
    const double psnr = BlockMeanPsnr(*bmp, rect, means);
    const double chroma = BlockChromaDistance(*bmp, rect, means);
    std::printf("%-40s %-50s %5.1f dB %5.2f\n", c.video.substr(c.video.rfind('/') + 1).c_str(),
                c.what.c_str(), psnr, chroma);
    RecordProperty("psnr_db", std::to_string(psnr));
    RecordProperty("chroma_distance", std::to_string(chroma));
    EXPECT_GE(psnr, c.minPsnr);
    EXPECT_LE(chroma, c.maxChroma);
}

INSTANTIATE_TEST_SUITE_P(Videos, HdrColoursTest, testing::ValuesIn(HdrCases()),
                         [](const testing::TestParamInfo<HdrCase>& info) {
                             return CaseNameOf(
                                        info.param.video.substr(info.param.video.rfind('/') + 1)) +
                                    "_" + std::to_string(info.index);
                         });

}  // namespace
}  // namespace zelkar::test
