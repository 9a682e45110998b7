#include "capture/CreateThumbnail.h"

#include "bitmap/UIComKelDibFile.h"
#include "capture/CaptureParams.h"
#include "capture/DrawPreviewFrame.h"
#include "capture/ParvelaPlayKelPreview.h"
#include "platform/gdi/CBitmap.h"
#include "platform/gdi/gdi.h"

namespace {

constexpr int kWantedPositionSec = 10;

}  // namespace

void CreateThumbnail(LPCSTR lpszVideoPath, LPCSTR lpszOutputPath) {
    CaptureParams params{-1, kWantedPositionSec, 0};

    // The canvas: a screen-compatible bitmap selected into a memory context. The bitmap is made
    // compatible with the screen context, which gives it the display's pixel format.
    HDC hScreenDC = GetDC(nullptr);
    HDC hCanvasDC = CreateCompatibleDC(hScreenDC);
    CBitmap canvasBitmap;
    canvasBitmap.Attach(CreateCompatibleBitmap(hScreenDC, kCanvasSize, kCanvasSize));
    HGDIOBJ hReplacedBitmap = SelectObject(hCanvasDC, canvasBitmap.GetSafeHandle());

    CParvelaPlayKelPreview preview;
    preview.SaveZelkar(lpszVideoPath, params, hCanvasDC);

    // The snapshot reads the bitmap's pixels, which needs a bitmap selected nowhere.
    SelectObject(hCanvasDC, hReplacedBitmap);
    CUIComKelDibFile dibFile(canvasBitmap);
    dibFile.SaveFile(lpszOutputPath);

    canvasBitmap.DeleteObject();
    ReleaseDC(nullptr, hScreenDC);
    DeleteDC(hCanvasDC);
    // The snapshot, destroyed on leaving, frees its buffers last.
}
