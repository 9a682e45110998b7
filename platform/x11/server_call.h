// A stretch of code that writes to the X server or waits for its answer. The server is given
// kServerPatience to take the requests and answer: one that neither reads nor answers in that
// time (it hangs, or only its socket is left) has its connection shut down, so that the calls
// waiting on it fail at once, as they do when the server dies, and the display is then dropped
// as one that went away. SIGPIPE is held back meanwhile (sigpipe_guard.h).
#pragma once

#include <chrono>

#include "platform/x11/sigpipe_guard.h"

namespace zelkar::x11 {

// Far beyond what drawing a box or reading a reply takes on a server that works, even a remote
// one; short enough that a process waiting on a dead one is not noticed as stuck.
constexpr std::chrono::seconds kServerPatience{2};

class ServerCall {
public:
    // `connectionFd`: the socket of the connection the calls use.
    explicit ServerCall(int connectionFd);
    ~ServerCall();
    ServerCall(const ServerCall&) = delete;
    ServerCall& operator=(const ServerCall&) = delete;

private:
    SigpipeGuard m_sigpipe;
};

}  // namespace zelkar::x11
