/*
 * Takes the first picture of a video in two ways and compares them: the plain decode loop, and the
 * capture's own ReadFirstPicture. Both start from a SeekedVideo that is opened and seeked as the
 * capture does it. TakeFirstPicture gives each way a fresh packet and frame, copies the picture
 * into a packed buffer only when one came, and frees both. ExpectSamePicture then holds two
 * outcomes against each other: size, format, bytes and the list of failed packets.
 */
#include "tests/capture/FirstPictureCheck.h"

#include <gtest/gtest.h>

#include <functional>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
}

#include "capture/decode/CaptureParams.h"
#include "capture/decode/DecodeStep.h"
#include "capture/decode/DurationSeconds.h"
#include "capture/decode/OpenDecoder.h"
#include "capture/decode/OpenVideoInput.h"
#include "capture/decode/ParvelaPlayKelPreview.h"
#include "capture/decode/VideoStreamChoice.h"

namespace zelkar::test {
namespace {

// Alignment 1 packs the rows with no padding, so two frames whose line sizes differ still give
// equal byte vectors when their pixels agree.
DecodedPicture Copy(const AVFrame* frame) {
    DecodedPicture picture{frame->width, frame->height, frame->format, {}};
    const auto format = static_cast<AVPixelFormat>(frame->format);
    const int size = av_image_get_buffer_size(format, frame->width, frame->height, 1);
    picture.pixels.resize(static_cast<std::size_t>(size));
    av_image_copy_to_buffer(picture.pixels.data(), size, frame->data, frame->linesize, format,
                            frame->width, frame->height, 1);
    return picture;
}

// A video opened and seeked as the capture does it, ready for its first picture.
class SeekedVideo {
public:
    // Each failing step returns early and leaves m_decoder empty, so Ready() reports false. Stream
    // info must be found before a stream can be chosen, and the duration is only known after that.
    explicit SeekedVideo(const std::string& path) {
        if (m_input.Open(path.c_str()) != 0) {
            return;
        }
        m_format = m_input.FormatContext();
        if (avformat_find_stream_info(m_format, nullptr) < 0) {
            return;
        }
        CaptureParams params{-1, 10, 0};
        m_stream = ChooseVideoStream(m_format);
        if (m_stream < 0) {
            return;
        }
        params.iDurationSec = DurationToWholeSeconds(m_format->duration);
        m_decoder = OpenDecoder(m_format->streams[m_stream]);
        if (m_decoder == nullptr) {
            return;
        }
        params.iStreamIndex = m_stream;
        // A position before the end is used as it is. Otherwise the seek goes to half the
        // duration; for example, position 10 against a duration of 6 gives 3.
        const int target = params.iPositionSec < params.iDurationSec ? params.iPositionSec
                                                                     : params.iDurationSec / 2;
        CParvelaPlayKelPreview().VideoSeek(m_format, params, target);
        // Flushing after the seek drops whatever the decoder held, so no picture from before the
        // seek can come out first.
        avcodec_flush_buffers(m_decoder.get());
    }
    SeekedVideo(const SeekedVideo&) = delete;
    SeekedVideo& operator=(const SeekedVideo&) = delete;

    bool Ready() const { return m_decoder != nullptr; }
    AVFormatContext* Format() const { return m_format; }
    AVCodecContext* Decoder() const { return m_decoder.get(); }
    int Stream() const { return m_stream; }

private:
    VideoInput m_input;
    AVFormatContext* m_format = nullptr;
    zelkar::capture::UniqueCodecContext m_decoder;
    int m_stream = -1;
};

// The first picture of the video at `path` as `read` takes it from the seeked video into the
// packet and picture it is given, recording the failed packets in the outcome.
using ReadWay =
    std::function<FirstPictureWay(SeekedVideo&, AVPacket*, AVFrame*, std::vector<int>&)>;

FirstPictureOutcome TakeFirstPicture(const std::string& path, const ReadWay& read) {
    SeekedVideo video(path);
    FirstPictureOutcome outcome;
    if (!video.Ready()) {
        return outcome;
    }
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    outcome.way = read(video, packet, frame, outcome.failures);
    // The frame is copied only when a way delivered a picture. With None the outcome carries just
    // its failures.
    if (outcome.way != FirstPictureWay::None) {
        outcome.picture = Copy(frame);
    }
    av_packet_free(&packet);
    av_frame_free(&frame);
    return outcome;
}

// The decode loop: every packet of the stream sent in turn until the decoder delivers a picture,
// the decoder drained at the end of the input.
FirstPictureWay DecodeLoop(SeekedVideo& video, AVPacket* packet, AVFrame* frame,
                           std::vector<int>& failures) {
    for (;;) {
        // At the end of the input, the packets the decoder still holds may yield the picture.
        if (av_read_frame(video.Format(), packet) < 0) {
            return DrainDecoder(video.Decoder(), frame) ? FirstPictureWay::DecodeLoop
                                                        : FirstPictureWay::None;
        }
        // Packets of other streams are skipped. They are still unreferenced below, so the packet
        // can be reused on the next read.
        if (packet->stream_index == video.Stream()) {
            const int result = DecodePacket(video.Decoder(), packet, frame);
            if (result == kDecodedPicture) {
                return FirstPictureWay::DecodeLoop;
            }
            // A failing packet is recorded and the search goes on. Other results that are not a
            // picture are neither recorded nor an end.
            if (result < 0) {
                failures.push_back(result);
            }
        }
        av_packet_unref(packet);
    }
}

FirstPictureWay CaptureWay(SeekedVideo& video, AVPacket* packet, AVFrame* frame,
                           std::vector<int>& failures) {
    // Failures reach the same vector through the callback, so both ways' lists can be compared
    // directly.
    return ReadFirstPicture(video.Format(), video.Decoder(), video.Stream(), packet, frame,
                            [&](int result) { failures.push_back(result); });
}

}  // namespace

FirstPictureOutcome FirstPictureByDecodeLoop(const std::string& path) {
    return TakeFirstPicture(path, DecodeLoop);
}

FirstPictureOutcome FirstPictureOfCapture(const std::string& path) {
    return TakeFirstPicture(path, CaptureWay);
}

void ExpectSamePicture(const FirstPictureOutcome& outcome, const FirstPictureOutcome& expected) {
    // ASSERT stops here on a mismatch, so the dereferences below only run when both outcomes have
    // a picture.
    ASSERT_EQ(outcome.picture.has_value(), expected.picture.has_value());
    if (expected.picture) {
        EXPECT_EQ(outcome.picture->width, expected.picture->width);
        EXPECT_EQ(outcome.picture->height, expected.picture->height);
        EXPECT_EQ(outcome.picture->format, expected.picture->format);
        EXPECT_TRUE(outcome.picture->pixels == expected.picture->pixels) << "other pixels";
    }
    EXPECT_EQ(outcome.failures, expected.failures);
}

const char* WayName(FirstPictureWay way) {
    switch (way) {
        case FirstPictureWay::KeyAlone:
            return "key picture alone";
        case FirstPictureWay::DecodeLoop:
            return "decode loop";
        case FirstPictureWay::None:
            // None falls through to the text after the switch, which also covers any value outside
            // the enum.
            break;
    }
    return "no picture";
}

}  // namespace zelkar::test
