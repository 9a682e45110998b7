/*
 * Picks the decoded stream in one pass, keeping the last moving-video index and the last
 * attached-picture index apart.
 */
#include "capture/decode/VideoStreamChoice.h"

bool IsAttachedPicture(const AVStream* pStream) {
    return (pStream->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0;
}

int ChooseVideoStream(const AVFormatContext* pFormatCtx) {
    int iMoving = -1;
    int iAttached = -1;
    for (unsigned int i = 0; i < pFormatCtx->nb_streams; ++i) {
        const AVStream* pStream = pFormatCtx->streams[i];
        if (pStream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) {
            continue;
        }
        (IsAttachedPicture(pStream) ? iAttached : iMoving) = static_cast<int>(i);
    }
    return iMoving >= 0 ? iMoving : iAttached;
}
