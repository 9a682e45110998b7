#include "capture/CreateThumbnail.h"

#include <sys/stat.h>

#include <optional>

#include "bitmap/UIComKelDibFile.h"
#include "capture/decode/CaptureParams.h"
#include "capture/worker/CaptureWorker.h"
#include "capture/decode/ParvelaPlayKelPreview.h"
#include "capture/compose/ThumbnailCanvas.h"
#include "capture/decode/VideoFile.h"
#include "log/LogSettings.h"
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

std::optional<FileIdentity> IdentityOf(LPCSTR lpszPath) {
    struct stat info {};
    if (::stat(lpszPath, &info) != 0) {
        return std::nullopt;
    }
    return FileIdentity{info.st_dev, info.st_ino};
}

bool operator==(const FileIdentity& a, const FileIdentity& b) {
    return a.device == b.device && a.inode == b.inode;
}

// Whether the output path leads to a file the request itself uses: the same name, a symbolic
// link (followed as the writer follows it), a hard link or a bind mount of the video, whose place
// the thumbnail would take, or of a log, which the request's records go to.
bool OutputIsInUse(LPCSTR lpszOutputPath, const std::optional<FileIdentity>& video) {
    const std::optional<FileIdentity> output = IdentityOf(lpszOutputPath);
    if (!output) {
        return false;
    }
    return output == video || output == IdentityOf(LogFilePath(g_strInfoLogName)) ||
           output == IdentityOf(LogFilePath(g_strErrorLogName));
}

// Snapshots the drawn canvas and writes it; then the canvas is released and, last, the snapshot.
// An output in use by the request itself is refused as an output that cannot be opened; the
// check is made as late as can be, right before the write.
void SaveCanvas(ThumbnailCanvas& canvas, LPCSTR lpszOutputPath,
                const std::optional<FileIdentity>& video) {
    CUIComKelDibFile dibFile(canvas.Deselect());
    if (OutputIsInUse(lpszOutputPath, video)) {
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
