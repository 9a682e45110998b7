// Where the thumbnail job's time goes beyond the key-picture floor (bench/support/
// KeyPictureFloor.h), measured in the same run: the job, the floor, and each stage the job adds
// to the floor on its own: conversion to RGB with the composition into the canvas (done together,
// band by band), canvas creation with snapshot and BMP write, the log records.
//   Videos (tests/fixtures/make_videos.sh bench): 0 = 1920 x 1080 H.264 of 60 s,
//   1 = 3840 x 2160 HEVC of 20 s, 2 = 1920 x 1080 H.264 with B pictures of 30 s,
//   3 = 1920 x 1080 VP9 of 30 s, 4 = 3840 x 2160 HDR10 (10-bit HEVC, PQ, BT.2020) of 20 s, whose
//   light is mapped to SDR, 5 = 640 x 360 Dolby Vision profile 5 of 6 s (shaka-packager's clip),
//   read through its metadata. Its conversion is also timed with the metadata taken off and the
//   picture tagged HDR10: what the Dolby Vision reading costs over the HDR10 mapping.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <iterator>
#include <string>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/mastering_display_metadata.h>
}

#include "bench/support/KeyPictureFloor.h"
#include "bench/support/RatioReporter.h"
#include "bitmap/UIComKelDibFile.h"
#include "capture/decode/CaptureWorkspace.h"
#include "capture/CreateThumbnail.h"
#include "capture/compose/DrawPreviewFrame.h"
#include "capture/colour/RgbConversion.h"
#include "log/LogSetup.h"
#include "log/WriteLog.h"
#include "tests/support/CanvasPixels.h"
#include "tests/support/TempDir.h"

