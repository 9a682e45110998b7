// The decoder of the capture's chosen stream.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "capture/colour/FFmpegOwners.h"

// A decoder context of our own for the stream, filled from the stream's codec parameters and
// opened, with slice threads where the decoder has them, and taking uncleared picture memory when
// this process asks for it (UnclearedPictures.h). Null when no decoder exists for the codec or it
// cannot be set up or opened.
zelkar::capture::UniqueCodecContext OpenDecoder(const AVStream* pStream);
