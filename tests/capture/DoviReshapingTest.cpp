// Dolby Vision pictures read through their metadata. A picture whose metadata reshapes nothing
// and names BT.2020's matrices (what a profile 8.1 stream's RPU says of an HDR10 base layer) must
// come out as the same samples tagged HDR10; a picture whose metadata cannot be used must come
// out as it does without any. Shaka-packager's profile 5 clip against libplacebo is in
// HdrColoursTest.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/dovi_meta.h>
#include <libavutil/frame.h>
#include <libavutil/mastering_display_metadata.h>
}

#include "capture/colour/DoviReshaping.h"
#include "capture/colour/FFmpegOwners.h"
#include "capture/colour/RgbConversion.h"
#include "capture/colour/ToneCurve.h"
#include "tests/capture/CaptureTestSupport.h"

namespace zelkar::test {
namespace {

using FramePtr = zelkar::capture::UniqueFrame;

// 10-bit samples (Y, Cb, Cr) of the four quarters: grey, a red, a green, a dark blue.
constexpr std::uint16_t kQuarters[4][3] = {
    {600, 512, 512}, {380, 440, 760}, {560, 330, 270}, {150, 640, 480}};
constexpr int kSourceMaxPq = 3079;  // about 1,000 nits
constexpr int kDenominatorBits = 23;

// A 10-bit 4:2:0 picture of the four quarters.
FramePtr QuarterPicture(int width, int height) {
    FramePtr picture = BlankPicture(AV_PIX_FMT_YUV420P10LE, width, height);
    if (picture == nullptr) {
        return nullptr;
    }
    for (int plane = 0; plane < 3; ++plane) {
        const int shift = plane == 0 ? 0 : 1;
        for (int y = 0; y < AV_CEIL_RSHIFT(height, shift); ++y) {
            auto* row = reinterpret_cast<std::uint16_t*>(picture->data[plane] +
                                                         y * picture->linesize[plane]);
            for (int x = 0; x < AV_CEIL_RSHIFT(width, shift); ++x) {
                const int quarter = ((y << shift) >= height / 2) * 2 + ((x << shift) >= width / 2);
                row[x] = kQuarters[quarter][plane];
            }
        }
    }
    return picture;
}

AVRational Rational(double value) {
    return AVRational{static_cast<int>(std::lround(value * (1 << 14))), 1 << 14};
}

// The metadata of a profile 8.1 picture: identity curves (one linear piece over all samples),
// BT.2020's limited-range YCbCr-to-RGB matrix on signals of 0..1, and the RGB-to-LMS matrix as
// Dolby's encoders write it (shaka-packager's profile 8 clip).
struct Metadata {
    AVDOVIRpuDataHeader header{};
    AVDOVIDataMapping mapping{};
    AVDOVIColorMetadata colour{};

