// The decoding of a picture attached to the file (cover art), which is taken as it is: it has no
// time to seek to, and the packets of the input never hold it after a seek in every container
// (an MP4's cover lies at time 0, so the seek to the wanted second finds nothing).
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "capture/decode/FirstPicture.h"

// Whether the stream holds its picture itself: an attached picture whose packet the demuxer gave.
bool HoldsAttachedPicture(const AVStream* pStream);

// Decodes the stream's own packet (HoldsAttachedPicture) into pFrame, draining the decoder after
// it. pPacket is left holding a reference to that packet. True when a picture came; a packet that
// fails to decode is reported to onDecodeFailure.
bool DecodeAttachedPicture(AVCodecContext* pCodecCtx, const AVStream* pStream, AVPacket* pPacket,
                           AVFrame* pFrame, const DecodeFailure& onDecodeFailure);
