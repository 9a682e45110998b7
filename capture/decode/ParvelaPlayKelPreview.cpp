#include "capture/decode/ParvelaPlayKelPreview.h"

#include <limits>
#include <optional>

extern "C" {
#include <libavutil/mathematics.h>
}

#include "capture/decode/AttachedPicture.h"
#include "capture/decode/ConvertedPicture.h"
#include "capture/compose/DisplayOrientation.h"
#include "capture/compose/DrawPreviewFrame.h"
#include "capture/decode/DurationSeconds.h"
#include "capture/decode/FirstPicture.h"
#include "capture/decode/OpenDecoder.h"
#include "capture/decode/OpenVideoInput.h"
#include "capture/decode/PreviewPictures.h"
#include "capture/compose/SampleAspect.h"
#include "capture/decode/SeekBack.h"
#include "capture/decode/VideoFile.h"
#include "capture/decode/VideoStreamChoice.h"
#include "log/EscapeLogText.h"
#include "log/WriteLog.h"

namespace {

constexpr const char* kSaveZelkar = kCaptureLogFunctions[0];
constexpr const char* kVideoPreviewMain = kCaptureLogFunctions[1];
constexpr const char* kFrameAllocFail = "Cannot initialize avcodec_alloc_frame!\n";

// A decoder time base of more than 1000 whole seconds per tick is taken as counted in thousandths.
// Decoders of this FFmpeg no longer time their output by it; the repair is kept for the record.
void RepairTimeBase(AVCodecContext* pCodecCtx) {
    if (pCodecCtx->time_base.num > 1000 && pCodecCtx->time_base.den == 1) {
        pCodecCtx->time_base.den = 1000;
    }
}

// The wanted second when the video is longer than it, else half the duration.
int SeekTargetSeconds(const CaptureParams& params) {
    if (params.iPositionSec < params.iDurationSec) {
        return params.iPositionSec;
    }
    return params.iDurationSec / 2;
}

std::int64_t SaturatingAdd(std::int64_t llA, std::int64_t llB) {
    std::int64_t llSum = 0;
    if (__builtin_add_overflow(llA, llB, &llSum)) {
        return llB > 0 ? std::numeric_limits<std::int64_t>::max()
                       : std::numeric_limits<std::int64_t>::min();
    }
    return llSum;
}

// Converts the decoded picture to packed RGB at its own size, in the colours its tags say, and
// draws it into the canvas, shown as its pixels' shape and the stream's display matrix say.
// Returns the drawn flag: 1 when the picture was handed to the composition.
int ConvertAndDraw(PreviewPictures& pictures, CaptureWorkspace& workspace, const AVStream* pStream,
                   HDC hdc) {
    if (!pictures.StartConversion()) {
        if (!pictures.Conversion().HasConverter()) {
            WriteLog(kVideoPreviewMain, 263, 1, "Cannot initialize the conversion context!\n");
        }
        return 0;  // otherwise no buffer for the picture's size: nothing can be drawn
    }
    const AVFrame* pFrame = pictures.DecodedPicture();
    ConvertedPicture picture(pictures.Conversion(), workspace, pFrame);
    if (!DrawPreviewFrame(picture, pFrame->width, pFrame->height,
                          DisplayOrientation::OfStream(pStream), hdc,
                          SampleAspectOf(pFrame, pStream))) {
        WriteLog(kVideoPreviewMain, 270, 1, "sws_scale convert fail!\n");
        return 0;
    }
    return 1;
}

// The failed-packet records of one request. The first kMostFailureRecords failures get a record
// each; the others are only counted, and once the decoding has ended one record says how many
// there were. A file that fails in every packet (a megabyte of JPEG markers is 262,144 packets)
// would otherwise write a record for each, and its log would push every earlier record out.
class FailureRecords {
public:
    static constexpr int kMostFailureRecords = 100;
    static constexpr int kUnrecordedLine = 249;

