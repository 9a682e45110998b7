// Owners of the FFmpeg objects the capture allocates: each frees its object with FFmpeg's own
// call when it goes, on every way out.
#pragma once

#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/mem.h>
}

namespace zelkar::capture {

struct CodecContextDeleter {
    void operator()(AVCodecContext* pCodecCtx) const { avcodec_free_context(&pCodecCtx); }
};
struct FrameDeleter {
    void operator()(AVFrame* pFrame) const { av_frame_free(&pFrame); }
};
struct PacketDeleter {
    void operator()(AVPacket* pPacket) const { av_packet_free(&pPacket); }
};
// A block from av_malloc.
struct AvFreeDeleter {
    void operator()(void* pBlock) const { av_free(pBlock); }
};

using UniqueCodecContext = std::unique_ptr<AVCodecContext, CodecContextDeleter>;
using UniqueFrame = std::unique_ptr<AVFrame, FrameDeleter>;
using UniquePacket = std::unique_ptr<AVPacket, PacketDeleter>;

inline UniqueFrame NewFrame() {
    return UniqueFrame(av_frame_alloc());
}
inline UniquePacket NewPacket() {
    return UniquePacket(av_packet_alloc());
}

}  // namespace zelkar::capture
