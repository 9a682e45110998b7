// DrawPreviewFrame into a real canvas: the fitted, centred rectangle for the table of picture
// sizes, black everywhere else, the padded rows of the drawing copy, and the halftone averaging.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

#include "capture/DrawPreviewFrame.h"
#include "platform/gdi/gdi.h"
#include "tests/support/CanvasPixels.h"

namespace {

using zelkar::test::Bgr;
using zelkar::test::BitmapPixels;
using zelkar::test::TestCanvas;

struct FrameDeleter {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;

// A packed RGB24 picture whose pixel (x, y) is colourOf(x, y), with FFmpeg's own row alignment,
// so the line size is generally more than three bytes a pixel.
FramePtr MakePicture(int width, int height, const std::function<Bgr(int, int)>& colourOf) {
    FramePtr frame(av_frame_alloc());
    frame->format = AV_PIX_FMT_RGB24;
    frame->width = width;
    frame->height = height;
    EXPECT_EQ(av_frame_get_buffer(frame.get(), 32), 0);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = frame->data[0] + static_cast<std::ptrdiff_t>(y) * frame->linesize[0];
        for (int x = 0; x < width; ++x) {
            const Bgr c = colourOf(x, y);
            row[3 * x] = c.r;
            row[3 * x + 1] = c.g;
            row[3 * x + 2] = c.b;
        }
    }
    return frame;
}

// The canvas as the thumbnail job makes it. Here it starts white, so that the test sees what the
// composition paints.
class Canvas : public TestCanvas {
public:
    Canvas() { Fill(0, 0, 100, 100, Bgr{255, 255, 255}); }
};

struct Rect {
    int left;
    int top;
    int width;
    int height;
    bool operator==(const Rect&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Rect& r) {
    return os << r.left << ", " << r.top << ", " << r.width << ", " << r.height;
}

// The bounding box of the pixels that are not black.
Rect DrawnRectangle(const BitmapPixels& pixels) {
    int left = pixels.Width();
    int top = pixels.Height();
    int right = 0;
    int bottom = 0;
    for (int y = 0; y < pixels.Height(); ++y) {
        for (int x = 0; x < pixels.Width(); ++x) {
            if (!(pixels.At(x, y) == Bgr{0, 0, 0})) {
                left = std::min(left, x);
                top = std::min(top, y);
                right = std::max(right, x + 1);
                bottom = std::max(bottom, y + 1);
            }
        }
    }
    if (right == 0) {
        return Rect{0, 0, 0, 0};
    }
    return Rect{left, top, right - left, bottom - top};
}

struct FitCase {
    int width;
    int height;
    Rect drawn;
};

void PrintTo(const FitCase& c, std::ostream* os) {
    *os << c.width << "x" << c.height;
}

class FitTest : public testing::TestWithParam<FitCase> {};

TEST_P(FitTest, DrawsTheLargestCentredRectangleOfThePicturesProportions) {
    const FitCase& c = GetParam();
    const Bgr colour{40, 160, 220};
    FramePtr picture = MakePicture(c.width, c.height, [&](int, int) { return colour; });
    Canvas canvas;
    DrawPreviewFrame(picture.get(), c.width, c.height, canvas.Dc());
    const BitmapPixels pixels = canvas.Read();
    ASSERT_TRUE(pixels.Ok());
    EXPECT_EQ(DrawnRectangle(pixels), c.drawn);
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 100; ++x) {
            const bool inside = x >= c.drawn.left && x < c.drawn.left + c.drawn.width &&
                                y >= c.drawn.top && y < c.drawn.top + c.drawn.height;
            ASSERT_EQ(pixels.At(x, y), (inside ? colour : Bgr{0, 0, 0})) << x << "," << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Composition, FitTest,
    testing::Values(FitCase{1920, 1080, {0, 22, 100, 56}}, FitCase{1280, 720, {0, 22, 100, 56}},
                    FitCase{640, 480, {0, 12, 100, 75}}, FitCase{720, 576, {0, 10, 100, 80}},
                    FitCase{720, 480, {0, 17, 100, 66}}, FitCase{352, 288, {0, 9, 100, 81}},
                    FitCase{100, 100, {0, 0, 100, 100}}, FitCase{480, 640, {12, 0, 75, 100}},
                    FitCase{1080, 1920, {22, 0, 56, 100}}, FitCase{1000, 3, {0, 0, 0, 0}}),
    [](const testing::TestParamInfo<FitCase>& info) {
        return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
    });

// 854 pixels of 3 bytes are 2562 bytes; the drawing copy's rows lie 2564 bytes apart. Left half
// red and right half blue: each canvas column covers 8.54 picture columns, and column 50 starts
// exactly at picture column 427, so every row of the canvas is 50 red then 50 blue pixels. Rows
// copied at any other distance would slide sideways and mix the halves or the channels.
TEST(DrawPreviewFrameTest, CopiesRowsOfAPictureWhoseRowLengthNeedsPadding) {
    const Bgr red{0, 0, 255};
    const Bgr blue{255, 0, 0};
    FramePtr picture = MakePicture(854, 854, [&](int x, int) { return x < 427 ? red : blue; });
    ASSERT_NE(picture->linesize[0], 2564) << "the source rows must lie at a distance of their own";
    Canvas canvas;
    DrawPreviewFrame(picture.get(), 854, 854, canvas.Dc());
    const BitmapPixels pixels = canvas.Read();
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 100; ++x) {
            ASSERT_EQ(pixels.At(x, y), x < 50 ? red : blue) << x << "," << y;
        }
    }
}

