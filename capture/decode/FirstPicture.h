// The first picture the decoder delivers after the seek, at the cost of the key picture alone
// wherever that gives the same picture.
//
// The decode loop sends the stream's packets one after another until the decoder delivers a
// picture. A decoder that reorders pictures holds the key picture back until it has seen the
// pictures that follow it (two to sixteen of them; each costs a decode as dear as a key picture's
// in 4K), only to find that the key picture is shown first. Where the packets that follow say so
// beforehand, the key packet is decoded alone and the decoder drained right after it: the same
// picture, without decoding the others.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "capture/colour/FFmpegOwners.h"

// How the first picture came.
enum class FirstPictureWay {
    None,        // the input ended or failed before a picture came
    DecodeLoop,  // from the packets decoded one after another (drained at the end of the input)
    KeyAlone,    // from the key packet decoded alone, the decoder drained right after it
};

// Where a packet lies in the input: its byte position, and its time (the decoding time, else the
// presentation time); each unknown (-1, AV_NOPTS_VALUE) when the demuxer gives none.
struct PacketPlace {
    std::int64_t llPos = -1;
    std::int64_t llTime = AV_NOPTS_VALUE;

    static PacketPlace Of(const AVPacket* pPacket);

    // Whether this place lies before `other`: by byte position where both have one, else by
    // time; false when neither tells.
    bool IsBefore(const PacketPlace& other) const;
};

// Reads the input's packets: first those already read ahead, in their order, then on.
class PacketReader {
public:
    // `pEnd`: a packet of stream `iStream` that does not lie before this place ends the input
    // (it is not handed out); none, the input ends where the file does.
    explicit PacketReader(AVFormatContext* pFormatCtx, int iStream = -1,
                          const PacketPlace* pEnd = nullptr)
        : m_pFormatCtx(pFormatCtx), m_iStream(iStream), m_pEnd(pEnd) {}
    PacketReader(const PacketReader&) = delete;
    PacketReader& operator=(const PacketReader&) = delete;

    // As av_read_frame: 0 with the next packet in pPacket, or the negative result that ended the
    // input (given again on every later call).
    int Read(AVPacket* pPacket);
    // Reads the input's next packet ahead: it stays queued to be read after those read ahead
    // before it. Null at the end of the input or when memory runs out.
    const AVPacket* ReadAhead();
    // Whether the input has ended (or failed).
    bool Ended() const { return m_iEnd < 0; }

private:
    // av_read_frame, with the end place applied.
    int ReadNext(AVPacket* pPacket);

    AVFormatContext* m_pFormatCtx;
    int m_iStream;
    const PacketPlace* m_pEnd;
    std::deque<zelkar::capture::UniquePacket> m_ahead;
    int m_iEnd = 0;  // the result that ended the input, once it has ended
};

// Called with FFmpeg's error code for each packet of the stream that fails to decode.
using DecodeFailure = std::function<void(int)>;

// Where one decoding run starts and ends.
struct DecodeStretch {
    // When set, receives the place of the stream's first packet read (where the input stood);
    // left as it is when none was read.
    std::optional<PacketPlace>* pFirst = nullptr;
    // When set, a packet of the stream that does not lie before this place ends the input.
    const PacketPlace* pEnd = nullptr;
};

// Reads the packets of stream iVideoStream from where the input stands and decodes them until
// the decoder delivers a picture into pFrame; at the end of the input the decoder is drained, so
// pictures it held back still count. Packets of other streams are passed over. An encrypted
// packet (IsEncryptedPacket) is not decoded: it counts as one that fails, with
// kEncryptedPacketError. pPacket is left holding the packet that gave the picture, for the caller
// to release.
//
// When the first packet of the stream is a key picture that the decoder holds back, and none of
// the packets that follow it could be shown before it, the key packet is decoded alone: same
// picture. When that gives no picture (or another one), the decoder is put back as the seek left
// it and the packets are decoded one after another after all.
FirstPictureWay ReadFirstPicture(AVFormatContext* pFormatCtx, AVCodecContext* pCodecCtx,
                                 int iVideoStream, AVPacket* pPacket, AVFrame* pFrame,
                                 const DecodeFailure& onDecodeFailure,
                                 const DecodeStretch& stretch = {});
