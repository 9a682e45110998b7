#include "capture/decode/FirstPicture.h"

#include "capture/decode/DecodeStep.h"
#include "capture/decode/EncryptedPacket.h"

namespace {

// A decoder that reorders pictures shows the key picture once it holds more pictures than its
// reordering depth, and no depth exceeds the sixteen pictures of the largest H.264 and HEVC
// picture buffer. A picture that could come out before the key picture is therefore among the
// sixteen that follow it in decoding order.
constexpr int kMostHeldPictures = 16;

// Packets of other streams read ahead on the way; beyond this many (a file that holds far more
// of something else than of its video), the decode loop is left to find out.
constexpr int kMostOtherPackets = 256;

bool IsVideoPacketOf(const AVPacket* pPacket, int iVideoStream) {
    return pPacket->stream_index == iVideoStream;
}

// Whether draining the decoder right after the key packet gives the picture that the decode loop
// would give first: the key packet's own picture. The key packet has been sent and gave nothing
// yet, so the decoder holds its picture back (or the packet shows none).
bool KeyPictureComesFirst(const AVCodecContext* pCodecCtx, const AVStream* pStream,
                          const AVPacket* pKey, PacketReader& reader) {
    if ((pKey->flags & AV_PKT_FLAG_KEY) == 0 || (pKey->flags & AV_PKT_FLAG_CORRUPT) != 0) {
        return false;
    }
    // A decoder that cannot hold pictures has none to drain.
    if ((pCodecCtx->codec->capabilities & AV_CODEC_CAP_DELAY) == 0) {
        return false;
    }
    // Without reordering, pictures come out in the order of their packets: the first is the key
    // packet's, if it shows one at all (which the drain tells).
    const AVCodecDescriptor* pDescriptor = avcodec_descriptor_get(pCodecCtx->codec_id);
    if (pDescriptor == nullptr || (pDescriptor->props & AV_CODEC_PROP_REORDER) == 0) {
        return true;
    }
    // A packet of an interlaced stream may hold only one field of the picture, which the next
    // packet completes. (Containers do not always say; the drained picture is checked as well.)
    const AVFieldOrder fieldOrder = pStream->codecpar->field_order;
    if (fieldOrder != AV_FIELD_PROGRESSIVE && fieldOrder != AV_FIELD_UNKNOWN) {
        return false;
    }
    // With reordering, a picture shown before the key picture (a leading picture of an open group)
    // has an earlier presentation time; one of unknown time might be such a picture.
    if (pKey->pts == AV_NOPTS_VALUE) {
        return false;
    }
    int iSeen = 0;
    int iOthers = 0;
    while (iSeen < kMostHeldPictures) {
        const AVPacket* pNext = reader.ReadAhead();
        if (pNext == nullptr) {
            if (!reader.Ended()) {
                return false;  // no memory to look further
            }
            break;
        }
        if (!IsVideoPacketOf(pNext, pKey->stream_index)) {
            if (++iOthers > kMostOtherPackets) {
                return false;
            }
            continue;
        }
        if (pNext->pts == AV_NOPTS_VALUE || pNext->pts <= pKey->pts) {
            return false;
        }
        ++iSeen;
    }
    return true;
}

// Drains the decoder after the key packet: true when its first picture is the key packet's own,
// whole picture. An interlaced picture may lack the field that the next packet would have given.
bool DrainKeyPicture(AVCodecContext* pCodecCtx, const AVPacket* pKey, AVFrame* pFrame) {
    if (avcodec_send_packet(pCodecCtx, nullptr) < 0 ||
        avcodec_receive_frame(pCodecCtx, pFrame) < 0) {
        return false;
    }
    const AVCodecDescriptor* pDescriptor = avcodec_descriptor_get(pCodecCtx->codec_id);
    const bool bReorders =
        pDescriptor != nullptr && (pDescriptor->props & AV_CODEC_PROP_REORDER) != 0;
    if ((!bReorders || pFrame->pts == pKey->pts) && pFrame->interlaced_frame == 0) {
        return true;
    }
    av_frame_unref(pFrame);
    return false;
}

}  // namespace

