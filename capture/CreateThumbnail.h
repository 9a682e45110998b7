// The thumbnail job: one request, from the two paths to the BMP file.
#pragma once

#include "platform/base/windef.h"

// Draws one picture of the video at `lpszVideoPath` letterboxed into a 100 x 100 canvas and
// writes the canvas as a BMP file at `lpszOutputPath`. The file is written whatever the capture
// gave: when nothing was drawn it holds the canvas as created. Outcomes are reported only
// through the logs.
void CreateThumbnail(LPCSTR lpszVideoPath, LPCSTR lpszOutputPath);
