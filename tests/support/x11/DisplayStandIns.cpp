#include "tests/support/x11/DisplayStandIns.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace zelkar::test {
namespace {

constexpr int kFirstDisplay = 60;
constexpr int kLastDisplay = 299;
constexpr int kX11BasePort = 6000;

// A listener on 127.0.0.1 at the port of the first free display number; its DISPLAY value in
// `display`.
int ListenOnLoopback(std::string& display) {
    // When bind or listen fails, the socket is closed and the next number is tried; after 299 the
    // result is -1 and `display` is left untouched.
    for (int number = kFirstDisplay; number <= kLastDisplay; ++number) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Display N listens on port 6000 + N, so display 60 is port 6060.
        address.sin_port = htons(static_cast<std::uint16_t>(kX11BasePort + number));
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::listen(fd, 16) == 0) {
            display = "127.0.0.1:" + std::to_string(number);
            return fd;
        }
        ::close(fd);
    }
    return -1;
}

int ConnectLocal(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// This loops because send may take only part of the buffer. MSG_NOSIGNAL makes a vanished peer an
// error return instead of SIGPIPE.
bool SendAll(int fd, const char* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t sent = ::send(fd, bytes, size, MSG_NOSIGNAL);
        if (sent <= 0) {
            return false;
        }
        bytes += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

}  // namespace

SilentDisplay::SilentDisplay() {
    m_listener = ListenOnLoopback(m_display);
}

SilentDisplay::~SilentDisplay() {
    if (m_listener >= 0) {
        ::close(m_listener);
    }
}

FreezableRelay::FreezableRelay(const std::string& serverDisplay)
    : m_server("/tmp/.X11-unix/X" + serverDisplay.substr(serverDisplay.find(':') + 1)) {
    m_listener = ListenOnLoopback(m_display);
    if (m_listener < 0 || ::pipe(m_stop) != 0) {
        m_display.clear();
        return;
    }
    m_thread = std::thread([this] { Run(); });
}

FreezableRelay::~FreezableRelay() {
    if (m_thread.joinable()) {
        ::close(m_stop[1]);
        m_thread.join();
        ::close(m_stop[0]);
    }
    if (m_listener >= 0) {
        ::close(m_listener);
    }
}

// One pair of descriptors per client: [client, server]. A pair ends when either side closes.
void FreezableRelay::Run() {
    std::vector<std::pair<int, int>> pairs;
    for (;;) {
        // Slots 0 and 1 are the stop pipe and the listener; pair i then has slots 2i+2 (client)
        // and 2i+3 (server).
        std::vector<pollfd> fds{{m_stop[0], POLLIN, 0}, {m_listener, POLLIN, 0}};
        for (const auto& [client, server] : pairs) {
            fds.push_back({client, POLLIN, 0});
            fds.push_back({server, POLLIN, 0});
        }
        if (::poll(fds.data(), fds.size(), -1) < 0 || fds[0].revents != 0) {
            break;
        }
        if (fds[1].revents != 0) {
            const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            const int server = client >= 0 ? ConnectLocal(m_server) : -1;
            if (server >= 0) {
                pairs.emplace_back(client, server);
            } else if (client >= 0) {
                ::close(client);
            }
        }
        std::vector<std::pair<int, int>> open;
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            const auto [client, server] = pairs[i];
            bool alive = true;
            char chunk[65536];
            // With one old pair, fds has 4 slots: i = 0 is polled (3 < 4), while a pair just
            // accepted at i = 1 is not (5 < 4 fails).
            const bool polled = i * 2 + 3 < fds.size();  // not one accepted in this pass
            if (polled && fds[i * 2 + 2].revents != 0) {
                const ssize_t got = ::recv(client, chunk, sizeof chunk, 0);
                // When frozen, the pair stays alive and the bytes are dropped; a read of 0 or an
                // error ends the pair.
                alive =
                    got > 0 && (m_frozen || SendAll(server, chunk, static_cast<std::size_t>(got)));
            }
            // Server-to-client data still passes while frozen, so events keep reaching the client.
            if (alive && polled && fds[i * 2 + 3].revents != 0) {
                const ssize_t got = ::recv(server, chunk, sizeof chunk, 0);
                alive = got > 0 && SendAll(client, chunk, static_cast<std::size_t>(got));
            }
            if (alive) {
                open.emplace_back(client, server);
            } else {
                ::close(client);
                ::close(server);
            }
        }
        pairs = std::move(open);
    }
    for (const auto& [client, server] : pairs) {
        ::close(client);
        ::close(server);
    }
}

}  // namespace zelkar::test
