/*
 * Records one file's identity, size, times and BMP completeness through a single descriptor. Two
 * such records are compared to decide whether the file was created or rewritten in between.
 */
#include "tools/OutputSnapshot.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>

namespace zelkar::tools {
namespace {

// The BMP file header's first fields: the type "BM", then the file size, little-endian.
constexpr std::size_t kTypeAndSizeBytes = 6;

bool IsCompleteBmp(int fd, std::int64_t size) {
    unsigned char head[kTypeAndSizeBytes];
    if (::pread(fd, head, sizeof head, 0) != static_cast<ssize_t>(sizeof head) || head[0] != 'B' ||
        head[1] != 'M') {
        return false;
    }
    // Reads the little-endian file size from bytes 2 to 5; for example, bytes 36 00 01 00 give
    // 65590, which must equal st_size. head[5] is widened before the 24-bit shift so that the
    // shift stays unsigned.
    const std::uint32_t headerSize =
        head[2] | head[3] << 8 | head[4] << 16 | static_cast<std::uint32_t>(head[5]) << 24;
    return static_cast<std::int64_t>(headerSize) == size;
}

}  // namespace

OutputSnapshot TakeOutputSnapshot(const std::string& path) {
    OutputSnapshot snapshot;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return snapshot;
    }
    struct stat status {};
    // Directories, FIFOs and devices leave exists false, and so does a failed fstat.
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        snapshot.exists = true;
        snapshot.device = status.st_dev;
        snapshot.inode = status.st_ino;
        snapshot.size = status.st_size;
        snapshot.modifiedSec = status.st_mtim.tv_sec;
        snapshot.modifiedNsec = status.st_mtim.tv_nsec;
        snapshot.changedSec = status.st_ctim.tv_sec;
        snapshot.changedNsec = status.st_ctim.tv_nsec;
        snapshot.completeBmp = IsCompleteBmp(fd, status.st_size);
    }
    ::close(fd);
    return snapshot;
}

bool WasWrittenBetween(const OutputSnapshot& before, const OutputSnapshot& after) {
    // A file that is missing afterwards never counts as written; a file that appears only
    // afterwards always does.
    if (!after.exists) {
        return false;
    }
    if (!before.exists) {
        return true;
    }
    // Any single field that differs is enough to count as a write.
    return before.device != after.device || before.inode != after.inode ||
           before.size != after.size || before.modifiedSec != after.modifiedSec ||
           before.modifiedNsec != after.modifiedNsec || before.changedSec != after.changedSec ||
           before.changedNsec != after.changedNsec;
}

}  // namespace zelkar::tools
