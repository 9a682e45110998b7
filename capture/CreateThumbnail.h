// The thumbnail job: one request, from the two paths to the BMP file.
#pragma once

#include "platform/base/windef.h"

namespace zelkar::capture {
class CaptureWorker;
}

// Draws one picture of the video at `lpszVideoPath` letterboxed into a 100 x 100 canvas and
// writes the canvas as a BMP file at `lpszOutputPath`. The file is written whatever the capture
// gave: when nothing was drawn it holds the canvas as created. An output path that leads to the
// video's own file or to one of the logs (by its name, a symbolic or a hard link) is refused as
// an output that cannot be opened, and that file is left as it is. Outcomes are reported only
// through the logs. The capture runs in this process.
void CreateThumbnail(LPCSTR lpszVideoPath, LPCSTR lpszOutputPath);

// The same with the capture run by `worker`, a locked-down process: the video is opened and
// checked here and decoded there. The records and the file are those of the job above; a capture
// that the worker does not finish (it dies, overruns its time or answers nonsense) leaves the
// canvas black and adds one error record (CaptureWorker::Capture).
void CreateThumbnail(LPCSTR lpszVideoPath, LPCSTR lpszOutputPath,
                     zelkar::capture::CaptureWorker& worker);
