// The whole thumbnail job against a floor measured in the same run: what any thumbnailer must do
// to get the picture (open the file, read its stream information, open the decoder, seek to the
// tenth second, decode the first picture there), and nothing else. The stages that the job adds
// to the floor are timed on their own, so the ratios show where the rest of the time goes:
// conversion to RGB, composition into the canvas, snapshot and BMP write, log records.
//   Videos (tests/fixtures/make_videos.sh bench): 0 = 1920 x 1080 H.264 of 60 s,
//   1 = 3840 x 2160 HEVC of 20 s.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libavutil/mathematics.h>
#include <libswscale/swscale.h>
}

#include "bench/support/RatioReporter.h"
#include "bitmap/UIComKelDibFile.h"
#include "capture/CreateThumbnail.h"
#include "capture/DecodeStep.h"
#include "capture/DrawPreviewFrame.h"
#include "capture/PreviewPictures.h"
#include "log/LogSetup.h"
#include "log/WriteLog.h"
#include "tests/support/CanvasPixels.h"
#include "tests/support/TempDir.h"

namespace {

using zelkar::test::TempDir;
using zelkar::test::TestCanvas;

const char* const kVideos[] = {"bench_1080p_h264_60s.mp4", "bench_2160p_hevc_20s.mp4"};
constexpr int kWantedSecond = 10;

std::string VideoPath(benchmark::State& state) {
    return std::string(ZELKAR_BENCH_VIDEOS) + "/" + kVideos[state.range(0)];
}

TempDir& Scratch() {
    static TempDir dir;
    return dir;
}

// The floor's work, leaving the first picture after the seek in `picture`. False on failure.
bool DecodeFirstPicture(const std::string& path, AVFrame* picture) {
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) != 0) {
        return false;
    }
    bool ok = false;
    const int stream = avformat_find_stream_info(format, nullptr) >= 0
                           ? av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0)
                           : -1;
    AVCodecContext* decoder = nullptr;
    AVPacket* packet = av_packet_alloc();
    if (stream >= 0) {
        const AVStream* st = format->streams[stream];
        const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
        decoder = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(decoder, st->codecpar);
        if (avcodec_open2(decoder, codec, nullptr) >= 0) {
            const std::int64_t start = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
            av_seek_frame(format, stream,
                          start + av_rescale_q(kWantedSecond * 1000000LL, AVRational{1, 1000000},
                                               st->time_base),
                          AVSEEK_FLAG_BACKWARD);
            avcodec_flush_buffers(decoder);
            while (!ok && av_read_frame(format, packet) >= 0) {
                ok = packet->stream_index == stream &&
                     DecodePacket(decoder, packet, picture) == kDecodedPicture;
                av_packet_unref(packet);
            }
            ok = ok || DrainDecoder(decoder, picture);
        }
    }
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    avformat_close_input(&format);
    return ok;
}

void BM_Floor(benchmark::State& state) {
    const std::string path = VideoPath(state);
    AVFrame* picture = av_frame_alloc();
    for (auto _ : state) {
        if (!DecodeFirstPicture(path, picture)) {
            state.SkipWithError("no picture decoded");
            break;
        }
        av_frame_unref(picture);
    }
    av_frame_free(&picture);
}
BENCHMARK(BM_Floor)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_Job(benchmark::State& state) {
    const std::string path = VideoPath(state);
    const std::string output = Scratch() / "thumb.bmp";
    for (auto _ : state) {
        CreateThumbnail(path.c_str(), output.c_str());
    }
}
BENCHMARK(BM_Job)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The decoded picture of a video and its RGB copy, made once outside the timed loops.
struct Pictures {
    explicit Pictures(const std::string& path) {
        pictures.AllocateDecodedPicture();
        pictures.AllocateRgbPicture();
        ok = DecodeFirstPicture(path, pictures.m_pFrame) &&
             pictures.FitRgbBuffer(pictures.m_pFrame->width, pictures.m_pFrame->height);
    }
    PreviewPictures pictures;
    bool ok = false;
};

// Conversion, as the job does it: a fresh RGB buffer and context per picture.
void BM_StageConvert(benchmark::State& state) {
    Pictures p(VideoPath(state));
    const AVFrame* frame = p.pictures.m_pFrame;
    for (auto _ : state) {
        PreviewPictures rgb;
        if (!rgb.AllocateRgbPicture() || !rgb.FitRgbBuffer(frame->width, frame->height)) {
            state.SkipWithError("no RGB buffer");
            break;
        }
        rgb.m_pSwsCtx = sws_getContext(
            frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), frame->width,
            frame->height, AV_PIX_FMT_RGB24, SWS_BICUBIC, nullptr, nullptr, nullptr);
        sws_scale(rgb.m_pSwsCtx, frame->data, frame->linesize, 0, frame->height,
                  rgb.m_pFrameRGB->data, rgb.m_pFrameRGB->linesize);
    }
    if (!p.ok) {
        state.SkipWithError("no picture decoded");
    }
}
BENCHMARK(BM_StageConvert)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_StageCompose(benchmark::State& state) {
    Pictures p(VideoPath(state));
    TestCanvas canvas;
    const AVFrame* frame = p.pictures.m_pFrame;
    for (auto _ : state) {
        DrawPreviewFrame(p.pictures.m_pFrameRGB, frame->width, frame->height, canvas.Dc());
    }
    if (!p.ok) {
        state.SkipWithError("no picture decoded");
    }
}
BENCHMARK(BM_StageCompose)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The canvas's own work: creation and release, snapshot, BMP write.
void BM_StageCanvasSnapshotWrite(benchmark::State& state) {
    const std::string output = Scratch() / "canvas.bmp";
    for (auto _ : state) {
        TestCanvas canvas;
        canvas.Deselect();
        CUIComKelDibFile snapshot(canvas.Bitmap());
        snapshot.SaveFile(output.c_str());
    }
}
BENCHMARK(BM_StageCanvasSnapshotWrite)->Unit(benchmark::kMillisecond);

// The four information records of a job.
void BM_StageLogRecords(benchmark::State& state) {
    for (auto _ : state) {
        for (int i = 0; i < 4; ++i) {
            WriteLog("CParvelaPlayKelPreview::SaveZelkar", 138, 0, "VideoThreadMain start");
        }
    }
}
BENCHMARK(BM_StageLogRecords)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    av_log_set_level(AV_LOG_QUIET);
    // The job's logs go to a data folder of this run, never the user's.
    setenv("XDG_DATA_HOME", Scratch().Path().c_str(), 1);
    setenv("XDG_RUNTIME_DIR", Scratch().Path().c_str(), 1);
    InitLog("aplimg.log", "errimg.log", GetLogFolder(), "Parvela Img Log");
    return zelkar::bench::RunWithRatios(argc, argv,
                                        {{"BM_Job/0", "BM_Floor/0"},
                                         {"BM_Job/1", "BM_Floor/1"},
                                         {"BM_StageConvert/0", "BM_Floor/0"},
                                         {"BM_StageConvert/1", "BM_Floor/1"},
                                         {"BM_StageCompose/0", "BM_Floor/0"},
                                         {"BM_StageCompose/1", "BM_Floor/1"},
                                         {"BM_StageCanvasSnapshotWrite", "BM_Floor/0"},
                                         {"BM_StageCanvasSnapshotWrite", "BM_Floor/1"},
                                         {"BM_StageLogRecords", "BM_Floor/0"},
                                         {"BM_StageLogRecords", "BM_Floor/1"}});
}
