#include "capture/decode/AttachedPicture.h"

#include "capture/decode/DecodeStep.h"
#include "capture/decode/VideoStreamChoice.h"

bool HoldsAttachedPicture(const AVStream* pStream) {
    return IsAttachedPicture(pStream) && pStream->attached_pic.data != nullptr &&
           pStream->attached_pic.size > 0;
}

bool DecodeAttachedPicture(AVCodecContext* pCodecCtx, const AVStream* pStream, AVPacket* pPacket,
                           AVFrame* pFrame, const DecodeFailure& onDecodeFailure) {
    av_packet_unref(pPacket);
    if (av_packet_ref(pPacket, &pStream->attached_pic) < 0) {
        return false;
    }
    const int iResult = DecodePacket(pCodecCtx, pPacket, pFrame);
    if (iResult == kDecodedPicture) {
        return true;
    }
    if (iResult < 0) {
        onDecodeFailure(iResult);
    }
    return DrainDecoder(pCodecCtx, pFrame);
}
