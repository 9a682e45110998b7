// DrawPreviewFrame into a real canvas: the fitted, centred rectangle for the table of picture
// sizes, black everywhere else, the exact mean of the halftone stretch computed from rows as they
// come, the turns and mirrors of a display matrix, and a picture whose rows cannot be had.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

#include "capture/compose/DrawPreviewFrame.h"
#include "capture/colour/FFmpegOwners.h"
#include "platform/gdi/gdi.h"
#include "tests/capture/ExactMeans.h"
#include "tests/support/CanvasPixels.h"
#include "tests/support/GdiObjects.h"

namespace {

using zelkar::test::Bgr;
using zelkar::test::BitmapPixels;
using zelkar::test::ExactMeans;
using zelkar::test::TestCanvas;

using FramePtr = zelkar::capture::UniqueFrame;

// A packed RGB24 picture whose pixel (x, y) is colourOf(x, y), with FFmpeg's own row alignment,
// so the line size is generally more than three bytes a pixel.
FramePtr MakePicture(int width, int height, const std::function<Bgr(int, int)>& colourOf) {
    FramePtr frame = zelkar::capture::NewFrame();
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

// The rows of a whole picture.
class FrameRows : public PictureRows {
public:
    explicit FrameRows(const AVFrame* frame) : m_frame(frame) {}
    const std::uint8_t* Rows(int y, int& count, std::ptrdiff_t& stride) override {
        count = m_frame->height - y;
        stride = m_frame->linesize[0];
        return m_frame->data[0] + static_cast<std::ptrdiff_t>(y) * m_frame->linesize[0];
    }

private:
    const AVFrame* m_frame;
};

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

// 854 pixels of 3 bytes are 2562 bytes, and the picture's own rows lie further apart. Left half
// red and right half blue: each canvas column covers 8.54 picture columns, and column 50 starts
// exactly at picture column 427, so every row of the canvas is 50 red then 50 blue pixels. Rows
// read at any other distance would slide sideways and mix the halves or the channels.
TEST(DrawPreviewFrameTest, ReadsRowsOfAPictureWhoseRowLengthNeedsPadding) {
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

// The context and the copy a drawing goes through are given back: a helper that kept them would
// hold two more objects after every request.
TEST(DrawPreviewFrameTest, GivesBackTheObjectsItDrawsThrough) {
    FramePtr picture = MakePicture(160, 90, [](int, int) { return Bgr{9, 99, 199}; });
    Canvas canvas;
    const std::size_t before = zelkar::test::LiveGdiObjects();
    DrawPreviewFrame(picture.get(), 160, 90, canvas.Dc());
    EXPECT_EQ(zelkar::test::LiveGdiObjects(), before);
    EXPECT_EQ(DrawnRectangle(canvas.Read()), (Rect{0, 22, 100, 56}));
}

// A picture without pixels or without size is not drawn; the canvas is still painted black.
TEST(DrawPreviewFrameTest, PaintsOnlyBlackForAPictureItCannotDraw) {
    FramePtr empty = zelkar::capture::NewFrame();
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

// Packed rows handed out a few at a time (bands that end anywhere within what one drawn row
// reads), checking that they are asked for as the composition promises: never before the row
// asked for last.
class CheckedRows : public PictureRows {
public:
    CheckedRows(const std::vector<std::uint8_t>& rgb, int width, int height, int failAt = -1)
        : m_rgb(rgb), m_width(width), m_height(height), m_failAt(failAt) {}
    const std::uint8_t* Rows(int y, int& count, std::ptrdiff_t& stride) override {
        EXPECT_GE(y, m_last) << "rows asked for out of order";
        m_last = y;
        count = std::min(7, m_height - y);
        if (m_failAt >= y && m_failAt < y + count) {
            return nullptr;  // the band that holds the failing row
        }
        stride = static_cast<std::ptrdiff_t>(m_width) * 3;
        return m_rgb.data() + static_cast<std::size_t>(y) * m_width * 3;
    }

private:
    const std::vector<std::uint8_t>& m_rgb;
    int m_width;
    int m_height;
    int m_failAt;
    int m_last = 0;
};

struct MeanCase {
    int width;
    int height;
    Rect drawn;
};

// Noise pictures, shrunk by whole and broken factors, enlarged, very wide and very tall: every
// drawn pixel is the exact mean, whatever the sizes.
TEST(DrawPreviewFrameTest, DrawsTheExactMeanUnderEveryPixel) {
    const MeanCase cases[] = {
        {1920, 1080, {0, 22, 100, 56}}, {333, 177, {0, 23, 100, 53}}, {64, 36, {0, 22, 100, 56}},
        {7, 5, {0, 14, 100, 71}},       {101, 100, {0, 0, 100, 99}},  {36, 64, {22, 0, 56, 100}},
        {4000, 210, {0, 47, 100, 5}},   {90, 3001, {49, 0, 2, 100}},
    };
    std::mt19937 random(20240611);
    for (const MeanCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        std::vector<std::uint8_t> rgb(static_cast<std::size_t>(c.width) * c.height * 3);
        for (std::uint8_t& v : rgb) {
            v = static_cast<std::uint8_t>(random());
        }
        const std::vector<std::uint8_t> means =
            ExactMeans(rgb, c.width, c.height, c.drawn.width, c.drawn.height);
        Canvas canvas;
        CheckedRows rows(rgb, c.width, c.height);
        ASSERT_TRUE(DrawPreviewFrame(rows, c.width, c.height, DisplayOrientation(), canvas.Dc()));
        const BitmapPixels pixels = canvas.Read();
        EXPECT_EQ(DrawnRectangle(pixels), c.drawn);
        int wrong = 0;
        for (int y = 0; y < c.drawn.height; ++y) {
            for (int x = 0; x < c.drawn.width; ++x) {
                const std::uint8_t* mean =
                    means.data() + (static_cast<std::size_t>(y) * c.drawn.width + x) * 3;
                wrong += !(pixels.At(c.drawn.left + x, c.drawn.top + y) ==
                           Bgr{mean[2], mean[1], mean[0]});
            }
        }
        EXPECT_EQ(wrong, 0) << "drawn pixels that are not the exact mean";
    }
}

// Two readers whose parts are dealt out in turn, as two threads might take them: each reader still
// sees its rows asked for in order, and the picture is the same exact means.
class TwoReaders : public PictureReaders {
public:
    TwoReaders(const std::vector<std::uint8_t>& rgb, int width, int height)
        : m_readers{CheckedRows(rgb, width, height), CheckedRows(rgb, width, height)} {}
    int Threads() const override { return 2; }
    PictureRows& Reader(int thread) override { return m_readers[thread]; }
    void Share(int parts, const std::function<void(int, int)>& work) override {
        for (int part = 0; part < parts; ++part) {
            work(part, part % 2);
        }
    }

private:
    CheckedRows m_readers[2];
};

TEST(DrawPreviewFrameTest, DrawsTheSameMeansWithTheRowsSharedBetweenReaders) {
    std::mt19937 random(7);
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(1280) * 720 * 3);
    for (std::uint8_t& v : rgb) {
        v = static_cast<std::uint8_t>(random());
    }
    const std::vector<std::uint8_t> means = ExactMeans(rgb, 1280, 720, 100, 56);
    Canvas canvas;
    TwoReaders readers(rgb, 1280, 720);
    ASSERT_TRUE(DrawPreviewFrame(readers, 1280, 720, DisplayOrientation(), canvas.Dc()));
    const BitmapPixels pixels = canvas.Read();
    int wrong = 0;
    for (int y = 0; y < 56; ++y) {
        for (int x = 0; x < 100; ++x) {
            const std::uint8_t* mean = means.data() + (static_cast<std::size_t>(y) * 100 + x) * 3;
            wrong += !(pixels.At(x, 22 + y) == Bgr{mean[2], mean[1], mean[0]});
        }
    }
    EXPECT_EQ(wrong, 0);
}

// A row that cannot be had (its conversion failed) leaves the canvas as it was: nothing of a
// half-made picture, not even the black fill.
TEST(DrawPreviewFrameTest, LeavesTheCanvasWhenARowCannotBeHad) {
    const std::vector<std::uint8_t> rgb(640 * 480 * 3, 200);
    for (const int failAt : {0, 240, 479}) {
        Canvas canvas;
        CheckedRows rows(rgb, 640, 480, failAt);
        EXPECT_FALSE(DrawPreviewFrame(rows, 640, 480, DisplayOrientation(), canvas.Dc()));
        const BitmapPixels pixels = canvas.Read();
        EXPECT_EQ(pixels.At(0, 0), (Bgr{255, 255, 255})) << failAt;
        EXPECT_EQ(pixels.At(50, 50), (Bgr{255, 255, 255})) << failAt;
    }
}

// A display matrix (a, b; c, d) in 16.16 fixed point, as FFmpeg gives it.
DisplayOrientation Matrix(int a, int b, int c, int d) {
    const std::int32_t matrix[9] = {a * 65536, b * 65536, 0, c * 65536, d * 65536,
                                    0,         0,         0, 1 << 30};
    return DisplayOrientation::FromMatrix(matrix);
}

struct TurnCase {
    const char* name;
    DisplayOrientation orientation;
    Rect drawn;
    // The colours at the centres of the drawn rectangle's quarters: top left, top right, bottom
    // left, bottom right.
    Bgr quarters[4];
};

// A 200 x 100 picture of four coloured quarters, shown with each of the eight turns and mirrors.
// The matrix maps a stored point (p, q) to (a p + c q, b p + d q), y pointing down: FFmpeg's
// rotation of +90 degrees, (0, -1; 1, 0), shows the picture's right edge at the top.
TEST(DrawPreviewFrameTest, ShowsThePictureTurnedAndMirroredAsTheMatrixSays) {
    const Bgr red{0, 0, 255};
    const Bgr green{0, 255, 0};
    const Bgr blue{255, 0, 0};
    const Bgr white{255, 255, 255};
    FramePtr picture = MakePicture(200, 100, [&](int x, int y) {
        return y < 50 ? (x < 100 ? red : green) : (x < 100 ? blue : white);
    });
    const Rect wide{0, 25, 100, 50};
    const Rect tall{25, 0, 50, 100};
    const TurnCase cases[] = {
        {"as stored", DisplayOrientation(), wide, {red, green, blue, white}},
        {"identity matrix", Matrix(1, 0, 0, 1), wide, {red, green, blue, white}},
        {"half turn", Matrix(-1, 0, 0, -1), wide, {white, blue, green, red}},
        {"mirrored", Matrix(-1, 0, 0, 1), wide, {green, red, white, blue}},
        {"upside down", Matrix(1, 0, 0, -1), wide, {blue, white, red, green}},
        {"rotation +90", Matrix(0, -1, 1, 0), tall, {green, white, red, blue}},
        {"rotation -90", Matrix(0, 1, -1, 0), tall, {blue, red, white, green}},
        {"transposed", Matrix(0, 1, 1, 0), tall, {red, blue, green, white}},
        {"transposed the other way", Matrix(0, -1, -1, 0), tall, {white, green, blue, red}},
    };
    for (const TurnCase& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas;
        FrameRows rows(picture.get());
        ASSERT_TRUE(DrawPreviewFrame(rows, 200, 100, c.orientation, canvas.Dc()));
        const BitmapPixels pixels = canvas.Read();
        EXPECT_EQ(DrawnRectangle(pixels), c.drawn);
        const int left = c.drawn.left + c.drawn.width / 4;
        const int right = c.drawn.left + 3 * c.drawn.width / 4;
        const int top = c.drawn.top + c.drawn.height / 4;
        const int bottom = c.drawn.top + 3 * c.drawn.height / 4;
        EXPECT_EQ(pixels.At(left, top), c.quarters[0]);
        EXPECT_EQ(pixels.At(right, top), c.quarters[1]);
        EXPECT_EQ(pixels.At(left, bottom), c.quarters[2]);
        EXPECT_EQ(pixels.At(right, bottom), c.quarters[3]);
    }
}

// A matrix of a free angle, or one that maps everything onto a line, shows the picture as stored.
TEST(DisplayOrientationTest, OtherMatricesLeaveThePictureAsStored) {
    const std::int32_t turn45[9] = {46341, -46341, 0, 46341, 46341, 0, 0, 0, 1 << 30};
    const std::int32_t singular[9] = {0, 0, 0, 0, 0, 0, 0, 0, 1 << 30};
    EXPECT_EQ(DisplayOrientation::FromMatrix(turn45), DisplayOrientation());
    EXPECT_EQ(DisplayOrientation::FromMatrix(singular), DisplayOrientation());
    // A matrix that also scales still turns by its signs.
    EXPECT_EQ(Matrix(0, -2, 3, 0), Matrix(0, -1, 1, 0));
}

}  // namespace

namespace {

// Pixels that are not square: the picture is fitted by its display size, the stored width
// stretched by the pixels' shape; a turned picture is stretched before it is turned.
TEST(DrawPreviewFrameTest, FitsTheDisplaySizeOfPixelsThatAreNotSquare) {
    struct ShapeCase {
        const char* what;
        int width;
        int height;
        AVRational sampleAspect;
        DisplayOrientation orientation;
        Rect drawn;
    };
    const ShapeCase cases[] = {
        {"PAL 16:9", 720, 576, {64, 45}, DisplayOrientation(), {0, 22, 100, 56}},
        {"PAL 4:3", 720, 576, {16, 15}, DisplayOrientation(), {0, 12, 100, 75}},
        {"NTSC 4:3, 8:9", 720, 480, {8, 9}, DisplayOrientation(), {0, 12, 100, 75}},
        {"NTSC 4:3, 10:11", 720, 480, {10, 11}, DisplayOrientation(), {0, 13, 100, 73}},
        {"narrow pixels make a portrait", 200, 100, {1, 4}, DisplayOrientation(), {25, 0, 50, 100}},
        // Shown 400 x 100, turned 100 x 400. (Stretching the turned width instead would give
        // 200 x 200, the whole canvas.)
        {"wide pixels, turned", 200, 100, {2, 1}, Matrix(0, -1, 1, 0), {37, 0, 25, 100}},
    };
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(c.what);
        FramePtr picture = MakePicture(c.width, c.height, [](int, int) {
            return Bgr{40, 90, 200};
        });
        Canvas canvas;
        FrameRows rows(picture.get());
        ASSERT_TRUE(
            DrawPreviewFrame(rows, c.width, c.height, c.orientation, canvas.Dc(), c.sampleAspect));
        EXPECT_EQ(DrawnRectangle(canvas.Read()), c.drawn);
    }
}

TEST(SampleAspectTest, TakesTheFirstValidRatioOfFrameStreamAndCodec) {
    struct ChoiceCase {
        AVRational frame;
        AVRational stream;
        AVRational codec;
        AVRational chosen;
    };
    const ChoiceCase cases[] = {
        {{64, 45}, {1, 1}, {1, 1}, {64, 45}}, {{0, 1}, {8, 9}, {1, 1}, {8, 9}},
        {{0, 0}, {0, 1}, {10, 11}, {10, 11}}, {{-4, 3}, {4, -3}, {0, 1}, {1, 1}},
        {{0, 1}, {0, 1}, {0, 1}, {1, 1}},     {{128, 90}, {0, 1}, {0, 1}, {64, 45}},
    };
    for (const ChoiceCase& c : cases) {
        const AVRational chosen = ChooseSampleAspect(c.frame, c.stream, c.codec);
        EXPECT_EQ(chosen.num, c.chosen.num) << c.frame.num << ":" << c.frame.den;
        EXPECT_EQ(chosen.den, c.chosen.den) << c.frame.num << ":" << c.frame.den;
    }
}

}  // namespace
