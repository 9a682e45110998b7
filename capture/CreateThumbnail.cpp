#include "capture/CreateThumbnail.h"

#include <sys/stat.h>

#include <optional>

#include "bitmap/UIComKelDibFile.h"
#include "capture/decode/CaptureParams.h"
#include "capture/worker/CaptureWorker.h"
#include "capture/decode/ParvelaPlayKelPreview.h"
#include "capture/compose/ThumbnailCanvas.h"
#include "capture/decode/VideoFile.h"
#include "platform/kernel/last_error.h"

using zelkar::platform::UniqueFd;

namespace {

// A file as the kernel tells it apart from every other: its device and inode number.
struct FileIdentity {
    dev_t device;
    ino_t inode;
};

std::optional<FileIdentity> IdentityOf(const UniqueFd& fd) {
    struct stat info {};
    if (!fd.IsValid() || ::fstat(fd.Get(), &info) != 0) {
        return std::nullopt;
    }
    return FileIdentity{info.st_dev, info.st_ino};
}

// Whether the output path leads to the video's own file: the same name, a symbolic link to it
// (followed as the writer follows it), a hard link or a bind mount. The thumbnail would take the
// video's place.
bool OutputIsTheVideo(LPCSTR lpszOutputPath, const std::optional<FileIdentity>& video) {
    struct stat info {};
    return video && ::stat(lpszOutputPath, &info) == 0 && info.st_dev == video->device &&
           info.st_ino == video->inode;
}

// Snapshots the drawn canvas and writes it; then the canvas is released and, last, the snapshot.
// An output that is the video is refused as an output that cannot be opened, in use by the
// request itself; the check is made as late as can be, right before the write.
void SaveCanvas(ThumbnailCanvas& canvas, LPCSTR lpszOutputPath,
                const std::optional<FileIdentity>& video) {
    CUIComKelDibFile dibFile(canvas.Deselect());
    if (OutputIsTheVideo(lpszOutputPath, video)) {
        LogOutputOpenFailure(ERROR_SHARING_VIOLATION, lpszOutputPath);
    } else {
        dibFile.SaveFile(lpszOutputPath);
    }
    canvas.Release();
}

}  // namespace

void CreateThumbnail(LPCSTR lpszVideoPath, LPCSTR lpszOutputPath) {
    ThumbnailCanvas canvas;
    CaptureParams params{-1, kWantedPositionSec, 0};
    CParvelaPlayKelPreview preview;
    UniqueFd videoFd = OpenVideoFile(lpszVideoPath);
    const std::optional<FileIdentity> video = IdentityOf(videoFd);
    preview.SaveZelkar(std::move(videoFd), lpszVideoPath, params, canvas.Dc());
    SaveCanvas(canvas, lpszOutputPath, video);
}

void CreateThumbnail(LPCSTR lpszVideoPath, LPCSTR lpszOutputPath,
                     zelkar::capture::CaptureWorker& worker) {
    ThumbnailCanvas canvas;
    UniqueFd videoFd = OpenVideoFile(lpszVideoPath);
    const std::optional<FileIdentity> video = IdentityOf(videoFd);
    if (videoFd.IsValid()) {
        worker.Capture(std::move(videoFd), lpszVideoPath, canvas);
    } else {
        LogVideoOpenFailure(lpszVideoPath);  // as the capture itself records it
    }
    SaveCanvas(canvas, lpszOutputPath, video);
}
