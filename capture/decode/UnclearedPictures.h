// Picture memory that the decoders do not clear first. FFmpeg clears each new picture buffer so
// that a picture a damaged stream leaves unfinished shows nothing of what the memory held before.
// A process whose memory holds nothing but the one video it decodes has nothing to hide from that
// video, and the clearing is dear: a 4K key picture of an open group comes with the reference
// pictures it names, which the decoder makes up whole in grey, and a 10-bit one clears some
// 100 MB before it decodes a row.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
}

// Whether the decoders opened from now on in this process take their pictures' memory uncleared
// (OpenDecoder). Off unless set.
void SetUnclearedPictures(bool bUncleared);
bool UnclearedPictures();

// A get_buffer2 callback: the picture's planes laid out as FFmpeg's own allocator lays them out
// (the codec's aligned size, aligned rows, room after each plane for reads past its end), each in
// a buffer of its own, not cleared. Formats it does not lay out itself (hardware, palettes) and
// decoders that do not take pictures from the callback get FFmpeg's own.
int GetUnclearedPicture(AVCodecContext* pCodecCtx, AVFrame* pFrame, int iFlags);
