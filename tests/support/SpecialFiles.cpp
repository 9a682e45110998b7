/*
 * Creates non-regular files for tests: a FIFO at a path, a Unix socket bound and listening while
 * its owner lives, and a pipe whose two ends stay open until the owner goes. Failures throw
 * std::runtime_error, and the socket and pipe descriptors are close-on-exec, so helpers the test
 * starts do not inherit them.
 */
#include "tests/support/SpecialFiles.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace zelkar::test {

void MakeFifo(const std::string& path) {
    if (::mkfifo(path.c_str(), 0600) != 0) {
        throw std::runtime_error("cannot make the FIFO " + path);
    }
}

BoundSocket::BoundSocket(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path and its terminating NUL must both fit in sun_path, because the copy below takes
    // size() + 1 bytes.
    if (path.size() >= sizeof address.sun_path) {
        throw std::runtime_error("socket path too long: " + path);
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_fd, 1) != 0) {
        throw std::runtime_error("cannot bind a socket at " + path);
    }
}

BoundSocket::~BoundSocket() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

IdlePipe::IdlePipe() {
    if (::pipe2(m_fds, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
}

IdlePipe::~IdlePipe() {
    ::close(m_fds[0]);
    ::close(m_fds[1]);
}

}  // namespace zelkar::test
