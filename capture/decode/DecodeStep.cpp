#include "capture/decode/DecodeStep.h"

namespace {

int ReceivePicture(AVCodecContext* pCodecCtx, AVFrame* pFrame) {
    const int iResult = avcodec_receive_frame(pCodecCtx, pFrame);
    if (iResult == 0) {
        return kDecodedPicture;
    }
    if (iResult == AVERROR(EAGAIN) || iResult == AVERROR_EOF) {
        return kDecodedNothing;
    }
    return iResult;
}

}  // namespace

int DecodePacket(AVCodecContext* pCodecCtx, const AVPacket* pPacket, AVFrame* pFrame) {
    int iResult = avcodec_send_packet(pCodecCtx, pPacket);
    if (iResult == AVERROR(EAGAIN)) {
        // Output of earlier packets is waiting and must be taken first; when it is a picture,
        // that is the picture wanted and this packet is not needed.
        iResult = ReceivePicture(pCodecCtx, pFrame);
        if (iResult != kDecodedNothing) {
            return iResult;
        }
        iResult = avcodec_send_packet(pCodecCtx, pPacket);
    }
    if (iResult < 0) {
        return iResult;
    }
    return ReceivePicture(pCodecCtx, pFrame);
}

bool DrainDecoder(AVCodecContext* pCodecCtx, AVFrame* pFrame) {
    if (avcodec_send_packet(pCodecCtx, nullptr) < 0) {
        return false;
    }
    // A held-back picture that fails to decode is passed over for the next one. The decoder holds
    // only a few, so this ends; the bound guards against a decoder that never reports its end.
    constexpr int kMaxHeldPictures = 64;
    for (int i = 0; i < kMaxHeldPictures; ++i) {
        const int iResult = ReceivePicture(pCodecCtx, pFrame);
        if (iResult == kDecodedPicture) {
            return true;
        }
        if (iResult == kDecodedNothing) {
            return false;
        }
    }
    return false;
}
