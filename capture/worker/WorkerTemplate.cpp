#include "capture/worker/WorkerTemplate.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "capture/worker/CaptureWorker.h"
#include "capture/worker/WarmHeap.h"
#include "platform/kernel/unique_fd.h"
#include "platform/user/socket_io.h"

using zelkar::platform::UniqueFd;

namespace zelkar::capture {
namespace {

// The helper's ask, with the worker's socket end attached.
struct Ask {
    std::uint32_t kind;
    std::uint32_t warmKb;  // how much heap the worker warms (WarmHeap)
};
constexpr std::uint32_t kMakeWorker = 0x776f726b;

// The next socket end the helper sends, and its ask; an invalid end when the helper has closed
// the socket or sent anything else.
UniqueFd ReceiveWorkerEnd(Ask& ask) {
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    iovec io{&ask, sizeof(ask)};
    msghdr message{};
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof(control);
    ssize_t got = ::recvmsg(kWorkerSocketFd, &message, MSG_CMSG_CLOEXEC | MSG_WAITALL);
    while (got < 0 && errno == EINTR) {
        got = ::recvmsg(kWorkerSocketFd, &message, MSG_CMSG_CLOEXEC | MSG_WAITALL);
    }
    const cmsghdr* attached =
        got == static_cast<ssize_t>(sizeof(ask)) ? CMSG_FIRSTHDR(&message) : nullptr;
    if (attached == nullptr || attached->cmsg_level != SOL_SOCKET ||
        attached->cmsg_type != SCM_RIGHTS || attached->cmsg_len != CMSG_LEN(sizeof(int))) {
        return UniqueFd();
    }
    int fd = -1;
    std::memcpy(&fd, CMSG_DATA(attached), sizeof(int));
    UniqueFd end(fd);
    return ask.kind == kMakeWorker ? std::move(end) : UniqueFd();
}

// The copy's life once its parent (the copy in between) has ended: adopted by the helper, it
// asks to be killed when the helper ends, takes its socket and becomes a worker.
[[noreturn]] void BecomeWorker(pid_t helper, pid_t between, int end, std::size_t warmBytes,
                               int (*becomeWorker)(std::size_t)) {
    while (::getppid() == between) {
        const timespec pause{0, 50 * 1000};
        ::nanosleep(&pause, nullptr);
    }
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != helper || ::dup2(end, kWorkerSocketFd) < 0 ||
        ::close_range(kWorkerSocketFd + 1, ~0U, 0) != 0) {
        ::_exit(1);  // not adopted by the helper (it has ended), or no socket
    }
    ::_exit(becomeWorker(warmBytes));
}

// Makes one worker on `end`: its process id, or minus the error number.
pid_t MakeWorker(pid_t helper, int end, std::size_t warmBytes, int (*becomeWorker)(std::size_t)) {
    int pipeEnds[2] = {-1, -1};
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
        return -errno;
    }
    const UniqueFd pidIn(pipeEnds[0]);
    UniqueFd pidOut(pipeEnds[1]);
    const pid_t between = ::fork();
    if (between == 0) {
        const pid_t self = ::getpid();
        const pid_t worker = ::fork();
        if (worker == 0) {
            BecomeWorker(helper, self, end, warmBytes, becomeWorker);
        }
        const pid_t answer = worker > 0 ? worker : -errno;
        ::_exit(::write(pidOut.Get(), &answer, sizeof(answer)) == sizeof(answer) ? 0 : 1);
    }
    if (between < 0) {
        return -errno;
    }
    pidOut.Reset();
    // Once the copy in between is reaped, the worker has been adopted.
    int status = 0;
    while (::waitpid(between, &status, 0) < 0 && errno == EINTR) {
    }
    // Written whole or not at all: a pipe takes up to PIPE_BUF bytes at once.
    pid_t answer = -ECHILD;
    ssize_t got = ::read(pidIn.Get(), &answer, sizeof(answer));
    while (got < 0 && errno == EINTR) {
        got = ::read(pidIn.Get(), &answer, sizeof(answer));
    }
    return got == sizeof(answer) ? answer : -ECHILD;
}

}  // namespace

void RunWorkerTemplate(int (*becomeWorker)(std::size_t)) {
    const pid_t helper = ::getppid();
    for (;;) {
        Ask ask{};
        const UniqueFd end = ReceiveWorkerEnd(ask);
        if (!end.IsValid()) {
            ::_exit(0);
        }
        const pid_t answer =
            MakeWorker(helper, end.Get(), std::size_t{ask.warmKb} * 1024, becomeWorker);
        if (!zelkar::user::SendAll(kWorkerSocketFd, reinterpret_cast<const std::uint8_t*>(&answer),
                                   sizeof(answer))) {
            ::_exit(0);
        }
    }
}

bool AdoptWorkers() {
    return ::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0;
}

pid_t AskTemplateForWorker(int templateSocket, int workerEnd, std::size_t warmBytes) {
    Ask ask{kMakeWorker, static_cast<std::uint32_t>(std::min(warmBytes, kMostWarmedBytes) / 1024)};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    iovec io{&ask, sizeof(ask)};
    msghdr message{};
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof(control);
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(header), &workerEnd, sizeof(int));
    ssize_t sent = ::sendmsg(templateSocket, &message, MSG_NOSIGNAL);
    while (sent < 0 && errno == EINTR) {
        sent = ::sendmsg(templateSocket, &message, MSG_NOSIGNAL);
    }
    pid_t answer = 0;
    if (sent != static_cast<ssize_t>(sizeof(ask)) ||
        !zelkar::user::ReceiveAll(templateSocket, reinterpret_cast<std::uint8_t*>(&answer),
                                  sizeof(answer))) {
        errno = EPIPE;  // the template has ended
        return -1;
    }
    if (answer <= 0) {
        errno = answer < 0 ? -answer : ECHILD;
        return -1;
    }
    return answer;
}

}  // namespace zelkar::capture
