/*
 * Mounts a size-limited tmpfs on a temporary folder so tests can run out of disk space. The
 * constructor tries the mount only as root and records why it could not in m_why. FillLeaving
 * writes until the file system is full and then shortens the filler file. The destructor detaches
 * the mount before the temporary folder member is destroyed.
 */
#include "tests/support/SmallFileSystem.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace zelkar::test {

SmallFileSystem::SmallFileSystem(std::size_t bytes) {
    if (::geteuid() != 0) {
        m_why = "needs root, to mount a small tmpfs";
        return;
    }
    // mode=0700 limits the mount's root to the owner, and MS_NOSUID|MS_NODEV drops setuid and
    // device files on it.
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
    const std::string& folder = m_folder.Path();
    if (::mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
        m_why = std::string("mounting a small tmpfs is not permitted: ") + std::strerror(errno);
        return;
    }
    m_mounted = true;
}

SmallFileSystem::~SmallFileSystem() {
    if (m_mounted) {
        ::umount2(m_folder.Path().c_str(), MNT_DETACH);
    }
}

void SmallFileSystem::FillLeaving(std::size_t freeBytes) {
    const std::string path = m_folder / kFillerName;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        throw std::runtime_error("cannot create " + path);
    }
    const std::vector<char> block(4096, 'f');
    off_t size = 0;
    // Writes stop when write returns 0 or fails, normally because the space has run out.
    for (ssize_t written; (written = ::write(fd, block.data(), block.size())) > 0;) {
        size += written;
    }
    // Full now: give back what is to stay free, in whole pages of the file.
    constexpr off_t kPage = 4096;
    // Rounding up to whole pages leaves at most freeBytes free. For example, 40960 written with
    // 5000 to spare keeps 35960, which rounds up to 36864 and leaves 4096 free.
    const off_t keep = size > static_cast<off_t>(freeBytes) ? size - static_cast<off_t>(freeBytes)
                                                            : static_cast<off_t>(0);
    const bool ok = ::ftruncate(fd, (keep + kPage - 1) / kPage * kPage) == 0;
    ::close(fd);
    if (!ok) {
        throw std::runtime_error("cannot shorten " + path);
    }
}

}  // namespace zelkar::test
