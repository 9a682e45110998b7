// The shape of a picture's pixels (its sample aspect ratio): anamorphic video (DVD, broadcast,
// HDV) stores pictures narrower or wider than they are shown, and players stretch each pixel by
// this ratio. 720 x 576 pixels of 64:45 are shown as 1024 x 576 (16:9).
#pragma once

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
}

// Square pixels.
constexpr AVRational kSquarePixels{1, 1};

// The first valid ratio of the picture's own, the stream's (the container's) and the codec
// parameters', reduced; square pixels when none is valid (0, negative or unknown).
AVRational ChooseSampleAspect(AVRational frame, AVRational stream, AVRational codec);

// The same for a decoded picture of a stream.
AVRational SampleAspectOf(const AVFrame* pFrame, const AVStream* pStream);
