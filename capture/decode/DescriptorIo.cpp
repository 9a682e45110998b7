#include "capture/decode/DescriptorIo.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <memory>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

#include "capture/colour/FFmpegOwners.h"

using zelkar::platform::UniqueFd;

namespace {

// The size FFmpeg's own file reading buffers by, so the container is read in the same steps.
constexpr int kBufferSize = 32768;

// The descriptor travels in the context's opaque pointer: no allocation of its own to lose.
void* OpaqueOf(int fd) {
    return reinterpret_cast<void*>(static_cast<std::intptr_t>(fd));
}

int DescriptorOf(void* opaque) {
    return static_cast<int>(reinterpret_cast<std::intptr_t>(opaque));
}

int ReadDescriptor(void* opaque, std::uint8_t* pBuffer, int iSize) {
    for (;;) {
        const ssize_t got = ::read(DescriptorOf(opaque), pBuffer, static_cast<std::size_t>(iSize));
        if (got > 0) {
            return static_cast<int>(got);
        }
        if (got == 0) {
            return AVERROR_EOF;
        }
        if (errno != EINTR) {
            return AVERROR(errno);
        }
    }
}

std::int64_t SeekDescriptor(void* opaque, std::int64_t llOffset, int iWhence) {
    const int fd = DescriptorOf(opaque);
    if ((iWhence & AVSEEK_SIZE) != 0) {
        struct stat info {};
        return ::fstat(fd, &info) == 0 ? static_cast<std::int64_t>(info.st_size) : AVERROR(errno);
    }
    const off_t position = ::lseek(fd, static_cast<off_t>(llOffset), iWhence & ~AVSEEK_FORCE);
    return position >= 0 ? static_cast<std::int64_t>(position) : AVERROR(errno);
}

}  // namespace

void FreeDescriptorIo(AVIOContext* pIo) {
    if (pIo == nullptr) {
        return;
    }
    UniqueFd fd(DescriptorOf(pIo->opaque));
    av_freep(&pIo->buffer);
    avio_context_free(&pIo);
}

DescriptorIo NewDescriptorIo(UniqueFd fd) {
    std::unique_ptr<unsigned char, zelkar::capture::AvFreeDeleter> buffer(
        static_cast<unsigned char*>(av_malloc(kBufferSize)));
    if (buffer == nullptr) {
        return nullptr;
    }
    AVIOContext* pIo = avio_alloc_context(buffer.get(), kBufferSize, 0, OpaqueOf(fd.Get()),
                                          ReadDescriptor, nullptr, SeekDescriptor);
    if (pIo == nullptr) {
        return nullptr;
    }
    buffer.release();  // the reader owns both now
    fd.Release();
    return DescriptorIo(pIo);
}
