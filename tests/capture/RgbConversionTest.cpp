// The conversion band by band against swscale converting the whole picture at once, over the
// pixel formats decoders give and sizes that do and do not fill the converters' runs and bands:
// every row must be exactly the row of the whole conversion.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/mastering_display_metadata.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include "capture/decode/PreviewPictures.h"
#include "capture/colour/RgbConversion.h"
#include "tests/capture/CaptureTestSupport.h"

namespace zelkar::test {
namespace {

using FramePtr = capture::UniqueFrame;

// A decoded picture of the given format, filled with a pattern that varies across and down the
// picture in every plane.
FramePtr PatternPicture(AVPixelFormat format, int width, int height) {
    FramePtr frame = BlankPicture(format, width, height);
    if (frame == nullptr) {
        return nullptr;
    }
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
    for (int plane = 0; plane < AV_NUM_DATA_POINTERS && frame->data[plane] != nullptr; ++plane) {
        const bool chroma =
            (plane == 1 || plane == 2) && (descriptor->flags & AV_PIX_FMT_FLAG_RGB) == 0;
        const int rows = (descriptor->flags & AV_PIX_FMT_FLAG_PAL) != 0 && plane == 1 ? 1
                         : chroma ? AV_CEIL_RSHIFT(height, descriptor->log2_chroma_h)
                                  : height;
        for (int y = 0; y < rows; ++y) {
            for (int x = 0; x < frame->linesize[plane]; ++x) {
                frame->data[plane][y * frame->linesize[plane] + x] =
                    static_cast<std::uint8_t>(16 + (x * 7 + y * 13 + plane * 50) % 224);
            }
        }
    }
    return frame;
}

// The whole picture converted at once, into rows with far more room than any converter needs;
// with the matrix (SWS_CS_*) and range given, as the ffmpeg command's scale filter sets them, when
// `matrix` is not negative.
std::vector<std::uint8_t> WholeConversion(const AVFrame* picture, int matrix = -1,
                                          int fullRange = 0) {
    const int lineSize = (picture->width + 64) * 3;
    std::vector<std::uint8_t> rows(static_cast<std::size_t>(lineSize) * (picture->height + 1));
    SwsContext* context = sws_getContext(
        picture->width, picture->height, static_cast<AVPixelFormat>(picture->format),
        picture->width, picture->height, AV_PIX_FMT_RGB24, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (matrix >= 0) {
        sws_setColorspaceDetails(context, sws_getCoefficients(matrix), fullRange,
                                 sws_getCoefficients(SWS_CS_DEFAULT), 0, 0, 1 << 16, 1 << 16);
    }
    std::uint8_t* planes[4] = {rows.data(), nullptr, nullptr, nullptr};
    int lineSizes[4] = {lineSize, 0, 0, 0};
    sws_scale(context, picture->data, picture->linesize, 0, picture->height, planes, lineSizes);
    sws_freeContext(context);
    std::vector<std::uint8_t> packed;
    for (int y = 0; y < picture->height; ++y) {
        const std::uint8_t* row = rows.data() + static_cast<std::size_t>(y) * lineSize;
        packed.insert(packed.end(), row, row + picture->width * 3);
    }
    return packed;
}

TEST(RgbConversionTest, EveryRowIsTheRowOfTheWholeConversion) {
    const AVPixelFormat formats[] = {
        AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUVJ420P,    AV_PIX_FMT_YUV422P, AV_PIX_FMT_YUV444P,
        AV_PIX_FMT_NV12,    AV_PIX_FMT_YUV420P10LE, AV_PIX_FMT_GRAY8,   AV_PIX_FMT_GBRP,
        AV_PIX_FMT_RGB24,   AV_PIX_FMT_PAL8,        AV_PIX_FMT_YUV410P,
    };
    // Widths around the converters' runs; heights of one band, odd heights, several bands and a
    // last band of one row or two.
    const int widths[] = {2, 3, 36, 37, 64, 100, 333};
    const int heights[] = {1, 2, 7, 32, 33, 64, 65, 98, 130};
    RgbConversion conversion;
    for (const AVPixelFormat format : formats) {
        for (const int width : widths) {
            for (const int height : heights) {
                SCOPED_TRACE(std::string(av_get_pix_fmt_name(format)) + " " +
                             std::to_string(width) + "x" + std::to_string(height));
                FramePtr picture = PatternPicture(format, width, height);
                ASSERT_NE(picture, nullptr);
                const std::vector<std::uint8_t> expected = WholeConversion(picture.get());
                ASSERT_TRUE(conversion.Start(picture.get()));
                int wrong = 0;
                // Rows as the composition asks for them: rising, each asked twice, every row of
                // each band given looked at.
                for (int y = 0; y < height; ++y) {
                    for (int again = 0; again < 2; ++again) {
                        int count = 0;
                        std::ptrdiff_t stride = 0;
                        const std::uint8_t* rows = conversion.Rows(y, count, stride);
                        ASSERT_NE(rows, nullptr) << "row " << y;
                        ASSERT_GE(count, 1);
                        ASSERT_LE(y + count, height);
                        for (int i = 0; i < count; ++i) {
                            wrong += std::memcmp(rows + i * stride,
                                                 expected.data() +
                                                     static_cast<std::size_t>(y + i) * width * 3,
                                                 static_cast<std::size_t>(width) * 3) != 0;
                        }
                    }
                }
                EXPECT_EQ(wrong, 0) << "rows unlike the whole conversion";
                int count = 0;
                std::ptrdiff_t stride = 0;
                EXPECT_EQ(conversion.Rows(height, count, stride), nullptr);
                conversion.Finish();
            }
        }
    }
}

// A converter is kept from one picture to the next only for the same size, format and colour: the
// full range of yuvj420p is not the limited range of yuv420p, though swscale converts the one to
// the other's format internally, and one picture's matrix or range is not another's. Tagged
// pictures convert as the ffmpeg command converts them with their matrix and range; untagged ones
// (and those tagged with swscale's defaults) as swscale converts by default.
TEST(RgbConversionTest, AConverterIsKeptOnlyForTheSameSizeFormatAndColour) {
    struct Picture {
        AVPixelFormat format;
        int width;
        AVColorSpace colorspace;
        AVColorRange range;
        int matrix;  // what the conversion must use; -1: swscale's defaults
        int fullRange;
    };
    const Picture pictures[] = {
        {AV_PIX_FMT_YUVJ420P, 64, AVCOL_SPC_UNSPECIFIED, AVCOL_RANGE_UNSPECIFIED, -1, 0},
        {AV_PIX_FMT_YUV420P, 64, AVCOL_SPC_UNSPECIFIED, AVCOL_RANGE_UNSPECIFIED, -1, 0},
        {AV_PIX_FMT_YUVJ420P, 64, AVCOL_SPC_UNSPECIFIED, AVCOL_RANGE_UNSPECIFIED, -1, 0},
        {AV_PIX_FMT_YUVJ420P, 48, AVCOL_SPC_UNSPECIFIED, AVCOL_RANGE_UNSPECIFIED, -1, 0},
        {AV_PIX_FMT_YUV444P, 48, AVCOL_SPC_UNSPECIFIED, AVCOL_RANGE_UNSPECIFIED, -1, 0},
        {AV_PIX_FMT_YUV420P, 64, AVCOL_SPC_UNSPECIFIED, AVCOL_RANGE_UNSPECIFIED, -1, 0},
        {AV_PIX_FMT_YUV420P, 64, AVCOL_SPC_BT709, AVCOL_RANGE_MPEG, SWS_CS_ITU709, 0},
        {AV_PIX_FMT_YUV420P, 64, AVCOL_SPC_BT709, AVCOL_RANGE_JPEG, SWS_CS_ITU709, 1},
        {AV_PIX_FMT_YUV420P, 64, AVCOL_SPC_UNSPECIFIED, AVCOL_RANGE_JPEG, SWS_CS_DEFAULT, 1},
        {AV_PIX_FMT_YUV420P, 64, AVCOL_SPC_BT470BG, AVCOL_RANGE_MPEG, -1, 0},
        {AV_PIX_FMT_YUV420P, 64, AVCOL_SPC_SMPTE240M, AVCOL_RANGE_MPEG, SWS_CS_SMPTE240M, 0},
        {AV_PIX_FMT_YUV420P, 64, AVCOL_SPC_FCC, AVCOL_RANGE_MPEG, SWS_CS_FCC, 0},
        {AV_PIX_FMT_YUV420P10LE, 64, AVCOL_SPC_BT2020_NCL, AVCOL_RANGE_MPEG, SWS_CS_BT2020, 0},
        {AV_PIX_FMT_YUVJ420P, 64, AVCOL_SPC_BT709, AVCOL_RANGE_UNSPECIFIED, SWS_CS_ITU709, 1},
        {AV_PIX_FMT_YUV420P, 64, AVCOL_SPC_UNSPECIFIED, AVCOL_RANGE_UNSPECIFIED, -1, 0},
    };
    RgbConversion conversion;
    for (const Picture& p : pictures) {
        const auto format = p.format;
        const int width = p.width;
        SCOPED_TRACE(std::string(av_get_pix_fmt_name(format)) + " " + std::to_string(width) + " " +
                     av_color_space_name(p.colorspace) + " " + av_color_range_name(p.range));
        FramePtr picture = PatternPicture(format, width, 36);
        picture->colorspace = p.colorspace;
        picture->color_range = p.range;
        const std::vector<std::uint8_t> expected =
            WholeConversion(picture.get(), p.matrix, p.fullRange);
        ASSERT_TRUE(conversion.Start(picture.get()));
        int count = 0;
        std::ptrdiff_t stride = 0;
        const std::uint8_t* rows = conversion.Rows(0, count, stride);
        ASSERT_NE(rows, nullptr);
        EXPECT_EQ(std::memcmp(rows, expected.data(), static_cast<std::size_t>(width) * 3), 0);
        conversion.Finish();
    }
}

TEST(RgbConversionTest, AFormatWithoutConverterIsRefused) {
    FramePtr picture(av_frame_alloc());
    picture->format = AV_PIX_FMT_UYYVYY411;
    picture->width = 64;
    picture->height = 36;
    ASSERT_EQ(av_frame_get_buffer(picture.get(), 0), 0);
    RgbConversion conversion;
    EXPECT_FALSE(conversion.Start(picture.get()));
    EXPECT_FALSE(conversion.HasConverter());
    int count = 0;
    std::ptrdiff_t stride = 0;
    EXPECT_EQ(conversion.Rows(0, count, stride), nullptr);
}

TEST(PreviewPicturesTest, BufferFollowsTheWidthAndRefusesUnknownSizes) {
    RgbConversion conversion;
    PreviewPictures pictures(conversion);
    ASSERT_TRUE(pictures.AllocateRgbPicture());
    ASSERT_TRUE(pictures.FitRgbBuffer(64, 36));
    const std::uint8_t* small = conversion.BandData();
    EXPECT_EQ(pictures.RgbPicture()->data[0], small);
    EXPECT_TRUE(pictures.FitRgbBuffer(64, 720));
    EXPECT_EQ(conversion.BandData(), small) << "a buffer of the right width is kept";
    ASSERT_TRUE(pictures.FitRgbBuffer(1024, 1024));
    EXPECT_GE(pictures.RgbPicture()->linesize[0], 1024 * 3);
    EXPECT_EQ(pictures.RgbPicture()->data[0], conversion.BandData());
    for (const auto& [width, height] : {std::pair{0, 36}, std::pair{64, 0}, std::pair{-1, 5}}) {
        EXPECT_FALSE(pictures.FitRgbBuffer(width, height));
        EXPECT_EQ(conversion.BandData(), nullptr);
        EXPECT_EQ(pictures.RgbPicture()->data[0], nullptr) << "no picture over a freed buffer";
    }
}

}  // namespace
}  // namespace zelkar::test

namespace zelkar::test {
namespace {

// The same HDR picture in the pixel formats decoders give: planar ones are read straight from
// their planes, the others (semi-planar, big-endian) converted by swscale first, and at the
// larger size the planar ones are mapped on blocks of 8 x 8 pixels, the last ones cut short by
// the picture's edges. Every way gives the same colours. The picture has four solid quarters
// whose edges fall between colour samples, so the samples' positions do not matter. Its content
// light level (MaxCLL) is its brightest channel's light: the peak measured on the picture, which
// the colour samples' upsampling overshoots at the edges of 4:2:0 quarters and not of 4:4:4
// ones, then stops at that level in every format, and every format is mapped by one curve.
TEST(RgbConversionTest, AnHdrPictureGivesTheSameColoursInEveryFormat) {
    // Y, Cb, Cr of 16 bits per quarter: grey, a red, a green, a dark blue.
    const std::uint16_t quarters[4][3] = {{0x8000, 0x8000, 0x8000},
                                          {0x6000, 0x7000, 0xC000},
                                          {0x9000, 0x5000, 0x4000},
                                          {0x2000, 0xA000, 0x7800}};
    constexpr unsigned kBrightestNits = 1376;  // the red quarter's red
    for (const auto& [kWidth, kHeight] : {std::pair{64, 36}, std::pair{2404, 1356}}) {
        SCOPED_TRACE(std::to_string(kWidth) + " x " + std::to_string(kHeight));
        FramePtr master(av_frame_alloc());
        master->format = AV_PIX_FMT_YUV444P16;
        master->width = kWidth;
        master->height = kHeight;
        ASSERT_EQ(av_frame_get_buffer(master.get(), 0), 0);
        for (int plane = 0; plane < 3; ++plane) {
            for (int y = 0; y < kHeight; ++y) {
                auto* row = reinterpret_cast<std::uint16_t*>(master->data[plane] +
                                                             y * master->linesize[plane]);
                for (int x = 0; x < kWidth; ++x) {
                    row[x] = quarters[(y >= kHeight / 2) * 2 + (x >= kWidth / 2)][plane];
                }
            }
        }
        const AVPixelFormat formats[] = {AV_PIX_FMT_YUV420P10LE, AV_PIX_FMT_YUV444P12LE,
                                         AV_PIX_FMT_P010LE, AV_PIX_FMT_YUV420P10BE,
                                         AV_PIX_FMT_YUV420P};
        RgbConversion conversion;
        std::vector<std::uint8_t> first;
        for (const AVPixelFormat format : formats) {
            SCOPED_TRACE(av_get_pix_fmt_name(format));
            FramePtr picture(av_frame_alloc());
            picture->format = format;
            picture->width = kWidth;
            picture->height = kHeight;
            ASSERT_EQ(av_frame_get_buffer(picture.get(), 0), 0);
            SwsContext* context =
                sws_getContext(kWidth, kHeight, AV_PIX_FMT_YUV444P16, kWidth, kHeight, format,
                               SWS_POINT, nullptr, nullptr, nullptr);
            ASSERT_NE(context, nullptr);
            sws_scale(context, master->data, master->linesize, 0, kHeight, picture->data,
                      picture->linesize);
            sws_freeContext(context);
            picture->colorspace = AVCOL_SPC_BT2020_NCL;
            picture->color_primaries = AVCOL_PRI_BT2020;
            picture->color_trc = AVCOL_TRC_SMPTE2084;
            picture->color_range = AVCOL_RANGE_MPEG;
            AVFrameSideData* level = av_frame_new_side_data(
                picture.get(), AV_FRAME_DATA_CONTENT_LIGHT_LEVEL, sizeof(AVContentLightMetadata));
            ASSERT_NE(level, nullptr);
            *reinterpret_cast<AVContentLightMetadata*>(level->data) =
                AVContentLightMetadata{kBrightestNits, 0};

            ASSERT_TRUE(conversion.Start(picture.get()));
            std::vector<std::uint8_t> centres;
            // The quarters' centres, and the last row and column.
            for (const int y : {kHeight / 4, 3 * kHeight / 4, kHeight - 1}) {
                int count = 0;
                std::ptrdiff_t stride = 0;
                const std::uint8_t* row = conversion.Rows(y, count, stride);
                ASSERT_NE(row, nullptr);
                ASSERT_GE(count, 1);
                for (const int x : {kWidth / 4, 3 * kWidth / 4, kWidth - 1}) {
                    centres.insert(centres.end(), row + 3 * x, row + 3 * x + 3);
                }
            }
            conversion.Finish();
            if (first.empty()) {
                first = centres;
                continue;
            }
            // 8 bits cannot say the 16-bit picture exactly; the others agree to a step or two.
            const int tolerance = format == AV_PIX_FMT_YUV420P ? 6 : 2;
            for (std::size_t i = 0; i < centres.size(); ++i) {
                EXPECT_NEAR(centres[i], first[i], tolerance)
                    << "point " << i / 3 << " channel " << i % 3;
            }
        }
    }
}

}  // namespace
}  // namespace zelkar::test
