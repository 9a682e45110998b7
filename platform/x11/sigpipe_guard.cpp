/*
 * Blocks SIGPIPE on the calling thread while a guard lives and saves the prior mask. On
 * destruction it discards each SIGPIPE raised meanwhile, unless one was already pending, and then
 * restores the saved mask.
 */
#include "platform/x11/sigpipe_guard.h"

#include <pthread.h>

#include <ctime>

namespace zelkar::x11 {
namespace {

sigset_t PipeOnly() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    return set;
}

}  // namespace

SigpipeGuard::SigpipeGuard() {
    const sigset_t pipe = PipeOnly();
    sigset_t pending;
    sigemptyset(&pending);
    ::sigpending(&pending);
    m_wasPending = sigismember(&pending, SIGPIPE) == 1;  // someone else's: left alone
    ::pthread_sigmask(SIG_BLOCK, &pipe, &m_saved);
}

SigpipeGuard::~SigpipeGuard() {
    if (!m_wasPending) {
        const sigset_t pipe = PipeOnly();
        const timespec none{0, 0};
        // A zero timeout takes each pending SIGPIPE without waiting and stops when none is left.
        while (::sigtimedwait(&pipe, nullptr, &none) == SIGPIPE) {
        }
    }
    ::pthread_sigmask(SIG_SETMASK, &m_saved, nullptr);
}

}  // namespace zelkar::x11
