#include "capture/worker/WorkerTemplate.h"

#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "capture/worker/CaptureWorker.h"
#include "capture/worker/WarmHeap.h"
#include "platform/kernel/unique_fd.h"
#include "platform/kernel/record_socket.h"

using zelkar::platform::UniqueFd;

namespace zelkar::capture {
namespace {

// The helper's ask, with the worker's socket end attached.
struct Ask {
    std::uint32_t kind;
    std::uint32_t warmKb;  // how much heap the worker warms (WarmHeap)
};
constexpr std::uint32_t kMakeWorker = 0x776f726b;
// The template's first record, once it is set up: an ask's shape, of this kind.
constexpr std::uint32_t kTemplateReady = 0x72656479;

// The next socket end the helper sends, and its ask; an invalid end when the helper has closed
// the socket or sent anything else.
UniqueFd ReceiveWorkerEnd(Ask& ask) {
    std::vector<std::uint8_t> record;
    UniqueFd end;
    if (zelkar::platform::ReceiveRecord(kWorkerSocketFd, record, &end) !=
            zelkar::platform::Received::Record ||
        record.size() != sizeof(ask)) {
        return UniqueFd();
    }
    std::memcpy(&ask, record.data(), sizeof(ask));
    return ask.kind == kMakeWorker ? std::move(end) : UniqueFd();
}

// Copies this process as a child of its parent (the helper), not of itself: the helper waits for
// the worker and learns how it ended as for any child of its own. The same as fork() for a
// process of one thread, which the template is: nothing but the calling thread is copied, so no
// lock can be held by a thread that the copy lacks, and the handlers fork() would run around the
// copy (pthread_atfork) guard exactly that. glibc keeps no process id that the copy would get
// wrong (getpid asks the kernel). One copy instead of a copy of a copy that hands the worker to
// the helper by ending: copying a process of 130-odd libraries costs about 2 ms of CPU.
pid_t CopyAsSibling() {
    return static_cast<pid_t>(
        ::syscall(SYS_clone, CLONE_PARENT | SIGCHLD, nullptr, nullptr, nullptr, nullptr));
}

// The copy's life: it asks to be killed when the helper ends, takes its socket and becomes a
// worker.
[[noreturn]] void BecomeWorker(pid_t helper, int end, std::size_t warmBytes,
                               int (*becomeWorker)(std::size_t)) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != helper || ::dup2(end, kWorkerSocketFd) < 0 ||
        ::close_range(kWorkerSocketFd + 1, ~0U, 0) != 0) {
        ::_exit(1);  // the helper has ended, or no socket
    }
    ::_exit(becomeWorker(warmBytes));
}

// Makes one worker on `end`: its process id, or minus the error number.
pid_t MakeWorker(pid_t helper, int end, std::size_t warmBytes, int (*becomeWorker)(std::size_t)) {
    const pid_t worker = CopyAsSibling();
    if (worker == 0) {
        BecomeWorker(helper, end, warmBytes, becomeWorker);
    }
    return worker > 0 ? worker : -errno;
}

// Waits until `fd` has something to read or `deadline` has passed; false when it passed.
bool AwaitReadable(int fd, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd entry{fd, POLLIN, 0};
        // Interrupted (a termination signal) or not yet: the deadline decides.
        if (::poll(&entry, 1, static_cast<int>(left.count())) > 0) {
            return true;
        }
    }
}

}  // namespace

void RunWorkerTemplate(int (*becomeWorker)(std::size_t)) {
    const pid_t helper = ::getppid();
    const Ask ready{kTemplateReady, 0};
    if (!zelkar::platform::SendRecord(kWorkerSocketFd, &ready, sizeof(ready))) {
        ::_exit(0);
    }
    for (;;) {
        Ask ask{};
        const UniqueFd end = ReceiveWorkerEnd(ask);
        if (!end.IsValid()) {
            ::_exit(0);
        }
        const pid_t answer =
            MakeWorker(helper, end.Get(), std::size_t{ask.warmKb} * 1024, becomeWorker);
        if (!zelkar::platform::SendRecord(kWorkerSocketFd, &answer, sizeof(answer))) {
            ::_exit(0);
        }
    }
}

bool AwaitTemplateReady(int templateSocket, std::chrono::steady_clock::time_point deadline) {
    if (!AwaitReadable(templateSocket, deadline)) {
        errno = ETIMEDOUT;
        return false;
    }
    std::vector<std::uint8_t> record;
    Ask ready{};
    if (zelkar::platform::ReceiveRecord(templateSocket, record) !=
            zelkar::platform::Received::Record ||
        record.size() != sizeof(ready)) {
        errno = EPIPE;  // the template has ended
        return false;
    }
    std::memcpy(&ready, record.data(), sizeof(ready));
    if (ready.kind != kTemplateReady) {
        errno = EPROTO;
        return false;
    }
    return true;
}

pid_t AskTemplateForWorker(int templateSocket, int workerEnd, std::size_t warmBytes,
                           std::chrono::steady_clock::time_point deadline) {
    const Ask ask{kMakeWorker,
                  static_cast<std::uint32_t>(std::min(warmBytes, kMostWarmedBytes) / 1024)};
    std::vector<std::uint8_t> record;
    pid_t answer = 0;
    // One ask at a time, each answered or its template ended: the socket never holds more than
    // one, so the send finds room.
    if (!zelkar::platform::SendRecord(templateSocket, &ask, sizeof(ask), workerEnd)) {
        errno = EPIPE;  // the template has ended
        return -1;
    }
    if (!AwaitReadable(templateSocket, deadline)) {
        errno = ETIMEDOUT;
        return -1;
    }
    if (zelkar::platform::ReceiveRecord(templateSocket, record) !=
            zelkar::platform::Received::Record ||
        record.size() != sizeof(answer)) {
        errno = EPIPE;  // the template has ended
        return -1;
    }
    std::memcpy(&answer, record.data(), sizeof(answer));
    if (answer <= 0) {
        errno = answer < 0 ? -answer : ECHILD;
        return -1;
    }
    return answer;
}

}  // namespace zelkar::capture
