// The rows of a picture as the composition reads them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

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

// A picture's rows as more than one thread may read them: one reader per thread, and the threads
// to share the reading among.
class PictureReaders {
public:
    virtual ~PictureReaders() = default;
    // How many readers there are: threads 0 to Threads() - 1.
    virtual int Threads() const = 0;
    // The rows as thread `thread` reads them.
    virtual PictureRows& Reader(int thread) = 0;
    // Runs work(part, thread) once for each part in [0, parts), spread over the threads; returns
    // when every part has run. `work` must not throw.
    virtual void Share(int parts, const std::function<void(int part, int thread)>& work) = 0;
};
