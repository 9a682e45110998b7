// The colour a decoded picture's tags give its conversion, whether FFmpeg names the tags' values
// or not: decoders hand on some tags as the bitstream says them, any byte included.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include "capture/colour/PictureColour.h"

namespace zelkar::test {
namespace {

// Stores `value` in an enumeration field as such a decoder does, without this test loading a value
// the enumeration does not hold.
template <typename Enum>
void Store(Enum& field, int value) {
    static_assert(sizeof(Enum) == sizeof(int));
    std::memcpy(&field, &value, sizeof field);
}

struct TagCase {
    const char* what;
    int primaries;
    int transfer;
    int matrix;
    int range;
    PictureColour expected;
};

constexpr PictureColour kUntagged{};

TEST(PictureColourTest, ValuesThatFfmpegDoesNotNameCountAsUntagged) {
    const TagCase cases[] = {
        {"untagged", AVCOL_PRI_UNSPECIFIED, AVCOL_TRC_UNSPECIFIED, AVCOL_SPC_UNSPECIFIED,
         AVCOL_RANGE_UNSPECIFIED, kUntagged},
        {"BT.709 limited",
         AVCOL_PRI_BT709,
         AVCOL_TRC_BT709,
         AVCOL_SPC_BT709,
         AVCOL_RANGE_MPEG,
         {SWS_CS_ITU709, 0, LightCoding::Sdr}},
        // The MPEG-2 stream the capture fuzz target found: 129 in its sequence display extension.
        {"129 everywhere", 129, 129, 129, 129, kUntagged},
        {"negative", -1, -1, -1, -1, kUntagged},
        {"far out", INT_MAX, INT_MIN, 1 << 20, 255, kUntagged},
        // Inside the enumerations' span but between their names (primaries 13 to 21 are unnamed).
        {"gap in the primaries", 15, AVCOL_TRC_UNSPECIFIED, AVCOL_SPC_UNSPECIFIED, AVCOL_RANGE_NB,
         kUntagged},
        // The named tags still count beside unnamed ones.
        {"PQ with unnamed primaries and matrix",
         15,
         AVCOL_TRC_SMPTE2084,
         129,
         AVCOL_RANGE_MPEG,
         {SWS_CS_BT2020, 0, LightCoding::Pq}},
        {"BT.2020 with an unnamed transfer",
         AVCOL_PRI_BT2020,
         129,
         AVCOL_SPC_BT2020_NCL,
         200,
         {SWS_CS_BT2020, PictureColour::kRangeOfFormat, LightCoding::Sdr2020}},
    };
    for (const TagCase& c : cases) {
        SCOPED_TRACE(c.what);
        AVFrame* pFrame = av_frame_alloc();
        ASSERT_NE(pFrame, nullptr);
        pFrame->format = AV_PIX_FMT_YUV420P;
        Store(pFrame->color_primaries, c.primaries);
        Store(pFrame->color_trc, c.transfer);
        Store(pFrame->colorspace, c.matrix);
        Store(pFrame->color_range, c.range);
        const PictureColour colour = PictureColour::Of(pFrame);
        EXPECT_EQ(colour.iMatrix, c.expected.iMatrix);
        EXPECT_EQ(colour.iRange, c.expected.iRange);
        EXPECT_EQ(colour.light, c.expected.light);
        av_frame_free(&pFrame);
    }
}

}  // namespace
}  // namespace zelkar::test
