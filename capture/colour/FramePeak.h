// The brightest signal of a picture, as players measure it to fit their tone curve to the picture
// rather than to the stream's nominal peak: a picture whose light stays well below that peak is
// then not darkened for highlights it does not hold.
#pragma once

extern "C" {
#include <libavutil/frame.h>
}

#include "capture/colour/YuvReading.h"

// The light of the brightest red, green or blue of a YUV picture as its colour says to read it,
// in nits: PQ's absolute light, HLG's on its 1,000-nit display. Infinite when the picture cannot
// be measured.
double PeakNitsOf(const AVFrame* pFrame, const PictureColour& colour);
