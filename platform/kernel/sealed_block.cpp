#include "platform/kernel/sealed_block.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/kernel/fd_io.h"

namespace zelkar::platform {
namespace {

// What makes a block stay as it was read; the sender also seals the seals.
constexpr int kFixed = F_SEAL_WRITE | F_SEAL_GROW | F_SEAL_SHRINK;

}  // namespace

UniqueFd SealBlock(const std::uint8_t* bytes, std::size_t size) {
    UniqueFd fd(::memfd_create("zelkar-block", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (!fd.IsValid() || !WriteAll(fd.Get(), bytes, size) ||
        ::fcntl(fd.Get(), F_ADD_SEALS, kFixed | F_SEAL_SEAL) != 0) {
        return {};
    }
    return fd;
}

bool ReadSealedBlock(int fd, std::size_t size, std::vector<std::uint8_t>& block) {
    block.clear();
    struct stat info {};
    // F_GET_SEALS fails on anything but a memory file.
    const int seals = ::fcntl(fd, F_GET_SEALS);
    if (seals < 0 || (seals & kFixed) != kFixed || ::fstat(fd, &info) != 0 ||
        static_cast<std::size_t>(info.st_size) != size) {
        return false;
    }
    block.reserve(size + 1);
    block.resize(size);
    // A memory file sealed against shrinking reads whole in one call.
    if (size != 0 && ::pread(fd, block.data(), size, 0) != static_cast<ssize_t>(size)) {
        block.clear();
        return false;
    }
    return true;
}

}  // namespace zelkar::platform
