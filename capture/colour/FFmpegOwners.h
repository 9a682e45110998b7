// Owners of the FFmpeg objects the capture allocates: each frees its object with FFmpeg's own
// call when it goes, on every way out.
#pragma once

#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/buffer.h>
#include <libavutil/frame.h>
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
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
// One reference to a counted buffer: the buffer goes with its last reference.
struct BufferDeleter {
    void operator()(AVBufferRef* pBuffer) const { av_buffer_unref(&pBuffer); }
};
struct SwsContextDeleter {
    void operator()(SwsContext* pContext) const { sws_freeContext(pContext); }
};

using UniqueCodecContext = std::unique_ptr<AVCodecContext, CodecContextDeleter>;
using UniqueFrame = std::unique_ptr<AVFrame, FrameDeleter>;
using UniquePacket = std::unique_ptr<AVPacket, PacketDeleter>;
using UniqueBuffer = std::unique_ptr<AVBufferRef, BufferDeleter>;
using UniqueSwsContext = std::unique_ptr<SwsContext, SwsContextDeleter>;

inline UniqueFrame NewFrame() {
    return UniqueFrame(av_frame_alloc());
}
inline UniquePacket NewPacket() {
    return UniquePacket(av_packet_alloc());
}

}  // namespace zelkar::capture
