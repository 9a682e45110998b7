// One watcher thread per process keeps the deadline of the server call in progress: calls run on
// the window thread, one at a time (a call made inside another keeps the outer one's deadline).
#include "platform/x11/server_call.h"

#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace zelkar::x11 {
namespace {

using Clock = std::chrono::steady_clock;

struct Watch {
    std::mutex mutex;
    std::condition_variable changed;
    pid_t process = 0;  // the process whose watcher runs (a child made by fork() has none)
    int depth = 0;
    int fd = -1;
    std::optional<Clock::time_point> deadline;
};

Watch& TheWatch() {
    static auto* watch = new Watch;  // used by the watcher until the process ends
    return *watch;
}

// Shuts the connection down when a call outlives its deadline. The shutdown happens under the
// lock, while the call is still in progress: the descriptor cannot have been closed and reused.
[[noreturn]] void WatchCalls(Watch& watch) {
    std::unique_lock lock(watch.mutex);
    for (;;) {
        if (!watch.deadline) {
            watch.changed.wait(lock);
            continue;
        }
        const Clock::time_point deadline = *watch.deadline;
        watch.changed.wait_until(lock, deadline);
        if (watch.deadline == deadline && Clock::now() >= deadline) {
            ::shutdown(watch.fd, SHUT_RDWR);
            watch.deadline.reset();
        }
    }
}

}  // namespace

ServerCall::ServerCall(int connectionFd) {
    Watch& watch = TheWatch();
    const std::lock_guard lock(watch.mutex);
    if (watch.process != ::getpid()) {
        watch.process = ::getpid();
        watch.depth = 0;
        watch.deadline.reset();
        std::thread(WatchCalls, std::ref(watch)).detach();
    }
    if (watch.depth++ == 0) {
        watch.fd = connectionFd;
        watch.deadline = Clock::now() + kServerPatience;
        watch.changed.notify_one();
    }
}

ServerCall::~ServerCall() {
    Watch& watch = TheWatch();
    const std::lock_guard lock(watch.mutex);
    if (--watch.depth == 0) {
        watch.deadline.reset();
        watch.fd = -1;
        watch.changed.notify_one();
    }
}

}  // namespace zelkar::x11