    void Record(int iResult) {
        if (m_iErrCnt < kMostFailureRecords) {
            WriteLog(kVideoPreviewMain, 241, 1,
                     "avcodec_decode_video2 convert fail! ret=%d iErrCnt=%d", iResult, m_iErrCnt);
        }
        ++m_iErrCnt;
    }

    // The record of the failures beyond the first kMostFailureRecords, when there were any.
    void RecordTheUnrecorded() const {
        if (m_iErrCnt > kMostFailureRecords) {
            WriteLog(kVideoPreviewMain, kUnrecordedLine, 1,
                     "avcodec_decode_video2 convert fail! %d more failures not logged, iErrCnt=%d",
                     m_iErrCnt - kMostFailureRecords, m_iErrCnt);
        }
    }

private:
    int m_iErrCnt = 0;
};

// Decodes the stream from where the seek left the input up to its first picture. When the input
// ends without one, tries once more from the key picture before the place the seek landed on
// (else the start), up to that place. True when a picture came (in pictures.DecodedPicture()).
bool DecodeFirstPicture(AVFormatContext* pFormatCtx, AVCodecContext* pCodecCtx, int iVideoStream,
                        PreviewPictures& pictures, FailureRecords& failures) {
    const DecodeFailure recordFailure = [&failures](int iResult) { failures.Record(iResult); };
    std::optional<PacketPlace> landing;
    FirstPictureWay way =
        ReadFirstPicture(pFormatCtx, pCodecCtx, iVideoStream, pictures.Packet(),
                         pictures.DecodedPicture(), recordFailure, {&landing, nullptr});
    if (way == FirstPictureWay::None && SeekToKeyPictureBefore(pFormatCtx, iVideoStream, landing)) {
        avcodec_flush_buffers(pCodecCtx);
        way = ReadFirstPicture(pFormatCtx, pCodecCtx, iVideoStream, pictures.Packet(),
                               pictures.DecodedPicture(), recordFailure,
                               {nullptr, landing ? &*landing : nullptr});
    }
    return way != FirstPictureWay::None;
}

// The picture of the chosen stream: an attached picture as it is; moving video from the wanted
// second (half the duration for short videos). True when a picture came.
bool CapturePicture(CParvelaPlayKelPreview& preview, CaptureParams& params,
                    AVCodecContext* pCodecCtx, int iVideoStream, AVFormatContext* pFormatCtx,
                    PreviewPictures& pictures) {
    FailureRecords failures;
    const AVStream* pStream = pFormatCtx->streams[iVideoStream];
    bool bPicture = false;
    if (HoldsAttachedPicture(pStream)) {
        bPicture =
            DecodeAttachedPicture(pCodecCtx, pStream, pictures.Packet(), pictures.DecodedPicture(),
                                  [&failures](int iResult) { failures.Record(iResult); });
    } else {
        preview.VideoSeek(pFormatCtx, params, SeekTargetSeconds(params));
        // The stream carries no decoder of its own any more, so the decoder flushed after the
        // seek is the one passed in.
        avcodec_flush_buffers(pCodecCtx);
        bPicture = DecodeFirstPicture(pFormatCtx, pCodecCtx, iVideoStream, pictures, failures);
    }
    failures.RecordTheUnrecorded();
    return bPicture;
}

}  // namespace

void LogVideoOpenFailure(LPCSTR lpszVideoPath) {
    WriteLog(kSaveZelkar, 84, 1, "av_open_input_file Open File Fail %s",
             static_cast<LPCSTR>(EscapeLogText(lpszVideoPath)));
}

// No registration of formats and codecs comes first: since FFmpeg 4 the libraries register them
// all when they load.
int CParvelaPlayKelPreview::SaveZelkar(LPCSTR lpszVideoPath, CaptureParams& params, HDC hdc) {
    return SaveZelkar(OpenVideoFile(lpszVideoPath), lpszVideoPath, params, hdc);
}

