// The yardsticks of the colour tests: how near a thumbnail's drawn rectangle comes to the pixels
// it should hold, on the means of 4 x 4-pixel blocks (so that a picture drawn a little softer or
// dithered is not taken for one drawn in other colours):
//   - the PSNR of the block means;
//   - the chroma distance: the mean, over the blocks whose expected luma is above 8 (of 255), of
//     the distance between the BT.709 colour differences (Cb, Cr) of the two block means, in
//     8-bit units. A dark scene hides a wrong hue from the PSNR; the chroma distance does not.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tests/capture/CaptureTestSupport.h"

namespace zelkar::test {

constexpr int kBlock = 4;

// Calls visit(drawn, expected) with the mean red, green and blue of every 4 x 4 block of the
// thumbnail's rectangle and of `means` (the rectangle's expected pixels); blocks that the
// rectangle cuts are left out.
template <typename Visit>
void ForEachBlockMean(const BmpFile& bmp, const CanvasRect& rect,
                      const std::vector<std::uint8_t>& means, Visit visit) {
    for (int by = 0; by + kBlock <= rect.height; by += kBlock) {
        for (int bx = 0; bx + kBlock <= rect.width; bx += kBlock) {
            double drawn[3] = {0, 0, 0};
            double expected[3] = {0, 0, 0};
            for (int y = by; y < by + kBlock; ++y) {
                for (int x = bx; x < bx + kBlock; ++x) {
                    const Rgb pixel = bmp.At(rect.left + x, rect.top + y);
                    drawn[0] += pixel.r;
                    drawn[1] += pixel.g;
                    drawn[2] += pixel.b;
                    const std::uint8_t* mean =
                        means.data() + (static_cast<std::size_t>(y) * rect.width + x) * 3;
                    for (int c = 0; c < 3; ++c) {
                        expected[c] += mean[c];
                    }
                }
            }
            for (int c = 0; c < 3; ++c) {
                drawn[c] /= kBlock * kBlock;
                expected[c] /= kBlock * kBlock;
            }
            visit(drawn, expected);
        }
    }
}

// PSNR of the 4 x 4 block means of the thumbnail's rectangle against those of `means`.
inline double BlockMeanPsnr(const BmpFile& bmp, const CanvasRect& rect,
                            const std::vector<std::uint8_t>& means) {
    double squares = 0;
    int count = 0;
    ForEachBlockMean(bmp, rect, means, [&](const double* drawn, const double* expected) {
        for (int c = 0; c < 3; ++c) {
            const double difference = drawn[c] - expected[c];
            squares += difference * difference;
            ++count;
        }
    });
    const double mse = squares / count;
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// The chroma distance of the thumbnail's rectangle from `means`; 0 when no block is bright enough.
inline double BlockChromaDistance(const BmpFile& bmp, const CanvasRect& rect,
                                  const std::vector<std::uint8_t>& means) {
    constexpr double kDarkest = 8.0;
    auto colourDifferences = [](const double* rgb, double& y, double& cb, double& cr) {
        y = 0.2126 * rgb[0] + 0.7152 * rgb[1] + 0.0722 * rgb[2];
        cb = (rgb[2] - y) / 1.8556;
        cr = (rgb[0] - y) / 1.5748;
    };
    double sum = 0;
    int count = 0;
    ForEachBlockMean(bmp, rect, means, [&](const double* drawn, const double* expected) {
        double y = 0;
        double cb = 0;
        double cr = 0;
        colourDifferences(expected, y, cb, cr);
        if (y <= kDarkest) {
            return;
        }
        double drawnY = 0;
        double drawnCb = 0;
        double drawnCr = 0;
        colourDifferences(drawn, drawnY, drawnCb, drawnCr);
        sum += std::hypot(drawnCb - cb, drawnCr - cr);
        ++count;
    });
    return count == 0 ? 0.0 : sum / count;
}

}  // namespace zelkar::test
