/*
 * Holds the process-wide switch for uncleared pictures and the get_buffer2 callback behind it.
 * GetUnclearedPicture falls back to FFmpeg's default allocator unless LaysOutItself accepts the
 * codec and format. FillLinesizes then gives aligned row lengths and an aligned height,
 * av_image_fill_plane_sizes turns them into byte counts per plane, and each plane gets its own
 * uncleared buffer, padded by kPlanePaddingBytes.
 */
#include "capture/decode/UnclearedPictures.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>

extern "C" {
#include <libavutil/cpu.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

namespace {

// The flag guards no other data, so relaxed loads and stores are enough.
std::atomic<bool> g_bUncleared{false};

// What FFmpeg's allocator leaves after each plane, for its vector code that reads past the last
// pixel of a row: 16 bytes and the widest row alignment (64, AVX-512's vector) less one.
constexpr int kPlanePaddingBytes = 16 + 64 - 1;

// Only video decoders that declare AV_CODEC_CAP_DR1 take their planes from this callback. Hardware
// and palette formats keep FFmpeg's own allocator, since this code lays out plain planes only.
bool LaysOutItself(const AVCodecContext* pCodecCtx, const AVFrame* pFrame) {
    if ((pCodecCtx->codec->capabilities & AV_CODEC_CAP_DR1) == 0 ||
        pCodecCtx->codec_type != AVMEDIA_TYPE_VIDEO) {
        return false;
    }
    const AVPixFmtDescriptor* pDescriptor =
        av_pix_fmt_desc_get(static_cast<AVPixelFormat>(pFrame->format));
    return pDescriptor != nullptr &&
           (pDescriptor->flags & (AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_PAL)) == 0;
}

// The rows' lengths for the codec's aligned width, each a multiple of what the codec and this
// machine's vector code ask for.
bool FillLinesizes(AVCodecContext* pCodecCtx, AVFrame* pFrame, int& iAlignedHeight) {
    int iAlignedWidth = pFrame->width;
    iAlignedHeight = pFrame->height;
    std::array<int, AV_NUM_DATA_POINTERS> rowAlign{};
    avcodec_align_dimensions2(pCodecCtx, &iAlignedWidth, &iAlignedHeight, rowAlign.data());
    const auto format = static_cast<AVPixelFormat>(pFrame->format);
    if (av_image_fill_linesizes(pFrame->linesize, format, iAlignedWidth) < 0) {
        return false;
    }
    const int iCpuAlign = static_cast<int>(av_cpu_max_align());
    // The loop stops at the first zero linesize, so a two-plane format aligns two. Each row is
    // rounded up to the largest of the codec's alignment for that plane, the CPU's and 1: a
    // 1918-byte row with alignment 64 becomes 1920.
    for (int i = 0; i < 4 && pFrame->linesize[i] != 0; ++i) {
        const int iAlign = std::max({rowAlign[static_cast<std::size_t>(i)], iCpuAlign, 1});
        pFrame->linesize[i] = FFALIGN(pFrame->linesize[i], iAlign);
    }
    return true;
}

}  // namespace

void SetUnclearedPictures(bool bUncleared) {
    g_bUncleared.store(bUncleared, std::memory_order_relaxed);
}

bool UnclearedPictures() {
    return g_bUncleared.load(std::memory_order_relaxed);
}

int GetUnclearedPicture(AVCodecContext* pCodecCtx, AVFrame* pFrame, int iFlags) {
    if (!LaysOutItself(pCodecCtx, pFrame)) {
        return avcodec_default_get_buffer2(pCodecCtx, pFrame, iFlags);
    }
    int iAlignedHeight = 0;
    if (!FillLinesizes(pCodecCtx, pFrame, iAlignedHeight)) {
        return AVERROR(EINVAL);
    }
    // av_image_fill_plane_sizes takes ptrdiff_t row lengths, so the int ones are copied.
    std::array<std::ptrdiff_t, 4> linesizes{};
    std::copy_n(pFrame->linesize, 4, linesizes.begin());
    std::array<std::size_t, 4> planeBytes{};
    if (av_image_fill_plane_sizes(planeBytes.data(), static_cast<AVPixelFormat>(pFrame->format),
                                  iAlignedHeight, linesizes.data()) < 0) {
        return AVERROR(EINVAL);
    }
    for (std::size_t i = 0; i < planeBytes.size() && planeBytes[i] != 0; ++i) {
        pFrame->buf[i] = av_buffer_alloc(planeBytes[i] + kPlanePaddingBytes);
        if (pFrame->buf[i] == nullptr) {
            // Frees the buffers of the planes already allocated before reporting ENOMEM.
            av_frame_unref(pFrame);
            return AVERROR(ENOMEM);
        }
        pFrame->data[i] = pFrame->buf[i]->data;
    }
    pFrame->extended_data = pFrame->data;
    return 0;
}
