// Holds SIGPIPE back on the calling thread while requests are written to the X server: a server
// that has gone away must make the write fail, not end the process. A SIGPIPE raised meanwhile
// is taken away before the thread's mask is put back.
#pragma once

#include <signal.h>

namespace zelkar::x11 {

class SigpipeGuard {
public:
    SigpipeGuard();
    ~SigpipeGuard();
    SigpipeGuard(const SigpipeGuard&) = delete;
    SigpipeGuard& operator=(const SigpipeGuard&) = delete;

private:
    sigset_t m_saved;
    bool m_wasPending = false;
};

}  // namespace zelkar::x11
