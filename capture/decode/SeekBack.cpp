#include "capture/decode/SeekBack.h"

#include "capture/colour/FFmpegOwners.h"

namespace {

// Puts the input at the packet at `place`. A byte position is exact where the demuxer can start
// reading at any byte (MPEG-TS and MPEG-PS find their next packet there, as they would after any
// seek of theirs); other demuxers seek by time, backward, to the key picture at that time.
bool SeekToPlace(AVFormatContext* pFormatCtx, int iStreamIndex, const PacketPlace& place) {
    if (place.llPos >= 0 && (pFormatCtx->iformat->flags & AVFMT_NO_BYTE_SEEK) == 0 &&
        av_seek_frame(pFormatCtx, -1, place.llPos, AVSEEK_FLAG_BYTE) >= 0) {
        return true;
    }
    return place.llTime != AV_NOPTS_VALUE &&
           av_seek_frame(pFormatCtx, iStreamIndex, place.llTime, AVSEEK_FLAG_BACKWARD) >= 0;
}

// Puts the input at its first packet. Where the demuxer can start reading at any byte, that is
// its first byte: a seek to the start time would land after the first packets of a stream whose
// first decoding time comes before its first presentation time (MPEG-TS with pictures held back).
void SeekToFirstPacket(AVFormatContext* pFormatCtx, int iStreamIndex) {
    if ((pFormatCtx->iformat->flags & AVFMT_NO_BYTE_SEEK) == 0 &&
        av_seek_frame(pFormatCtx, -1, 0, AVSEEK_FLAG_BYTE) >= 0) {
        return;
    }
    SeekToStart(pFormatCtx, iStreamIndex);
}

}  // namespace

void SeekToStart(AVFormatContext* pFormatCtx, int iStreamIndex) {
    const AVStream* pStream = pFormatCtx->streams[iStreamIndex];
    const std::int64_t llStart = pStream->start_time != AV_NOPTS_VALUE ? pStream->start_time : 0;
    if (av_seek_frame(pFormatCtx, iStreamIndex, llStart, AVSEEK_FLAG_BACKWARD) >= 0) {
        return;
    }
    // Inputs that cannot seek by time (raw streams without an index) can still go back to
    // their first byte.
    av_seek_frame(pFormatCtx, -1, 0, AVSEEK_FLAG_BYTE);
}

bool SeekToKeyPictureBefore(AVFormatContext* pFormatCtx, int iStreamIndex,
                            const std::optional<PacketPlace>& landing) {
    const zelkar::capture::UniquePacket packet = zelkar::capture::NewPacket();
    if (packet == nullptr) {
        return false;
    }
    SeekToFirstPacket(pFormatCtx, iStreamIndex);
    bool bAnyBefore = false;
    std::optional<PacketPlace> key;
    while (av_read_frame(pFormatCtx, packet.get()) >= 0) {
        const AVPacket* pPacket = packet.get();
        if (pPacket->stream_index == iStreamIndex) {
            const PacketPlace place = PacketPlace::Of(pPacket);
            if (landing && !place.IsBefore(*landing)) {
                av_packet_unref(packet.get());
                break;
            }
            bAnyBefore = true;
            if ((pPacket->flags & AV_PKT_FLAG_KEY) != 0) {
                key = place;
            }
        }
        av_packet_unref(packet.get());
    }
    if (!bAnyBefore) {
        return false;
    }
    if (!key || !SeekToPlace(pFormatCtx, iStreamIndex, *key)) {
        SeekToFirstPacket(pFormatCtx, iStreamIndex);
    }
    return true;
}
