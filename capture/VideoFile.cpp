#include "capture/VideoFile.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

using zelkar::platform::UniqueFd;

UniqueFd OpenVideoFile(const char* lpszPath) {
    // O_NONBLOCK keeps the open itself from waiting for a FIFO's writer; O_NOCTTY keeps a
    // terminal from becoming the helper's. Reads of a regular file do not heed O_NONBLOCK.
    UniqueFd fd(::open(lpszPath, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!fd.IsValid()) {
        return fd;
    }
    struct stat info {};
    int error = 0;
    if (::fstat(fd.Get(), &info) != 0) {
        error = errno;
    } else if (!S_ISREG(info.st_mode)) {
        error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    }
    if (error != 0) {
        fd.Reset();
        errno = error;
    }
    return fd;
}
