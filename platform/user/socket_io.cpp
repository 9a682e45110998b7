/*
 * Moves a whole buffer over a socket by repeating send or recv, continuing after EINTR and short
 * transfers. SendAllBefore serves a non-blocking socket: when its buffer is full it waits for room
 * with poll, until the deadline has passed.
 */
#include "platform/user/socket_io.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

namespace zelkar::user {

bool SendAll(int fd, const std::uint8_t* bytes, std::size_t size) {
    std::size_t sent = 0;
    while (sent < size) {
        const ssize_t n = ::send(fd, bytes + sent, size - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A return of 0 or any error other than EINTR gives false; bytes already sent stay sent.
        if (n <= 0) {
            return false;
        }
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

bool SendAllBefore(int fd, const std::uint8_t* bytes, std::size_t size,
                   std::chrono::steady_clock::time_point deadline) {
    using namespace std::chrono;
    std::size_t sent = 0;
    while (sent < size) {
        const ssize_t n = ::send(fd, bytes + sent, size - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // EAGAIN means the send buffer is full, so poll for room; any other error fails.
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
            return false;
        }
        const auto left = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
        pollfd entry{fd, POLLOUT, 0};
        // `left` is rounded down to milliseconds, and the +1 keeps poll from waking before the
        // deadline. A poll that times out leads back to send, which fails at the next check once
        // `left` is 0 or less.
        if (left <= 0 || (::poll(&entry, 1, static_cast<int>(left) + 1) < 0 && errno != EINTR)) {
            return false;
        }
    }
    return true;
}

bool ReceiveAll(int fd, std::uint8_t* bytes, std::size_t size) {
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::recv(fd, bytes + got, size - got, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // 0 is the peer closing before `size` bytes arrived.
        if (n <= 0) {
            return false;
        }
        got += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace zelkar::user
