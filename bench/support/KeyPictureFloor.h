// The floor of a thumbnail: what any thumbnailer must do to have the picture near the tenth
// second, and nothing more. Open the file, read its stream information, open the decoder of its
// video stream as the capture opens it (with its threads), seek to the key picture at or before the
// tenth second (half the length for a video not longer than that), decode that key picture alone
// and drain the decoder.
#pragma once

#include <string>

#include <benchmark/benchmark.h>

extern "C" {
#include <libavutil/frame.h>
}

namespace zelkar::bench {

// Leaves the key picture in `picture`; false when there is none.
bool DecodeKeyPictureAlone(const std::string& path, AVFrame* picture);

// Times the floor of the video at `path`, once per iteration of `state`.
void TimeKeyPictureFloor(benchmark::State& state, const std::string& path);

}  // namespace zelkar::bench
