#include "platform/kernel/held_files.h"

#include <fcntl.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace zelkar::platform {
namespace {

// The descriptor open for writing on the same file. The listing's own descriptor, open for
// reading only, is never one.
bool WritesTo(int fd, const struct stat& file) {
    const int flags = ::fcntl(fd, F_GETFL);
    struct stat info {};
    return flags != -1 && (flags & O_PATH) == 0 && (flags & O_ACCMODE) != O_RDONLY &&
           ::fstat(fd, &info) == 0 && info.st_dev == file.st_dev && info.st_ino == file.st_ino;
}

}  // namespace

bool ProcessWritesFile(const struct stat& file, int exceptFd) {
    std::error_code error;
    for (std::filesystem::directory_iterator it("/proc/self/fd", error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename();
        char* stop = nullptr;
        const long fd = std::strtol(name.c_str(), &stop, 10);
        if (stop != name.c_str() && *stop == '\0' && fd != exceptFd &&
            WritesTo(static_cast<int>(fd), file)) {
            return true;
        }
    }
    return false;
}

}  // namespace zelkar::platform
