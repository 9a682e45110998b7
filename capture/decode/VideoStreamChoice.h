// Which of a container's streams the capture decodes.
#pragma once

extern "C" {
#include <libavformat/avformat.h>
}

// Whether the stream is a picture attached to the file (cover art: an MP3's or MP4's cover, a
// Matroska file's image attachment) rather than moving video. FFmpeg presents such a picture as a
// video stream of its own whose one packet the stream itself holds.
bool IsAttachedPicture(const AVStream* pStream);

// The index of the stream the capture draws: the last video stream that is not an attached
// picture; in a file without one (an audio file with its cover), the last attached picture;
// -1 when the file holds no video stream at all.
int ChooseVideoStream(const AVFormatContext* pFormatCtx);
