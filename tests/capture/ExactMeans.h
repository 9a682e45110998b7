// The halftone stretch's result computed directly from its definition, for tests to hold the
// drawing against.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zelkar::test {

// The mean under every drawn pixel of a packed 3-byte picture shrunk (or enlarged) to drawWidth x
// drawHeight, in the picture's byte order. Destination pixel d of an axis scaled from S to D covers
// [d*S/D, (d+1)*S/D) of the picture; each picture pixel counts with the area it shares with it; the
// sum is divided by the footprint's area, rounded to nearest.
inline std::vector<std::uint8_t> ExactMeans(const std::vector<std::uint8_t>& rgb, int width,
                                            int height, int drawWidth, int drawHeight) {
    auto overlap = [](long long d, long long s, long long S, long long D) {
        const long long lo = std::max(d * S, s * D);
        const long long hi = std::min((d + 1) * S, (s + 1) * D);
        return std::max(0LL, hi - lo);
    };
    std::vector<std::uint8_t> means;
    const unsigned long long area = static_cast<unsigned long long>(width) * height;
    for (int dy = 0; dy < drawHeight; ++dy) {
        for (int dx = 0; dx < drawWidth; ++dx) {
            for (int channel = 0; channel < 3; ++channel) {
                unsigned long long sum = 0;
                for (int sy = dy * height / drawHeight; sy < height; ++sy) {
                    const long long wy = overlap(dy, sy, height, drawHeight);
                    if (wy == 0) {
                        break;
                    }
                    for (int sx = dx * width / drawWidth; sx < width; ++sx) {
                        const long long wx = overlap(dx, sx, width, drawWidth);
                        if (wx == 0) {
                            break;
                        }
                        sum += static_cast<unsigned long long>(wx * wy) *
                               rgb[(static_cast<std::size_t>(sy) * width + sx) * 3 + channel];
                    }
                }
                means.push_back(static_cast<std::uint8_t>((sum + area / 2) / area));
            }
        }
    }
    return means;
}

}  // namespace zelkar::test
