// The brightest signal of a picture, as players measure it to fit their tone curve to the picture
// rather than to the stream's nominal peak: a picture whose light stays well below that peak is
// then not darkened for highlights it does not hold.
#pragma once

extern "C" {
#include <libavutil/frame.h>
}

#include "capture/colour/LightMapping.h"

// The largest signal (0..1) of red, green or blue of a planar YUV picture read as `reading` says.
float PeakSignal(const AVFrame* pFrame, const YuvReading& reading);

// The same for a YUV picture of any format, as its colour says to read it; 1 when it cannot be
// measured.
float PeakSignalOf(const AVFrame* pFrame, const PictureColour& colour);
