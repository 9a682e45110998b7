/*
 * Decodes, as a timing floor, the first picture from the key picture at or before a target second
 * of a video, with the capture's own decoder setup. TimeKeyPictureFloor repeats the whole open,
 * seek, decode and close once per benchmark iteration into one reused frame.
 */
#include "bench/support/KeyPictureFloor.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mathematics.h>
}

#include "capture/decode/OpenDecoder.h"

namespace zelkar::bench {
namespace {

constexpr int kWantedSecond = 10;

bool SeekAndDecodeKeyPicture(AVFormatContext* format, int stream, AVCodecContext* decoder,
                             AVFrame* picture) {
    const AVStream* st = format->streams[stream];
    // The length in whole seconds picks the target: a 60-second video seeks to second 10, and a
    // 7.5-second one (length 7) to second 3.
    const std::int64_t length = format->duration / AV_TIME_BASE;
    const std::int64_t second = kWantedSecond < length ? kWantedSecond : length / 2;
    const std::int64_t start = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
    // The target is rescaled from microseconds to the stream's time base and offset by the
    // stream's start; the backward flag lands on the key picture at or before it.
    av_seek_frame(
        format, stream,
        start + av_rescale_q(second * AV_TIME_BASE, AVRational{1, AV_TIME_BASE}, st->time_base),
        AVSEEK_FLAG_BACKWARD);
    avcodec_flush_buffers(decoder);
    AVPacket* packet = av_packet_alloc();
    bool sent = false;
    // Packets of other streams, and packets the decoder rejects, are skipped until one is
    // accepted; the null packet then drains the decoder so that its one picture comes out.
    while (!sent && av_read_frame(format, packet) >= 0) {
        sent = packet->stream_index == stream && avcodec_send_packet(decoder, packet) >= 0;
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    return sent && avcodec_send_packet(decoder, nullptr) >= 0 &&
           avcodec_receive_frame(decoder, picture) >= 0;
}

}  // namespace

bool DecodeKeyPictureAlone(const std::string& path, AVFrame* picture) {
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) != 0) {
        return false;
    }
    bool ok = false;
    const int stream = avformat_find_stream_info(format, nullptr) >= 0
                           ? av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0)
                           : -1;
    if (stream >= 0) {
        // Decoded as the capture decodes: the same decoder, with the same threads.
        const zelkar::capture::UniqueCodecContext decoder = OpenDecoder(format->streams[stream]);
        ok = decoder != nullptr && SeekAndDecodeKeyPicture(format, stream, decoder.get(), picture);
    }
    avformat_close_input(&format);
    return ok;
}

void TimeKeyPictureFloor(benchmark::State& state, const std::string& path) {
    AVFrame* picture = av_frame_alloc();
    for (auto _ : state) {
        if (!DecodeKeyPictureAlone(path, picture)) {
            state.SkipWithError("no picture decoded");
            break;
        }
        av_frame_unref(picture);
    }
    av_frame_free(&picture);
}

}  // namespace zelkar::bench
