// Going back in the input: to its start, and to the key picture before the place where a seek
// landed.
//
// A seek lands where the demuxer's index or search puts it. Demuxers that search the file by
// timestamps (MPEG-TS, MPEG-PS) land on the last packet at or before the wanted time, key picture
// or not; the decoder then waits for the next key picture, and in a video's last group of
// pictures none follows: the input ends without a picture. The key picture that begins the group
// lies before the landing, and reading from the start finds it.
#pragma once

#include <optional>

extern "C" {
#include <libavformat/avformat.h>
}

#include "capture/decode/FirstPicture.h"

// Puts the input back at its first picture after a seek that failed and may have left it
// anywhere, the end of the file included.
void SeekToStart(AVFormatContext* pFormatCtx, int iStreamIndex);

// Reads stream iStreamIndex from the start up to `landing` (none: to the end of the input) and
// puts the input at the last packet marked key before it; at the start when none of the packets
// before it is marked key. False, the input left anywhere, when no packet of the stream lies
// before the landing: there is nothing earlier to decode.
bool SeekToKeyPictureBefore(AVFormatContext* pFormatCtx, int iStreamIndex,
                            const std::optional<PacketPlace>& landing);
