#include "platform/kernel/record_socket.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <cerrno>
#include <cstring>

namespace zelkar::platform {
namespace {

// The address of `path`; false when it does not fit.
bool AddressOf(const std::string& path, sockaddr_un& address) {
    address = sockaddr_un{};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

sockaddr* AsSocketAddress(sockaddr_un& address) {
    return reinterpret_cast<sockaddr*>(&address);
}

// Every descriptor that came with the record, each in an owner, so that each is closed unless
// the caller takes it. (The control buffer's padding may hold a second one.)
std::vector<UniqueFd> TakeAttached(msghdr& message) {
    std::vector<UniqueFd> attached;
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr;
         header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_RIGHTS) {
            for (std::size_t at = CMSG_LEN(0); at + sizeof(int) <= header->cmsg_len;
                 at += sizeof(int)) {
                int fd = -1;
                std::memcpy(&fd, reinterpret_cast<const char*>(header) + at, sizeof fd);
                attached.emplace_back(fd);
            }
        }
    }
    return attached;
}

}  // namespace

UniqueFd ListenForRecords(const std::string& path, int backlog) {
    sockaddr_un address;
    if (!AddressOf(path, address)) {
        return {};
    }
    UniqueFd fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd.IsValid()) {
        return {};
    }
    ::unlink(path.c_str());  // a socket left by a dead process
    const mode_t oldMask = ::umask(0077);
    const int bound = ::bind(fd.Get(), AsSocketAddress(address), sizeof address);
    const int error = errno;
    ::umask(oldMask);
    errno = error;
    if (bound != 0 || ::listen(fd.Get(), backlog) != 0) {
        return {};
    }
    return fd;
}

UniqueFd ConnectForRecords(const std::string& path) {
    sockaddr_un address;
    if (!AddressOf(path, address)) {
        return {};
    }
    UniqueFd fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    if (!fd.IsValid()) {
        return {};
    }
    while (::connect(fd.Get(), AsSocketAddress(address), sizeof address) != 0) {
        if (errno != EINTR) {
            return {};
        }
    }
    return fd;
}

bool MakeRecordPair(UniqueFd& first, UniqueFd& second) {
    int ends[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
        return false;
    }
    first.Reset(ends[0]);
    second.Reset(ends[1]);
    return true;
}

bool SendRecord(int fd, const void* bytes, std::size_t size, int descriptor) {
    if (size > kMaxRecordSize) {
        errno = EMSGSIZE;
        return false;
    }
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    iovec io{const_cast<void*>(bytes), size};
    msghdr message{};
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    if (descriptor >= 0) {
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(header), &descriptor, sizeof(int));
    }
    for (;;) {
        if (::sendmsg(fd, &message, MSG_NOSIGNAL) >= 0) {
            return true;  // a record goes whole or not at all
        }
        if (errno != EINTR) {
            return false;
        }
    }
}

Received ReceiveRecord(int fd, std::vector<std::uint8_t>& bytes, UniqueFd* descriptor) {
    if (descriptor != nullptr) {
        descriptor->Reset();
    }
    bytes.resize(kMaxRecordSize);
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    iovec io{bytes.data(), bytes.size()};
    msghdr message{};
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t got = ::recvmsg(fd, &message, MSG_CMSG_CLOEXEC);
    while (got < 0 && errno == EINTR) {
        got = ::recvmsg(fd, &message, MSG_CMSG_CLOEXEC);
    }
    if (got < 0) {
        bytes.clear();
        return errno == EAGAIN || errno == EWOULDBLOCK ? Received::NotYet : Received::Closed;
    }
    bytes.resize(static_cast<std::size_t>(got));
    std::vector<UniqueFd> attached = TakeAttached(message);  // closed here unless handed over
    if (got == 0 && attached.empty() && (message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) == 0) {
        // An empty record reads like the end of the stream; the peer has closed its end (an
        // empty record from a live peer is refused as malformed by every reader anyway).
        return Received::Closed;
    }
    if ((message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) != 0 || attached.size() > 1 ||
        (!attached.empty() && descriptor == nullptr)) {
        return Received::Refused;
    }
    if (!attached.empty()) {
        *descriptor = std::move(attached.front());
    }
    return Received::Record;
}

}  // namespace zelkar::platform
