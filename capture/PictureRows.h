// The rows of a picture as the composition reads them.
#pragma once

#include <cstddef>
#include <cstdint>

// The packed RGB24 rows (red, green, blue) of a picture, top to bottom. The composition never asks
// for a row before the row it asked for last (it may ask for one it was already given).
class PictureRows {
public:
    virtual ~PictureRows() = default;
    // Row y and the rows after it that are at hand: returns row y (its first 3 x width bytes are
    // the picture's) and sets `count` to how many rows, at least 1, lie `stride` bytes apart from
    // it on. Null when row y cannot be had.
    virtual const std::uint8_t* Rows(int y, int& count, std::ptrdiff_t& stride) = 0;
};
