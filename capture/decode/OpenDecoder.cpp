#include "capture/decode/OpenDecoder.h"

using zelkar::capture::UniqueCodecContext;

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
    // One picture is wanted. Frame threads would hold it back until as many packets as threads
    // had been decoded, and every request would start the threads anew.
    codecCtx->thread_count = 1;
    if (avcodec_open2(codecCtx.get(), pCodec, nullptr) < 0) {
        return nullptr;
    }
    return codecCtx;
}
