// Draws the decoded picture of a request into the thumbnail canvas.
#pragma once

extern "C" {
#include <libavutil/frame.h>
}

#include "capture/compose/DisplayOrientation.h"
#include "capture/compose/PictureRows.h"
#include "capture/compose/SampleAspect.h"
#include "platform/base/windef.h"

// The canvas's width and height in pixels: the job makes it this size, and the composition fills
// it and fits the picture into it.
constexpr int kCanvasSize = 100;

// Paints the canvas behind `hdc` black and draws the picture of iWidth x iHeight stored pixels,
// shown as `orientation` says, into the largest centred rectangle of its shown proportions that
// fits the 100 x 100 canvas. The shown proportions are those of its display size: the stored
// width stretched by the pixels' `sampleAspect`, then turned. Each drawn pixel is the exact mean of
// the picture's pixels under it (the halftone stretch), computed from the rows as they come, so no
// full-size copy is made; the drawn rows are shared among the picture's readers. Returns false,
// leaving the canvas as it was, when a row of the picture cannot be had.
bool DrawPreviewFrame(PictureReaders& picture, int iWidth, int iHeight,
                      const DisplayOrientation& orientation, HDC hdc,
                      AVRational sampleAspect = kSquarePixels);

// The same with one reader, on the calling thread.
bool DrawPreviewFrame(PictureRows& picture, int iWidth, int iHeight,
                      const DisplayOrientation& orientation, HDC hdc,
                      AVRational sampleAspect = kSquarePixels);

// The same for a whole packed RGB24 picture, pFrameRGB->data[0] and linesize[0] describing its
// rows, shown as stored.
void DrawPreviewFrame(const AVFrame* pFrameRGB, int iWidth, int iHeight, HDC hdc);
