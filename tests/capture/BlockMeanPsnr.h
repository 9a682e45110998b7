// The yardstick of the colour tests: how near a thumbnail's drawn rectangle comes to the pixels
// it should hold, as the PSNR of the means of 4 x 4-pixel blocks (so that a picture drawn a little
// softer or dithered is not taken for one drawn in other colours).
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tests/capture/CaptureTestSupport.h"

namespace zelkar::test {

constexpr int kBlock = 4;

// PSNR of the 4 x 4 block means of the thumbnail's rectangle against those of `means` (the
// rectangle's expected pixels); blocks that the rectangle cuts are left out.
inline double BlockMeanPsnr(const BmpFile& bmp, const CanvasRect& rect,
                            const std::vector<std::uint8_t>& means) {
    double squares = 0;
    int count = 0;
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
                const double difference = (drawn[c] - expected[c]) / (kBlock * kBlock);
                squares += difference * difference;
                ++count;
            }
        }
    }
    const double mse = squares / count;
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

}  // namespace zelkar::test
