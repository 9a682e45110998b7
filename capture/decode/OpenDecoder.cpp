#include "capture/decode/OpenDecoder.h"

#include "capture/decode/UnclearedPictures.h"

using zelkar::capture::UniqueCodecContext;

namespace {

// Slice threads decode the rows of one picture side by side, where the stream allows it (HEVC's
// wavefronts and tiles, VP9's tile columns, several slices), and give the picture as soon as it is
// whole. Frame threads would hold it back until as many packets as threads had been decoded;
// decoders with threads of their own (dav1d) hold pictures back the same way, so they get one.
void ChooseThreads(AVCodecContext* pCodecCtx, const AVCodec* pCodec) {
    const bool bSliceThreads = (pCodec->capabilities & AV_CODEC_CAP_SLICE_THREADS) != 0 &&
                               (pCodec->capabilities & AV_CODEC_CAP_OTHER_THREADS) == 0;
    pCodecCtx->thread_type = FF_THREAD_SLICE;
    pCodecCtx->thread_count = bSliceThreads ? 0 : 1;  // 0: as many as FFmpeg sees fit
}

}  // namespace

UniqueCodecContext OpenDecoder(const AVStream* pStream) {
    const AVCodec* pCodec = avcodec_find_decoder(pStream->codecpar->codec_id);
    if (pCodec == nullptr) {
        return nullptr;
    }
    UniqueCodecContext codecCtx(avcodec_alloc_context3(pCodec));
    if (codecCtx == nullptr ||
        avcodec_parameters_to_context(codecCtx.get(), pStream->codecpar) < 0) {
        return nullptr;
    }
    codecCtx->pkt_timebase = pStream->time_base;
    ChooseThreads(codecCtx.get(), pCodec);
    if (UnclearedPictures()) {
        codecCtx->get_buffer2 = GetUnclearedPicture;
    }
    if (avcodec_open2(codecCtx.get(), pCodec, nullptr) < 0) {
        return nullptr;
    }
    return codecCtx;
}
