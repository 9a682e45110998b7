// Many jobs in one process over every kind of fixture, failures included: run under valgrind or
// in the sanitizer build, it shows that no job leaks or touches memory it does not own.
// ZELKAR_SOAK_ROUNDS sets the number of rounds (1 by default, so the normal test run stays
// quick).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "capture/CreateThumbnail.h"
#include "tests/capture/CaptureTestSupport.h"

namespace zelkar::test {
namespace {

int Rounds() {
    const char* rounds = std::getenv("ZELKAR_SOAK_ROUNDS");
    return rounds != nullptr ? std::max(1, std::atoi(rounds)) : 1;
}

using CaptureSoakTest = CaptureLogTest;

TEST_F(CaptureSoakTest, EveryJobWritesItsFile) {
    const char* videos[] = {
        "seconds_60.mp4",
        "seconds_10.mp4",
        "seconds_5_9.mp4",
        "portrait_12.mp4",
        "audio_first_12.mkv",
        "two_video_streams.mkv",
        "audio_only.m4a",
        "raw_12.h264",
        "one_frame.mp4",
        "no_decoder.ivf",
        "undecodable.nut",
        "unconvertible.nut",
        "late_start_15.ts",
        "size_change_15.ts",
        "square_1024.mp4",
        "not_there.mp4",
        // The key picture decoded alone, and drained and then decoded again in the loop; other
        // decoders and pixel formats; turned pictures.
        "enc_h264_bframes.mp4",
        "enc_h264_interlaced.mkv",
        "enc_hevc_cra.mp4",
        "enc_av1_hidden.mkv",
        "enc_mjpeg.avi",
        "rotate_90.mp4",
        "mirror_transposed.mp4",
        // Tagged colours, HDR and BT.2020 light mapped, pixels that are not square.
        "bt709_full.mp4",
        "hdr10_pq.mkv",
        "hlg.mkv",
        "bt2020_sdr.mkv",
        "anamorphic_pal_16x9.mpg",
    };
    const int rounds = Rounds();
    int jobs = 0;
    for (int round = 0; round < rounds; ++round) {
        for (const char* video : videos) {
            const std::string output = m_out / "thumb.bmp";
            std::remove(output.c_str());
            CreateThumbnail(FixtureVideo(video).c_str(), output.c_str());
            const auto bmp = BmpFile::Read(output);
            ASSERT_TRUE(bmp.has_value()) << video << " in round " << round;
            ASSERT_EQ(bmp->Width(), kCanvasSize);
            ++jobs;
        }
        // A job whose file cannot be written releases everything all the same.
        CreateThumbnail(FixtureVideo("seconds_1.mp4").c_str(), (m_out / "missing/x.bmp").c_str());
        ++jobs;
        SetUp();  // keep the logs small
    }
    RecordProperty("jobs", jobs);
}

}  // namespace
}  // namespace zelkar::test
