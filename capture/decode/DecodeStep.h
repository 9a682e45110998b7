// One step of the decoder through FFmpeg's send-and-receive interface.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
}

// What one decoding step gave: a picture, nothing yet, or (any negative value) FFmpeg's error
// code of the failure.
constexpr int kDecodedPicture = 1;
constexpr int kDecodedNothing = 0;

// Sends one packet to the decoder and takes the first picture it has ready into `pFrame`.
// A failure is a negative result of sending, or of receiving other than "again" and end of
// stream; "again" means the packet gave no picture (yet).
int DecodePacket(AVCodecContext* pCodecCtx, const AVPacket* pPacket, AVFrame* pFrame);

// At the end of the input: tells the decoder that no packet follows and takes the first picture
// it still held back (decoders that reorder pictures keep some until they are drained). True
// when a picture came.
bool DrainDecoder(AVCodecContext* pCodecCtx, AVFrame* pFrame);
