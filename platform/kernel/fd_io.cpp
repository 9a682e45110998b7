/*
 * Writes a buffer to a descriptor in full, looping over partial writes.
 */
#include "platform/kernel/fd_io.h"

#include <unistd.h>

#include <cerrno>

namespace zelkar::platform {

bool WriteAll(int fd, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0) {
            // An interrupted write is retried with the same pointer and size; any other error
            // stops, leaving errno for the caller.
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace zelkar::platform
