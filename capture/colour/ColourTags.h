// A decoded picture's colour tags, each a value its FFmpeg enumeration names.
//
// Some decoders copy a tag from the bitstream as it stands: MPEG-2's sequence display extension
// may say any byte for its primaries, transfer and matrix, and the picture then carries 129 where
// the enumeration names 0 to 22. Loading such a field as its enumeration is undefined behaviour,
// so each field is read as the integer it holds, and a value that no name of the enumeration has
// counts as "unspecified": the picture is converted as an untagged one.
#pragma once

extern "C" {
#include <libavutil/frame.h>
}

struct ColourTags {
    AVColorPrimaries primaries = AVCOL_PRI_UNSPECIFIED;
    AVColorTransferCharacteristic transfer = AVCOL_TRC_UNSPECIFIED;
    AVColorSpace matrix = AVCOL_SPC_UNSPECIFIED;
    AVColorRange range = AVCOL_RANGE_UNSPECIFIED;

    // The tags of pFrame, the unnamed ones made "unspecified".
    static ColourTags Of(const AVFrame* pFrame);
};
