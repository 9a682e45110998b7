// Opening a video file into a format context that the caller allocated.
#pragma once

extern "C" {
#include <libavformat/avformat.h>
}

#include "platform/base/windef.h"

// Opens the file at `lpszPath` into *ppFormatCtx (allocated by the caller with
// avformat_alloc_context). Returns 0 on success, else a negative FFmpeg error code; on failure
// FFmpeg has freed the context and set *ppFormatCtx to null.
int OpenVideoInput(AVFormatContext** ppFormatCtx, LPCSTR lpszPath);