    Metadata() {
        header.bl_bit_depth = 10;
        header.vdr_bit_depth = 12;
        header.coef_log2_denom = kDenominatorBits;
        mapping.nlq_method_idc = AV_DOVI_NLQ_NONE;
        for (AVDOVIReshapingCurve& curve : mapping.curves) {
            curve.num_pivots = 2;
            curve.pivots[0] = 0;
            curve.pivots[1] = 1023;
            curve.mapping_idc[0] = AV_DOVI_MAPPING_POLYNOMIAL;
            curve.poly_order[0] = 1;
            curve.poly_coef[0][1] = std::int64_t{1} << kDenominatorBits;
        }
        constexpr double kr = 0.2627;
        constexpr double kb = 0.0593;
        constexpr double kg = 1 - kr - kb;
        const double luma = 1023.0 / 876.0;
        const double chroma = 1023.0 / 896.0;
        const double matrix[9] = {luma,
                                  0,
                                  2 * (1 - kr) * chroma,
                                  luma,
                                  -2 * (1 - kb) * kb / kg * chroma,
                                  -2 * (1 - kr) * kr / kg * chroma,
                                  luma,
                                  2 * (1 - kb) * chroma,
                                  0};
        const double rgbToLms[9] = {0.440796, 0.535339, 0.023804, 0.161987, 0.758667,
                                    0.079346, 0.000000, 0.025757, 0.974243};
        for (int i = 0; i < 9; ++i) {
            colour.ycc_to_rgb_matrix[i] = Rational(matrix[i]);
            colour.rgb_to_lms_matrix[i] = Rational(rgbToLms[i]);
        }
        colour.ycc_to_rgb_offset[0] = Rational(64.0 / 1023.0);
        colour.ycc_to_rgb_offset[1] = Rational(0.5);
        colour.ycc_to_rgb_offset[2] = Rational(0.5);
        colour.source_min_pq = 62;
        colour.source_max_pq = kSourceMaxPq;
    }
};

// Attaches `metadata` to the picture as its decoder would.
void Attach(AVFrame* picture, const Metadata& metadata) {
    std::size_t size = 0;
    AVDOVIMetadata* pBlock = av_dovi_metadata_alloc(&size);
    ASSERT_NE(pBlock, nullptr);
    *av_dovi_get_header(pBlock) = metadata.header;
    *av_dovi_get_mapping(pBlock) = metadata.mapping;
    *av_dovi_get_color(pBlock) = metadata.colour;
    AVBufferRef* pBuffer =
        av_buffer_create(reinterpret_cast<std::uint8_t*>(pBlock), size, nullptr, nullptr, 0);
    ASSERT_NE(pBuffer, nullptr);
    ASSERT_NE(av_frame_new_side_data_from_buf(picture, AV_FRAME_DATA_DOVI_METADATA, pBuffer),
              nullptr);
}

// The same samples as an HDR10 picture of the source's peak.
void TagAsHdr10(AVFrame* picture) {
    picture->colorspace = AVCOL_SPC_BT2020_NCL;
    picture->color_primaries = AVCOL_PRI_BT2020;
    picture->color_trc = AVCOL_TRC_SMPTE2084;
    picture->color_range = AVCOL_RANGE_MPEG;
    AVFrameSideData* level = av_frame_new_side_data(picture, AV_FRAME_DATA_CONTENT_LIGHT_LEVEL,
                                                    sizeof(AVContentLightMetadata));
    ASSERT_NE(level, nullptr);
    *reinterpret_cast<AVContentLightMetadata*>(level->data) = AVContentLightMetadata{
        static_cast<unsigned>(std::lround(PqEotfNits(kSourceMaxPq / 4095.0))), 0};
}

// Every row of the picture as the conversion gives it.
std::vector<std::uint8_t> Converted(const AVFrame* picture) {
    RgbConversion conversion;
    std::vector<std::uint8_t> rgb;
    if (!conversion.Start(picture)) {
        return rgb;
    }
    for (int y = 0; y < picture->height; ++y) {
        int count = 0;
        std::ptrdiff_t stride = 0;
        const std::uint8_t* row = conversion.Rows(y, count, stride);
        if (row == nullptr) {
            return {};
        }
        rgb.insert(rgb.end(), row, row + 3 * picture->width);
    }
    return rgb;
}

int LargestDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    int largest = a.size() == b.size() ? 0 : 255;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        largest = std::max(largest, std::abs(a[i] - b[i]));
    }
    return largest;
}

// Small pictures are mapped pixel by pixel, large ones in blocks.
const std::pair<int, int> kSizes[] = {{64, 36}, {2404, 1356}};

TEST(DoviReshapingTest, MetadataThatReshapesNothingShowsTheBaseLayerAsHdr10) {
    for (const auto& [width, height] : kSizes) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        FramePtr dolbyVision = QuarterPicture(width, height);
        FramePtr hdr10 = QuarterPicture(width, height);
        ASSERT_NE(dolbyVision, nullptr);
        ASSERT_NE(hdr10, nullptr);
        Attach(dolbyVision.get(), Metadata());
        TagAsHdr10(hdr10.get());
        const std::vector<std::uint8_t> expected = Converted(hdr10.get());
        ASSERT_FALSE(expected.empty());
        EXPECT_LE(LargestDifference(Converted(dolbyVision.get()), expected), 2);
    }
}