int CParvelaPlayKelPreview::SaveZelkar(zelkar::platform::UniqueFd videoFd, LPCSTR lpszVideoPath,
                                       CaptureParams& params, HDC hdc) {
    VideoInput input;  // closes the input on every way out
    if (!videoFd.IsValid() || input.OpenDescriptor(std::move(videoFd), lpszVideoPath) != 0) {
        LogVideoOpenFailure(lpszVideoPath);
        return 0;
    }
    AVFormatContext* pFormatCtx = input.FormatContext();
    if (avformat_find_stream_info(pFormatCtx, nullptr) < 0) {
        WriteLog(kSaveZelkar, 94, 1, "av_find_stream_info Open File Fail %s",
                 static_cast<LPCSTR>(EscapeLogText(lpszVideoPath)));
        return 0;
    }
    const int iVideoStream = ChooseVideoStream(pFormatCtx);
    if (iVideoStream >= 0) {
        // The container's duration, the same whichever stream is drawn.
        params.iDurationSec = DurationToWholeSeconds(pFormatCtx->duration);
        const zelkar::capture::UniqueCodecContext codecCtx =
            OpenDecoder(pFormatCtx->streams[iVideoStream]);
        if (codecCtx == nullptr) {
            return 0;
        }
        WriteLog(kSaveZelkar, 138, 0, "VideoThreadMain start");
        VideoPreviewMain(params, codecCtx.get(), iVideoStream, pFormatCtx, hdc);
    }
    WriteLog(kSaveZelkar, 145, 0, "MainEntry Close");
    return 1;
}

int CParvelaPlayKelPreview::VideoPreviewMain(CaptureParams& params, AVCodecContext* pCodecCtx,
                                             int iVideoStream, AVFormatContext* pFormatCtx,
                                             HDC hdc) {
    RepairTimeBase(pCodecCtx);
    PreviewPictures pictures(m_workspace.Conversion());
    if (!pictures.AllocateDecodedPicture()) {
        WriteLog(kVideoPreviewMain, 179, 1, kFrameAllocFail);
        return -1;
    }
    if (!pictures.AllocateRgbPicture()) {
        WriteLog(kVideoPreviewMain, 185, 1, kFrameAllocFail);
        return -1;
    }
    // The buffer is sized from what is known before decoding; a size still unknown here is
    // settled when the picture arrives. A buffer that cannot be had ends the call.
    const bool bSizeKnown = pCodecCtx->width > 0 && pCodecCtx->height > 0;
    if (!pictures.AllocatePacket() ||
        (bSizeKnown && !pictures.FitRgbBuffer(pCodecCtx->width, pCodecCtx->height))) {
        return -1;
    }
    WriteLog(kVideoPreviewMain, 205, 0, "Video Loop Start");
    params.iStreamIndex = iVideoStream;
    if (!CapturePicture(*this, params, pCodecCtx, iVideoStream, pFormatCtx, pictures)) {
        return -1;
    }
    const int iDrawn =
        ConvertAndDraw(pictures, m_workspace, pFormatCtx->streams[iVideoStream], hdc);
    pictures.Release();
    WriteLog(kVideoPreviewMain, 300, 0, "Video Loop End %d", iDrawn);
    return 0;
}

void CParvelaPlayKelPreview::VideoSeek(AVFormatContext* pFormatCtx, CaptureParams& params,
                                       int iSeconds) {
    const int iStreamIndex = params.iStreamIndex;
    const AVStream* pStream = pFormatCtx->streams[iStreamIndex];
    std::int64_t llTimestamp = av_rescale_q(static_cast<std::int64_t>(iSeconds) * 1000000,
                                            AVRational{1, 1000000}, pStream->time_base);
    // Timestamps need not begin at 0 (MPEG-TS, cut recordings): the wanted second counts from the
    // stream's first timestamp.
    if (pStream->start_time != AV_NOPTS_VALUE) {
        llTimestamp = SaturatingAdd(pStream->start_time, llTimestamp);
    }
    if (av_seek_frame(pFormatCtx, iStreamIndex, llTimestamp, AVSEEK_FLAG_BACKWARD) < 0) {
        SeekToStart(pFormatCtx, iStreamIndex);
    }
}
