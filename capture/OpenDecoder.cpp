#include "capture/OpenDecoder.h"

AVCodecContext* OpenDecoder(const AVStream* pStream) {
    const AVCodec* pCodec = avcodec_find_decoder(pStream->codecpar->codec_id);
    if (pCodec == nullptr) {
        return nullptr;
    }
    AVCodecContext* pCodecCtx = avcodec_alloc_context3(pCodec);
    if (pCodecCtx == nullptr) {
        return nullptr;
    }
    if (avcodec_parameters_to_context(pCodecCtx, pStream->codecpar) < 0) {
        avcodec_free_context(&pCodecCtx);
        return nullptr;
    }
    pCodecCtx->pkt_timebase = pStream->time_base;
    // One picture is wanted. Frame threads would hold it back until as many packets as threads
    // had been decoded, and every request would start the threads anew.
    pCodecCtx->thread_count = 1;
    if (avcodec_open2(pCodecCtx, pCodec, nullptr) < 0) {
        avcodec_free_context(&pCodecCtx);
        return nullptr;
    }
    return pCodecCtx;
}
