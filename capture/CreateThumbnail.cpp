#include "capture/CreateThumbnail.h"

#include "bitmap/UIComKelDibFile.h"
#include "capture/CaptureParams.h"
#include "capture/CaptureWorker.h"
#include "capture/ParvelaPlayKelPreview.h"
#include "capture/ThumbnailCanvas.h"
#include "capture/VideoFile.h"

namespace {

// Snapshots the drawn canvas and writes it; then the canvas is released and, last, the snapshot.
void SaveCanvas(ThumbnailCanvas& canvas, LPCSTR lpszOutputPath) {
    CUIComKelDibFile dibFile(canvas.Deselect());
    dibFile.SaveFile(lpszOutputPath);
    canvas.Release();
}

}  // namespace

void CreateThumbnail(LPCSTR lpszVideoPath, LPCSTR lpszOutputPath) {
    ThumbnailCanvas canvas;
    CaptureParams params{-1, kWantedPositionSec, 0};
    CParvelaPlayKelPreview preview;
    preview.SaveZelkar(lpszVideoPath, params, canvas.Dc());
    SaveCanvas(canvas, lpszOutputPath);
}

void CreateThumbnail(LPCSTR lpszVideoPath, LPCSTR lpszOutputPath,
                     zelkar::capture::CaptureWorker& worker) {
    ThumbnailCanvas canvas;
    zelkar::platform::UniqueFd videoFd = OpenVideoFile(lpszVideoPath);
    if (videoFd.IsValid()) {
        worker.Capture(std::move(videoFd), lpszVideoPath, canvas);
    } else {
        LogVideoOpenFailure(lpszVideoPath);  // as the capture itself records it
    }
    SaveCanvas(canvas, lpszOutputPath);
}