// A one-pixel checkerboard shrunk by two averages to mid grey in halftone mode; taking the
// nearest pixel would give pure black or white.
TEST(DrawPreviewFrameTest, AveragesWhenShrinking) {
    FramePtr picture = MakePicture(200, 200, [](int x, int y) {
        const std::uint8_t v = (x + y) % 2 == 0 ? 255 : 0;
        return Bgr{v, v, v};
    });
    Canvas canvas;
    DrawPreviewFrame(picture.get(), 200, 200, canvas.Dc());
    const BitmapPixels pixels = canvas.Read();
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 100; ++x) {
            ASSERT_EQ(pixels.At(x, y), (Bgr{128, 128, 128})) << x << "," << y;
        }
    }
}

// The picture's top row is drawn at the top of the drawn rectangle.
TEST(DrawPreviewFrameTest, KeepsThePictureUpright) {
    const Bgr green{0, 255, 0};
    const Bgr white{255, 255, 255};
    FramePtr picture = MakePicture(400, 200, [&](int, int y) { return y < 100 ? green : white; });
    Canvas canvas;
    DrawPreviewFrame(picture.get(), 400, 200, canvas.Dc());
    const BitmapPixels pixels = canvas.Read();
    EXPECT_EQ(pixels.At(50, 24), (Bgr{0, 0, 0}));
    EXPECT_EQ(pixels.At(50, 25), green);
    EXPECT_EQ(pixels.At(50, 49), green);
    EXPECT_EQ(pixels.At(50, 50), white);
    EXPECT_EQ(pixels.At(50, 74), white);
    EXPECT_EQ(pixels.At(50, 75), (Bgr{0, 0, 0}));
}

// A picture without pixels or without size is not drawn; the canvas is still painted black.
TEST(DrawPreviewFrameTest, PaintsOnlyBlackForAPictureItCannotDraw) {
    FramePtr empty(av_frame_alloc());
    FramePtr picture = MakePicture(4, 4, [](int, int) { return Bgr{9, 9, 9}; });
    struct Case {
        const char* what;
        const AVFrame* frame;
        int width;
        int height;
    };
    const Case cases[] = {{"no frame", nullptr, 4, 4},
                          {"no pixels", empty.get(), 4, 4},
                          {"no width", picture.get(), 0, 4},
                          {"no height", picture.get(), 4, 0},
                          {"negative size", picture.get(), -4, -4}};
    for (const Case& c : cases) {
        Canvas canvas;
        DrawPreviewFrame(c.frame, c.width, c.height, canvas.Dc());
        EXPECT_EQ(DrawnRectangle(canvas.Read()), (Rect{0, 0, 0, 0})) << c.what;
    }
}

}  // namespace
