// FFmpeg's reading of a file through a descriptor that the capture opened and checked itself:
// the 5.1 libraries have no protocol that reads a descriptor and can seek, so the reader is an
// AVIOContext of our own whose callbacks read and seek the descriptor.
#pragma once

#include <memory>

extern "C" {
#include <libavformat/avio.h>
}

#include "platform/kernel/unique_fd.h"

// Frees a reader made by NewDescriptorIo: its buffer (which FFmpeg may have replaced), the
// context, and the descriptor, which the reader owns.
void FreeDescriptorIo(AVIOContext* pIo);

struct DescriptorIoDeleter {
    void operator()(AVIOContext* pIo) const { FreeDescriptorIo(pIo); }
};
using DescriptorIo = std::unique_ptr<AVIOContext, DescriptorIoDeleter>;

// A seekable reader of the regular file behind `fd`, which it takes over. Null when FFmpeg
// cannot allocate it; the descriptor is closed then.
DescriptorIo NewDescriptorIo(zelkar::platform::UniqueFd fd);
