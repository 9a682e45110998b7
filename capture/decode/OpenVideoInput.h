// Opening a video's container for the capture, from a descriptor of a regular file.
#pragma once

extern "C" {
#include <libavformat/avformat.h>
}

#include "capture/decode/DescriptorIo.h"
#include "platform/base/windef.h"
#include "platform/kernel/unique_fd.h"

// One opened video: its format context and the reader the context demuxes from. Both are
// released when the owner goes away, the context first (FFmpeg's closing of an input leaves a
// reader of the caller's own to the caller).
class VideoInput {
public:
    VideoInput() = default;
    ~VideoInput() { Close(); }
    VideoInput(const VideoInput&) = delete;
    VideoInput& operator=(const VideoInput&) = delete;

    // Opens the file at `lpszPath` as OpenVideoFile does, then its container from that same
    // descriptor. 0 on success, else a negative FFmpeg error code.
    int Open(LPCSTR lpszPath);

    // Opens the container of the regular file behind `fd`, which it takes over. `lpszPath` names
    // the file for the demuxer only: its extension guides the probing of raw streams, and the
    // files a container names are looked for beside it (see OpenNamedFile). 0 or a negative
    // FFmpeg error code.
    int OpenDescriptor(zelkar::platform::UniqueFd fd, LPCSTR lpszPath);

    // The opened input; null when none is open.
    AVFormatContext* FormatContext() const { return m_pFormatCtx; }

    // Closes the input and frees its reader; nothing when none is open.
    void Close();

private:
    AVFormatContext* m_pFormatCtx = nullptr;
    DescriptorIo m_pIo;
};

// The opening of a file that a container names (a track file of a package, say), installed as
// the format context's io_open: only a local path, with or without "file:", and only a regular
// file, opened as OpenVideoFile opens the video itself. Any other address is refused. In the
// capture worker this open always fails: the lock-down refuses every open (EACCES), so there a
// container gets none of the files it names and the demuxer does as it does for a missing file.
// Only a capture in the calling process (CreateThumbnail without a worker) can open them.
int OpenNamedFile(AVFormatContext* pFormatCtx, AVIOContext** ppIo, const char* lpszUrl, int iFlags,
                  AVDictionary** ppOptions);
// Its closing, installed as io_close2.
int CloseNamedFile(AVFormatContext* pFormatCtx, AVIOContext* pIo);
