// The first picture after the seek, read the capture's way (the key picture alone wherever that
// gives the same picture), against the plain decode loop that sends every packet until the
// decoder delivers a picture: the same decoded pixels, byte for byte, on every fixture and on a
// table of encodings. The table also says which way each encoding takes, so that the shortcut is
// seen to be used where it is meant to be and left alone where it would not be safe.
#include <gtest/gtest.h>

#include <string>

#include "tests/capture/CaptureTestSupport.h"
#include "tests/capture/FirstPictureCheck.h"

namespace zelkar::test {
namespace {

struct SameCase {
    const char* video;
    FirstPictureWay way;  // how the capture gets the picture
    const char* why;
};

void PrintTo(const SameCase& c, std::ostream* os) {
    *os << c.video;
}

class FirstPictureTest : public CaptureLogTest, public testing::WithParamInterface<SameCase> {};

TEST_P(FirstPictureTest, IsThePictureOfTheDecodeLoop) {
    const SameCase& c = GetParam();
    SCOPED_TRACE(c.why);
    const std::string path = FixtureVideo(c.video);
    const FirstPictureOutcome expected = FirstPictureByDecodeLoop(path);
    const FirstPictureOutcome outcome = FirstPictureOfCapture(path);
    ExpectSamePicture(outcome, expected);
    EXPECT_EQ(static_cast<int>(outcome.way), static_cast<int>(c.way));
}

constexpr FirstPictureWay kLoop = FirstPictureWay::DecodeLoop;
constexpr FirstPictureWay kKey = FirstPictureWay::KeyAlone;
constexpr FirstPictureWay kNone = FirstPictureWay::None;

INSTANTIATE_TEST_SUITE_P(
    Encodings, FirstPictureTest,
    testing::Values(
        SameCase{"enc_h264_bframes.mp4", kKey, "B pictures follow the key picture, none before it"},
        SameCase{"enc_h264_open_gop.mp4", kLoop,
                 "leading B pictures of an open group come after the key picture and before it"},
        SameCase{"enc_h264_interlaced.mkv", kLoop,
                 "the container says progressive, the drained picture is interlaced (its packet "
                 "might have held one field): decoded again in the loop"},
        SameCase{"enc_hevc_cra.mp4", kLoop, "leading pictures of a clean random access picture"},
        SameCase{"enc_hevc_closed.mp4", kKey, "closed groups: nothing before the key picture"},
        SameCase{"enc_vp9_altref.webm", kLoop,
                 "no reordering: the first packet gives its picture at once"},
        SameCase{"enc_av1_hidden.mkv", kLoop,
                 "no reordering: the first packet gives its picture at once"},
        SameCase{"enc_mpeg2_open.mpg", kLoop, "leading B pictures of open groups"},
        SameCase{"enc_mpeg2_closed.ts", kLoop, "the decoder gives the key picture at once"},
        SameCase{"enc_mpeg4_bframes.avi", kLoop, "no presentation times to tell the order"},
        SameCase{"enc_mpeg4_bframes.mp4", kLoop, "leading B pictures of open groups"},
        SameCase{"enc_mjpeg.avi", kLoop, "every picture stands alone and comes at once"}),
    [](const testing::TestParamInfo<SameCase>& info) { return CaseNameOf(info.param.video); });

INSTANTIATE_TEST_SUITE_P(
    Fixtures, FirstPictureTest,
    testing::Values(SameCase{"seconds_60.mp4", kLoop, "no reordering: the picture comes at once"},
                    SameCase{"portrait_12.mp4", kLoop, ""},
                    SameCase{"audio_first_12.mkv", kLoop, ""},
                    SameCase{"two_video_streams.mkv", kLoop, ""},
                    SameCase{"raw_12.h264", kLoop, ""}, SameCase{"late_start_15.ts", kLoop, ""},
                    SameCase{"size_change_15.ts", kLoop, ""},
                    SameCase{"one_frame.mp4", kKey, "its only picture is held back until drained"},
                    SameCase{"undecodable.nut", kNone, "every packet fails"},
                    SameCase{"unconvertible.nut", kLoop, ""}, SameCase{"rotate_90.mp4", kLoop, ""}),
    [](const testing::TestParamInfo<SameCase>& info) { return CaseNameOf(info.param.video); });

}  // namespace
}  // namespace zelkar::test
