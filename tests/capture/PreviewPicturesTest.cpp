// The packed-RGB buffer of the preview loop against swscale's real converters: every pixel of the
// picture is converted, whatever its width, and no conversion writes past the buffer.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include "capture/PreviewPictures.h"

namespace zelkar::test {
namespace {

// Marker byte written over the RGB rows and the bytes after them before converting; any spare byte
// that still holds it afterwards was not written by the converter.
constexpr std::uint8_t kUntouched = 0xA5;

// A decoded picture of the given format, filled with a pattern that varies across the row.
AVFrame* PatternPicture(AVPixelFormat format, int width, int height) {
    AVFrame* frame = av_frame_alloc();
    frame->format = format;
    frame->width = width;
    frame->height = height;
    // Alignment 0 lets FFmpeg choose the padding; on failure the frame is freed and null returned,
    // which the test asserts against.
    if (av_frame_get_buffer(frame, 0) < 0) {
        av_frame_free(&frame);
        return nullptr;
    }
    // The chroma planes have fewer rows: with a vertical shift of 1 (4:2:0 and NV12) a height of 6
    // gives AV_CEIL_RSHIFT(6, 1) = 3 rows, with a shift of 0 (4:2:2) all 6.
    const int chromaShift = av_pix_fmt_desc_get(format)->log2_chroma_h;
    for (int plane = 0; plane < AV_NUM_DATA_POINTERS && frame->data[plane] != nullptr; ++plane) {
        const int rows = plane == 0 ? height : AV_CEIL_RSHIFT(height, chromaShift);
        for (int y = 0; y < rows; ++y) {
            // The fill runs over the whole linesize, padding included, so a converter that reads
            // past the width still reads defined bytes; values stay within 40 to 209.
            for (int x = 0; x < frame->linesize[plane]; ++x) {
                frame->data[plane][y * frame->linesize[plane] + x] =
                    static_cast<std::uint8_t>(40 + (x * 7 + y * 3 + plane * 50) % 170);
            }
        }
    }
    return frame;
}

// The same conversion into rows with far more room than any converter needs: the reference.
std::vector<std::uint8_t> ReferenceRgb(const AVFrame* picture) {
    // Each reference row gets 64 extra pixels and the buffer an extra row, so the reference
    // conversion cannot run out of room; width 2 gives rows of (2 + 64) * 3 = 198 bytes.
    const int lineSize = (picture->width + 64) * 3;
    std::vector<std::uint8_t> rows(static_cast<std::size_t>(lineSize) * (picture->height + 1));
    SwsContext* context = sws_getContext(
        picture->width, picture->height, static_cast<AVPixelFormat>(picture->format),
        picture->width, picture->height, AV_PIX_FMT_RGB24, SWS_BICUBIC, nullptr, nullptr, nullptr);
    std::uint8_t* planes[4] = {rows.data(), nullptr, nullptr, nullptr};
    int lineSizes[4] = {lineSize, 0, 0, 0};
    sws_scale(context, picture->data, picture->linesize, 0, picture->height, planes, lineSizes);
    sws_freeContext(context);
    // Drops each row's padding, leaving width * 3 bytes per row back to back, as the comparison
    // below indexes them.
    std::vector<std::uint8_t> packed;
    for (int y = 0; y < picture->height; ++y) {
        const std::uint8_t* row = rows.data() + static_cast<std::size_t>(y) * lineSize;
        packed.insert(packed.end(), row, row + picture->width * 3);
    }
    return packed;
}

TEST(PreviewPicturesTest, EveryPixelConvertedAndNothingWrittenPastTheBuffer) {
    for (const AVPixelFormat format : {AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUV422P, AV_PIX_FMT_NV12}) {
        // Only even widths, so 4:2:0 and 4:2:2 chroma covers whole pixel pairs.
        for (int width = 2; width <= 100; width += 2) {
            SCOPED_TRACE(std::string(av_get_pix_fmt_name(format)) + " width " +
                         std::to_string(width));
            const int height = 6;
            AVFrame* picture = PatternPicture(format, width, height);
            ASSERT_NE(picture, nullptr);
            PreviewPictures pictures;
            ASSERT_TRUE(pictures.AllocateRgbPicture());
            ASSERT_TRUE(pictures.FitRgbBuffer(width, height));
            AVFrame* rgb = pictures.m_pFrameRGB;
            ASSERT_GE(rgb->linesize[0], width * 3);
            // The rows and the spare bytes after them.
            const std::size_t used = static_cast<std::size_t>(rgb->linesize[0]) * height;
            const std::size_t spare = 64;
            std::memset(rgb->data[0], kUntouched, used + spare);

            SwsContext* context =
                sws_getContext(width, height, format, width, height, AV_PIX_FMT_RGB24, SWS_BICUBIC,
                               nullptr, nullptr, nullptr);
            // Converts straight into the preview frame's own planes and linesizes, as the preview
            // loop does.
            sws_scale(context, picture->data, picture->linesize, 0, height, rgb->data,
                      rgb->linesize);
            sws_freeContext(context);

            const std::vector<std::uint8_t> expected = ReferenceRgb(picture);
            int wrong = 0;
            for (int y = 0; y < height; ++y) {
                // Only the first width * 3 bytes of each row are compared; padding inside the
                // linesize is not checked. Each row that differs counts once.
                wrong += std::memcmp(rgb->data[0] + static_cast<std::size_t>(y) * rgb->linesize[0],
                                     expected.data() + static_cast<std::size_t>(y) * width * 3,
                                     static_cast<std::size_t>(width) * 3) != 0;
            }
            EXPECT_EQ(wrong, 0) << "rows not converted in full";
            // Every one of the 64 bytes past the last row must still hold the marker.
            for (std::size_t i = used; i < used + spare; ++i) {
                ASSERT_EQ(rgb->data[0][i], kUntouched) << "written past the rows at " << i;
            }
            av_frame_free(&picture);
        }
    }
}

TEST(PreviewPicturesTest, BufferFollowsTheSizeAndRefusesUnknownSizes) {
    PreviewPictures pictures;
    ASSERT_TRUE(pictures.AllocateRgbPicture());
    ASSERT_TRUE(pictures.FitRgbBuffer(64, 36));
    const std::uint8_t* small = pictures.m_pRgbBuffer;
    // Fitting the same size again must keep the same buffer rather than reallocate.
    EXPECT_TRUE(pictures.FitRgbBuffer(64, 36));
    EXPECT_EQ(pictures.m_pRgbBuffer, small) << "a buffer of the right size is kept";
    ASSERT_TRUE(pictures.FitRgbBuffer(1024, 1024));
    EXPECT_GE(pictures.m_pFrameRGB->linesize[0], 1024 * 3);
    EXPECT_EQ(pictures.m_pFrameRGB->data[0], pictures.m_pRgbBuffer);
    // A zero or negative width or height is refused, and the refusal frees the buffer and clears
    // the frame's first plane pointer.
    for (const auto& [width, height] : {std::pair{0, 36}, std::pair{64, 0}, std::pair{-1, 5}}) {
        EXPECT_FALSE(pictures.FitRgbBuffer(width, height));
        EXPECT_EQ(pictures.m_pRgbBuffer, nullptr);
        EXPECT_EQ(pictures.m_pFrameRGB->data[0], nullptr) << "no picture over a freed buffer";
    }
}

}  // namespace
}  // namespace zelkar::test