// A multivariate curve whose only term is the component's own sample is the identity too: the
// terms are taken in the order luma, Cb, Cr.
TEST(DoviReshapingTest, AnMmrCurveTakesItsTermsInTheComponentsOrder) {
    Metadata metadata;
    for (int component = 1; component < 3; ++component) {
        AVDOVIReshapingCurve& curve = metadata.mapping.curves[component];
        curve.mapping_idc[0] = AV_DOVI_MAPPING_MMR;
        curve.mmr_order[0] = 3;
        curve.mmr_coef[0][0][component] = std::int64_t{1} << kDenominatorBits;
    }
    FramePtr dolbyVision = QuarterPicture(64, 36);
    FramePtr hdr10 = QuarterPicture(64, 36);
    Attach(dolbyVision.get(), metadata);
    TagAsHdr10(hdr10.get());
    EXPECT_LE(LargestDifference(Converted(dolbyVision.get()), Converted(hdr10.get())), 2);
}

// Metadata that does not fit the picture or holds values out of all reason is no metadata: the
// picture is drawn from its own tags, as one without metadata is.
TEST(DoviReshapingTest, UnusableMetadataLeavesThePictureAsItsTagsSayIt) {
    const std::vector<std::pair<std::string, std::function<void(Metadata&)>>> cases = {
        {"depth unlike the picture's", [](Metadata& m) { m.header.bl_bit_depth = 8; }},
        {"denominator beyond 32 bits", [](Metadata& m) { m.header.coef_log2_denom = 200; }},
        {"one pivot", [](Metadata& m) { m.mapping.curves[0].num_pivots = 1; }},
        {"ten pivots", [](Metadata& m) { m.mapping.curves[1].num_pivots = 10; }},
        {"pivots descending",
         [](Metadata& m) {
             m.mapping.curves[0].num_pivots = 3;
             m.mapping.curves[0].pivots[1] = 900;
             m.mapping.curves[0].pivots[2] = 100;
         }},
        {"pivot beyond the samples", [](Metadata& m) { m.mapping.curves[2].pivots[1] = 60000; }},
        {"unknown method",
         [](Metadata& m) { m.mapping.curves[0].mapping_idc[0] = AVDOVIMappingMethod(7); }},
        {"polynomial of order 3", [](Metadata& m) { m.mapping.curves[0].poly_order[0] = 3; }},
        {"MMR of order 4",
         [](Metadata& m) {
             m.mapping.curves[1].mapping_idc[0] = AV_DOVI_MAPPING_MMR;
             m.mapping.curves[1].mmr_order[0] = 4;
         }},
        {"zero denominator", [](Metadata& m) { m.colour.ycc_to_rgb_matrix[4].den = 0; }},
        {"negative denominator", [](Metadata& m) { m.colour.ycc_to_rgb_offset[1].den = -1; }},
        {"absurd matrix value",
         [](Metadata& m) {
             m.colour.rgb_to_lms_matrix[0] = AVRational{INT32_MAX, 1};
         }},
    };
    FramePtr plain = QuarterPicture(64, 36);
    const std::vector<std::uint8_t> expected = Converted(plain.get());
    ASSERT_FALSE(expected.empty());
    for (const auto& [what, spoil] : cases) {
        SCOPED_TRACE(what);
        Metadata metadata;
        spoil(metadata);
        FramePtr picture = QuarterPicture(64, 36);
        Attach(picture.get(), metadata);
        YuvReading reading;
        ASSERT_TRUE(YuvReading::For(AV_PIX_FMT_YUV420P10LE, PictureColour(), reading));
        EXPECT_EQ(DoviReshaping::Of(picture.get(), reading), nullptr);
        EXPECT_EQ(Converted(picture.get()), expected);
    }
}

// Side data too short to hold what its offsets point at is not read.
TEST(DoviReshapingTest, SideDataTooShortForItsPartsIsNotRead) {
    FramePtr picture = QuarterPicture(64, 36);
    AVFrameSideData* pSideData = av_frame_new_side_data(picture.get(), AV_FRAME_DATA_DOVI_METADATA,
                                                        sizeof(AVDOVIMetadata) + 16);
    ASSERT_NE(pSideData, nullptr);
    auto* pBlock = reinterpret_cast<AVDOVIMetadata*>(pSideData->data);
    pBlock->header_offset = sizeof(AVDOVIMetadata);
    pBlock->mapping_offset = sizeof(AVDOVIMetadata);
    pBlock->color_offset = SIZE_MAX - 4;
    YuvReading reading;
    ASSERT_TRUE(YuvReading::For(AV_PIX_FMT_YUV420P10LE, PictureColour(), reading));
    EXPECT_EQ(DoviReshaping::Of(picture.get(), reading), nullptr);
}

}  // namespace
}  // namespace zelkar::test