PacketPlace PacketPlace::Of(const AVPacket* pPacket) {
    return PacketPlace{pPacket->pos, pPacket->dts != AV_NOPTS_VALUE ? pPacket->dts : pPacket->pts};
}

bool PacketPlace::IsBefore(const PacketPlace& other) const {
    if (llPos >= 0 && other.llPos >= 0) {
        return llPos < other.llPos;
    }
    return llTime != AV_NOPTS_VALUE && other.llTime != AV_NOPTS_VALUE && llTime < other.llTime;
}

int PacketReader::Read(AVPacket* pPacket) {
    if (!m_ahead.empty()) {
        av_packet_move_ref(pPacket, m_ahead.front().get());
        m_ahead.pop_front();
        return 0;
    }
    if (m_iEnd < 0) {
        return m_iEnd;
    }
    return ReadNext(pPacket);
}

int PacketReader::ReadNext(AVPacket* pPacket) {
    int iResult = av_read_frame(m_pFormatCtx, pPacket);
    if (iResult >= 0 && m_pEnd != nullptr && pPacket->stream_index == m_iStream &&
        !PacketPlace::Of(pPacket).IsBefore(*m_pEnd)) {
        av_packet_unref(pPacket);
        iResult = AVERROR_EOF;
    }
    if (iResult < 0) {
        m_iEnd = iResult;
    }
    return iResult;
}

const AVPacket* PacketReader::ReadAhead() {
    if (m_iEnd < 0) {
        return nullptr;
    }
    zelkar::capture::UniquePacket packet = zelkar::capture::NewPacket();
    if (packet == nullptr || ReadNext(packet.get()) < 0) {
        return nullptr;
    }
    m_ahead.push_back(std::move(packet));
    return m_ahead.back().get();
}

FirstPictureWay ReadFirstPicture(AVFormatContext* pFormatCtx, AVCodecContext* pCodecCtx,
                                 int iVideoStream, AVPacket* pPacket, AVFrame* pFrame,
                                 const DecodeFailure& onDecodeFailure,
                                 const DecodeStretch& stretch) {
    PacketReader reader(pFormatCtx, iVideoStream, stretch.pEnd);
    bool bFirstOfStream = true;
    for (;;) {
        if (reader.Read(pPacket) < 0) {
            return DrainDecoder(pCodecCtx, pFrame) ? FirstPictureWay::DecodeLoop
                                                   : FirstPictureWay::None;
        }
        if (!IsVideoPacketOf(pPacket, iVideoStream)) {
            av_packet_unref(pPacket);
            continue;
        }
        if (bFirstOfStream && stretch.pFirst != nullptr) {
            *stretch.pFirst = PacketPlace::Of(pPacket);
        }
        if (IsEncryptedPacket(pPacket)) {
            // Its picture cannot be seen, and decoding its ciphertext would draw noise.
            onDecodeFailure(kEncryptedPacketError);
            bFirstOfStream = false;
            av_packet_unref(pPacket);
            continue;
        }
        int iResult = DecodePacket(pCodecCtx, pPacket, pFrame);
        if (iResult == kDecodedNothing && bFirstOfStream &&
            KeyPictureComesFirst(pCodecCtx, pFormatCtx->streams[iVideoStream], pPacket, reader)) {
            if (DrainKeyPicture(pCodecCtx, pPacket, pFrame)) {
                return FirstPictureWay::KeyAlone;
            }
            // The key packet alone gave no picture, or another one. Flushing puts the decoder back
            // as the seek left it; the key packet is sent again, and the loop goes on from there
            // with the packets read ahead, exactly as if it had never been decoded alone.
            avcodec_flush_buffers(pCodecCtx);
            iResult = DecodePacket(pCodecCtx, pPacket, pFrame);
        }
        if (iResult == kDecodedPicture) {
            return FirstPictureWay::DecodeLoop;
        }
        if (iResult < 0) {
            onDecodeFailure(iResult);
        }
        bFirstOfStream = false;
        av_packet_unref(pPacket);
    }
}
