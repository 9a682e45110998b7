// Packets whose bytes are encrypted. A demuxer that reads an encrypted track (an MP4's Common
// Encryption) without its key hands the packets on as they are, each saying how it is encrypted.
// Some of them still decode, into noise: in the 'cbcs' and 'cenc' subsample layouts the slice
// headers stay clear and only the slice data is encrypted. None of them shows the picture.
#pragma once

#include <cerrno>

extern "C" {
#include <libavcodec/avcodec.h>
}

// What the decode loop reports for an encrypted packet that it does not decode: FFmpeg's
// "permission denied", as the key is withheld.
inline constexpr int kEncryptedPacketError = AVERROR(EACCES);

// Whether some of the packet's bytes are encrypted: it carries encryption information whose
// whole sample is encrypted or one of whose subsamples has protected bytes. A packet of an
// encrypted track whose subsamples are all clear (a track's clear lead) is not.
bool IsEncryptedPacket(const AVPacket* pPacket);
