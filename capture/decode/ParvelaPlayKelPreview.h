// The FFmpeg capture of one thumbnail: opens the video, picks its stream, seeks, decodes the
// first picture there and draws it into the canvas.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "capture/decode/CaptureParams.h"
#include "capture/decode/CaptureRecords.h"
#include "capture/decode/CaptureWorkspace.h"
#include "platform/base/windef.h"
#include "platform/kernel/unique_fd.h"

// Writes the record of a video that cannot be opened or read.
void LogVideoOpenFailure(LPCSTR lpszVideoPath);

class CParvelaPlayKelPreview {
public:
    // Captures with what this process has set up and keeps (CaptureWorkspace).
    CParvelaPlayKelPreview() : m_workspace(CaptureWorkspace::OfThisProcess()) {}
    explicit CParvelaPlayKelPreview(CaptureWorkspace& workspace) : m_workspace(workspace) {}

    // Opens the video, chooses its stream (ChooseVideoStream), sets params.iDurationSec, opens the
    // decoder and draws one picture into the canvas behind `hdc`. Returns 1 when the file was opened and
    // its stream information read (picture drawn or not), 0 when the file cannot be opened or
    // read, or no decoder for the chosen stream can be found or opened.
    int SaveZelkar(LPCSTR lpszVideoPath, CaptureParams& params, HDC hdc);

    // The same for the video already opened and checked (OpenVideoFile) as `videoFd`, which it
    // takes over; `lpszVideoPath` names it for the demuxer and the records.
    int SaveZelkar(zelkar::platform::UniqueFd videoFd, LPCSTR lpszVideoPath, CaptureParams& params,
                   HDC hdc);

    // Seeks to the wanted second (half the duration for short videos), decodes up to the first
    // picture, converts it to packed RGB and draws it. An attached picture (cover art) is decoded
    // as it is, without the seek. Returns 0 when the decoder delivered a
    // picture (whether or not converting and drawing it then worked), -1 when none came.
    int VideoPreviewMain(CaptureParams& params, AVCodecContext* pCodecCtx, int iVideoStream,
                         AVFormatContext* pFormatCtx, HDC hdc);

    // Seeks the stream params.iStreamIndex backward to the key picture at or before iSeconds,
    // counted from the stream's start. When that seek fails, goes back to the start of the input.
    void VideoSeek(AVFormatContext* pFormatCtx, CaptureParams& params, int iSeconds);

private:
    CaptureWorkspace& m_workspace;
};
