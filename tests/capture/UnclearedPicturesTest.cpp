// Pictures decoded into uncleared memory, as a capture worker decodes them: the same pixels, byte
// for byte, as FFmpeg's own cleared pictures, for every decoder and layout the capture meets (a
// layout with rows too short or too few for the decoder shows here as other pixels, or as a read
// past a buffer's end in the sanitizer build).
#include <gtest/gtest.h>

#include <string>

#include "capture/decode/UnclearedPictures.h"
#include "tests/capture/CaptureTestSupport.h"
#include "tests/capture/FirstPictureCheck.h"

namespace zelkar::test {
namespace {

struct LayoutCase {
    const char* video;
    const char* why;
};

void PrintTo(const LayoutCase& c, std::ostream* os) {
    *os << c.video;
}

// Uncleared pictures for the decoders opened while it lives.
class ScopedUnclearedPictures {
public:
    ScopedUnclearedPictures() { SetUnclearedPictures(true); }
    ~ScopedUnclearedPictures() { SetUnclearedPictures(false); }
    ScopedUnclearedPictures(const ScopedUnclearedPictures&) = delete;
    ScopedUnclearedPictures& operator=(const ScopedUnclearedPictures&) = delete;
};

FirstPictureOutcome FirstPictureUncleared(const std::string& path) {
    const ScopedUnclearedPictures uncleared;
    return FirstPictureOfCapture(path);
}

class UnclearedPicturesTest : public CaptureLogTest,
                              public testing::WithParamInterface<LayoutCase> {};

TEST_P(UnclearedPicturesTest, HoldThePicturesOfFFmpegsOwnMemory) {
    const LayoutCase& c = GetParam();
    SCOPED_TRACE(c.why);
    const std::string path = FixtureVideo(c.video);
    const FirstPictureOutcome expected = FirstPictureOfCapture(path);
    ASSERT_TRUE(expected.picture.has_value());
    ExpectSamePicture(FirstPictureUncleared(path), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Decoders, UnclearedPicturesTest,
    testing::Values(LayoutCase{"enc_h264_bframes.mp4", "H.264, 16-pixel macroblocks"},
                    LayoutCase{"enc_h264_interlaced.mkv", "H.264 fields, every other row each"},
                    LayoutCase{"enc_hevc_cra.mp4",
                               "HEVC open group: the key picture and the grey references it names"},
                    LayoutCase{"hdr10_pq.mkv", "10-bit HEVC, two bytes a sample"},
                    LayoutCase{"enc_vp9_altref.webm", "VP9, 64-pixel blocks"},
                    LayoutCase{"hdr_hlg_vp9.webm", "10-bit VP9"},
                    LayoutCase{"enc_av1_hidden.mkv", "dav1d, which keeps its own pictures"},
                    LayoutCase{"enc_mpeg2_open.mpg", "MPEG-2"},
                    LayoutCase{"enc_mpeg4_bframes.avi",
                               "MPEG-4 part 2, edges drawn around the picture"},
                    LayoutCase{"enc_mjpeg.avi", "JPEG pictures 90 rows high, no multiple of 16"},
                    LayoutCase{"wide_16384x16.mp4", "rows far longer than the picture is high"}),
    [](const testing::TestParamInfo<LayoutCase>& info) { return CaseNameOf(info.param.video); });

}  // namespace
}  // namespace zelkar::test
