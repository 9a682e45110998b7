/*
 * Turns SIGTERM and SIGINT into bytes on a non-blocking pipe. The handler writes one byte per
 * signal, and the pump watches the read end through QuitSignalFd and empties it with
 * DrainQuitSignals.
 */
#include "platform/user/quit_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <mutex>

#include "platform/user/quit_signal_pipe.h"
#include "platform/user/window_thread.h"

namespace zelkar::user {
namespace {

int g_pipe[2] = {-1, -1};

extern "C" void OnTerminationSignal(int) {
    // errno is restored because write may change it while the interrupted code still relies on it.
    const int savedErrno = errno;
    const char byte = 1;
    // A full pipe already holds a pending quit: losing this byte loses nothing.
    [[maybe_unused]] const auto written = ::write(g_pipe[1], &byte, 1);
    errno = savedErrno;
}

}  // namespace

void PostQuitOnTerminationSignals() {
    static std::once_flag once;
    std::call_once(once, [] {
        EnsureWindowThread();
        // If the pipe cannot be made, no handler is installed and QuitSignalFd stays -1.
        if (::pipe2(g_pipe, O_NONBLOCK | O_CLOEXEC) != 0) {
            return;
        }
        struct sigaction action {};
        action.sa_handler = OnTerminationSignal;
        sigemptyset(&action.sa_mask);
        // SA_RESTART lets system calls interrupted by the signal resume instead of failing with
        // EINTR.
        action.sa_flags = SA_RESTART;
        ::sigaction(SIGTERM, &action, nullptr);
        ::sigaction(SIGINT, &action, nullptr);
    });
}

int QuitSignalFd() {
    return g_pipe[0];
}

bool DrainQuitSignals() {
    if (g_pipe[0] < 0) {
        return false;
    }
    bool any = false;
    char bytes[64];
    // The read end is non-blocking, so the loop stops once the pipe is empty instead of waiting.
    // Any number of signals collapse into one true.
    while (::read(g_pipe[0], bytes, sizeof bytes) > 0) {
        any = true;
    }
    return any;
}

}  // namespace zelkar::user
