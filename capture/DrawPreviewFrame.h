// Draws the decoded picture of a request into the thumbnail canvas.
#pragma once

extern "C" {
#include <libavutil/frame.h>
}

#include "platform/base/windef.h"

// The canvas's width and height in pixels: the job makes it this size, and the composition fills
// it and fits the picture into it.
constexpr int kCanvasSize = 100;

// Paints the canvas behind `hdc` black and stretches the picture into the largest centred
// rectangle of its proportions that fits the 100 x 100 canvas. pFrameRGB->data[0] and
// linesize[0] describe the picture as packed RGB24 rows, top to bottom, of iWidth x iHeight
// pixels.
void DrawPreviewFrame(const AVFrame* pFrameRGB, int iWidth, int iHeight, HDC hdc);