namespace {

using zelkar::test::TempDir;
using zelkar::test::TestCanvas;

const char* const kVideos[] = {"bench_1080p_h264_60s.mp4",         "bench_2160p_hevc_20s.mp4",
                               "bench_1080p_h264_bframes_30s.mp4", "bench_1080p_vp9_30s.webm",
                               "bench_2160p_hevc_hdr10_20s.mkv",   "sparks_dovi_5.mp4"};
constexpr int kVideoCount = static_cast<int>(std::size(kVideos));
constexpr int kHdr10 = 4;
constexpr int kDolbyVision = 5;

std::string VideoPath(benchmark::State& state) {
    return std::string(ZELKAR_BENCH_VIDEOS) + "/" + kVideos[state.range(0)];
}

TempDir& Scratch() {
    static TempDir dir;
    return dir;
}

// A new file name for each thumbnail, as a thumbnail cache makes them: writing over the same file
// again and again would time ext4's flush of files truncated and written anew.
std::string NewOutput(const char* kind) {
    static int count = 0;
    return Scratch() / (std::string(kind) + std::to_string(++count) + ".bmp");
}

void BM_Floor(benchmark::State& state) {
    zelkar::bench::TimeKeyPictureFloor(state, VideoPath(state));
}
BENCHMARK(BM_Floor)->DenseRange(0, kVideoCount - 1)->Unit(benchmark::kMillisecond);

void BM_Job(benchmark::State& state) {
    const std::string path = VideoPath(state);
    for (auto _ : state) {
        CreateThumbnail(path.c_str(), NewOutput("thumb").c_str());
    }
}
BENCHMARK(BM_Job)->DenseRange(0, kVideoCount - 1)->Unit(benchmark::kMillisecond);

// Conversion and composition of `picture`, as the job does them: the converter kept from the
// picture before, the picture converted band by band as the composition reads it.
void TimeConvertAndCompose(benchmark::State& state, const AVFrame* picture) {
    RgbConversion& conversion = CaptureWorkspace::OfThisProcess().Conversion();
    TestCanvas canvas;
    for (auto _ : state) {
        if (!conversion.Start(picture) ||
            !DrawPreviewFrame(conversion, picture->width, picture->height, DisplayOrientation(),
                              canvas.Dc())) {
            state.SkipWithError("no picture converted");
            break;
        }
        conversion.Finish();
    }
}

void BM_StageConvertAndCompose(benchmark::State& state) {
    AVFrame* picture = av_frame_alloc();
    if (zelkar::bench::DecodeKeyPictureAlone(VideoPath(state), picture)) {
        TimeConvertAndCompose(state, picture);
    } else {
        state.SkipWithError("no picture decoded");
    }
    av_frame_free(&picture);
}
BENCHMARK(BM_StageConvertAndCompose)->DenseRange(0, kVideoCount - 1)->Unit(benchmark::kMillisecond);

// The same picture without its Dolby Vision metadata, tagged as HDR10 (PQ on BT.2020, the
// source's peak of 4,000 nits): the HDR10 mapping of a picture of that size.
void BM_StageConvertAndComposeAsHdr10(benchmark::State& state) {
    AVFrame* picture = av_frame_alloc();
    if (zelkar::bench::DecodeKeyPictureAlone(VideoPath(state), picture)) {
        av_frame_remove_side_data(picture, AV_FRAME_DATA_DOVI_METADATA);
        picture->color_primaries = AVCOL_PRI_BT2020;
        picture->color_trc = AVCOL_TRC_SMPTE2084;
        picture->colorspace = AVCOL_SPC_BT2020_NCL;
        if (AVFrameSideData* level = av_frame_new_side_data(
                picture, AV_FRAME_DATA_CONTENT_LIGHT_LEVEL, sizeof(AVContentLightMetadata))) {
            *reinterpret_cast<AVContentLightMetadata*>(level->data) =
                AVContentLightMetadata{4000, 0};
        }
        TimeConvertAndCompose(state, picture);
    } else {
        state.SkipWithError("no picture decoded");
    }
    av_frame_free(&picture);
}
BENCHMARK(BM_StageConvertAndComposeAsHdr10)->Arg(kDolbyVision)->Unit(benchmark::kMillisecond);

// The canvas's own work: creation and release, snapshot, BMP write.
void BM_StageCanvasSnapshotWrite(benchmark::State& state) {
    for (auto _ : state) {
        TestCanvas canvas;
        canvas.Deselect();
        CUIComKelDibFile snapshot(canvas.Bitmap());
        snapshot.SaveFile(NewOutput("canvas").c_str());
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
    // The floor runs with the allocator as the capture sets it, as the job does.
    CaptureWorkspace::OfThisProcess();
    std::vector<zelkar::bench::RatioPair> pairs;
    for (int video = 0; video < kVideoCount; ++video) {
        // Appended rather than "/" + to_string(): GCC 12 at -O2 warns falsely (-Wrestrict) on
        // inserting a literal in front of a temporary string.
        std::string arg = "/";
        arg += std::to_string(video);
        for (const char* measured : {"BM_Job", "BM_StageConvertAndCompose"}) {
            pairs.push_back({measured + arg, "BM_Floor" + arg});
        }
        pairs.push_back({"BM_StageCanvasSnapshotWrite", "BM_Floor" + arg});
        pairs.push_back({"BM_StageLogRecords", "BM_Floor" + arg});
    }
    // The HDR picture's conversion with its light mapped, against the SDR 4K picture's.
    std::string hdr10 = "/";
    hdr10 += std::to_string(kHdr10);
    pairs.push_back({"BM_StageConvertAndCompose" + hdr10, "BM_StageConvertAndCompose/1"});
    // The Dolby Vision picture read through its metadata, against the same picture as HDR10.
    std::string dolbyVision = "/";
    dolbyVision += std::to_string(kDolbyVision);
    pairs.push_back({"BM_StageConvertAndCompose" + dolbyVision,
                     "BM_StageConvertAndComposeAsHdr10" + dolbyVision});
    return zelkar::bench::RunWithRatios(argc, argv, pairs);
}
