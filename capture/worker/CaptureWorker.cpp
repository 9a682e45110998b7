#include "capture/worker/CaptureWorker.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "capture/compose/ThumbnailCanvas.h"
#include "capture/worker/WorkerLockDown.h"
#include "capture/worker/WorkerRecords.h"
#include "capture/worker/WorkerTemplate.h"
#include "log/WriteLog.h"
#include "platform/kernel/record_socket.h"

extern char** environ;

using zelkar::platform::UniqueFd;

namespace zelkar::capture {
namespace {

// Far above any descriptor a program keeps open at start, so that the worker's end of the socket
// never already sits at kWorkerSocketFd (a dup2 onto itself would keep its close-on-exec flag).
constexpr int kSpawnedEndFloor = 64;

// The text of a wait status for the error record: the signal's name, or the exit status.
std::string DescribeEnd(int waitStatus) {
    if (WIFSIGNALED(waitStatus)) {
        const int signal = WTERMSIG(waitStatus);
        const char* name = sigabbrev_np(signal);
        return name != nullptr ? std::string("SIG") + name : "signal " + std::to_string(signal);
    }
    if (WIFEXITED(waitStatus)) {
        return "exit status " + std::to_string(WEXITSTATUS(waitStatus));
    }
    return "unknown end";
}

// Starts `program` as a worker on the socket end `socketEnd`; its process id, or -1.
pid_t SpawnProgram(const char* program, int socketEnd) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, socketEnd, kWorkerSocketFd);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
#ifndef ZELKAR_ADDRESS_SANITIZER
    // FFmpeg's messages come back as diagnostic records; a sanitizer build keeps standard error
    // for the sanitizers' reports.
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
#endif
    // Its own process group: a terminal's interrupt reaches the helper, which then ends the
    // worker by closing its socket, instead of cutting a capture short.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);

    char argument[64];
    std::strncpy(argument, kCaptureWorkerArgument, sizeof(argument) - 1);
    argument[sizeof(argument) - 1] = '\0';
    char programName[] = "zelkar";
    char* argv[] = {programName, argument, nullptr};
    pid_t pid = 0;
    const int error = ::posix_spawn(&pid, program, &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        errno = error;
        return -1;
    }
    return pid;
}

// Makes a copy of this process that becomes a worker on the socket end `socketEnd`; its process
// id, or -1. The copy has the libraries loaded already; it keeps nothing of this process's
// descriptors but the socket, and whatever this process holds in memory, which is why only a
// process that has served nothing may be copied.
pid_t ForkThisProcess(int socketEnd) {
    const pid_t pid = ::fork();
    if (pid != 0) {
        return pid;
    }
    // In its own process group, as a spawned worker (see SpawnProgram).
    ::setpgid(0, 0);
    if (::dup2(socketEnd, kWorkerSocketFd) < 0) {
        ::_exit(1);
    }
    ::_exit(RunCaptureWorker());
}

// Waits for the child `pid` to end; its wait status.
int Reap(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

}  // namespace

void CaptureWorker::EndProcess(Process& process) {
    if (process.pid == 0) {
        return;
    }
    process.socket.Reset();
    ::kill(process.pid, SIGKILL);
    Reap(std::exchange(process.pid, 0));
}

CaptureWorker::CaptureWorker(std::chrono::milliseconds timeLimit, const char* program,
                             std::chrono::milliseconds restAfter)
    : m_timeLimit(timeLimit), m_program(program), m_restAfter(restAfter) {}

CaptureWorker::~CaptureWorker() {
    if (m_pid != 0) {
        EndServing(true);
    }
    ReapEnded(true);
    EndProcess(m_ready);
    EndProcess(m_template);
}

void CaptureWorker::Capture(UniqueFd videoFd, LPCSTR lpszVideoPath, ThumbnailCanvas& canvas) {
    // Nothing of the last request's worker is left once this video is sent.
    ReapEnded(true);
    const bool madeAhead = m_ready.pid != 0;
    if (!EnsureReady()) {
        WriteLog(kCaptureWorkerFunction, kWorkerNotStartedLine, 1,
                 "Capture worker could not be started: %s", std::strerror(errno));
        return;
    }
    m_pid = std::exchange(m_ready.pid, 0);
    m_socket = std::move(m_ready.socket);
    const std::size_t warmBefore = AnonymousBytesOf(m_pid);
    // A worker that cannot be sent to has closed its end: it died.
    const bool sent = SendRequest(std::move(videoFd), lpszVideoPath, canvas.Depth());
    // The next request's worker is made and sets itself up while this one decodes; but while a
    // worker made just now sets itself up too, the next one waits for the answer (two cores).
    if (madeAhead && m_template.pid != 0) {
        MakeWorker();
    }
    const Outcome outcome = sent ? AwaitCanvas(canvas) : Outcome::Died;
    if (outcome == Outcome::Drawn) {
        m_warmHeap.Learn(warmBefore, AnonymousBytesOf(m_pid), AnonymousBytesOf(m_template.pid));
    }
    const int waitStatus = EndServing(outcome != Outcome::Drawn);
    if (m_template.pid == 0) {
        // Ended at rest: started again now, while the next request's worker is made by the
        // next capture (once the template is ready).
        StartTemplate(Way::Program);
    } else if (m_ready.pid == 0) {
        MakeWorker();
    }
    if (outcome != Outcome::Drawn) {
        RecordFailure(outcome, waitStatus);
    }
    m_restDue = true;
    m_lastCapture = std::chrono::steady_clock::now();
}

void CaptureWorker::StartAhead(Way way) {
    if (m_template.pid == 0 && !StartTemplate(way)) {
        return;
    }
    if (m_ready.pid == 0) {
        MakeWorker();
    }
}

void CaptureWorker::RestWhenQuiet() {
    ReapEnded(false);
    ReplaceEndedReady();
    if (!m_restDue || std::chrono::steady_clock::now() - m_lastCapture < m_restAfter) {
        return;
    }
    m_restDue = false;
    // The ready one goes with its warmed heap.
    EndProcess(m_ready);
    MakeRestingWorker();
}

void CaptureWorker::ReplaceEndedReady() {
    int status = 0;
    if (m_ready.pid == 0 || ::waitpid(m_ready.pid, &status, WNOHANG) == 0) {
        return;  // none, or it still waits
    }
    m_ready.pid = 0;  // reaped (or, should the wait fail, no child of this process any more)
    m_ready.socket.Reset();
    if (std::chrono::steady_clock::now() - m_readyMadeAt < kShortestReadyLife) {
        return;
    }
    // At rest the template has ended; made again (from the program) for this one worker only.
    if (m_template.pid == 0) {
        MakeRestingWorker();
    } else {
        MakeWorker();
    }
}

void CaptureWorker::MakeRestingWorker() {
    const WarmHeapSize learnt = std::exchange(m_warmHeap, WarmHeapSize{});
    MakeWorker();
    m_warmHeap = learnt;
    EndProcess(m_template);
}

bool CaptureWorker::EnsureReady() {
    if (m_ready.pid != 0 && !IsIdleAndAlive()) {
        // Died or misbehaved while waiting: replaced without a record of its own.
        EndProcess(m_ready);
    }
    return m_ready.pid != 0 || MakeWorker();
}

// A worker waiting for its request has nothing to say: a readable socket means it has closed its
// end (it died) or sent what nobody asked for.
bool CaptureWorker::IsIdleAndAlive() const {
    pollfd entry{m_ready.socket.Get(), POLLIN, 0};
    if (::poll(&entry, 1, 0) != 0) {
        return false;
    }
    int status = 0;
    return ::waitpid(m_ready.pid, &status, WNOHANG) == 0;
}

bool CaptureWorker::StartTemplate(Way way) {
    UniqueFd ours;
    UniqueFd made;
    if (!zelkar::platform::MakeRecordPair(ours, made)) {
        return false;
    }
    const UniqueFd theirs(::fcntl(made.Get(), F_DUPFD_CLOEXEC, kSpawnedEndFloor));
    if (!theirs.IsValid()) {
        return false;
    }
    const pid_t pid = way == Way::CopyOfThisProcess ? ForkThisProcess(theirs.Get())
                                                    : SpawnProgram(m_program, theirs.Get());
    if (pid < 0) {
        return false;
    }
    m_template.pid = pid;
    m_template.socket = std::move(ours);
    m_templateStartedAt = std::chrono::steady_clock::now();
    m_templateReady = false;
    return true;
}

bool CaptureWorker::MakeWorker() {
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (m_template.pid == 0 && !StartTemplate(Way::Program)) {
            return false;
        }
        if (AskTemplate()) {
            return true;
        }
        const int error = errno;
        // It has ended, cannot copy itself, or did not answer (stopped or stuck): a new one, once.
        EndProcess(m_template);
        errno = error;
    }
    return false;
}

bool CaptureWorker::AskTemplate() {
    UniqueFd ours;
    UniqueFd theirs;
    if (!zelkar::platform::MakeRecordPair(ours, theirs)) {
        return false;
    }
    if (!m_templateReady) {
        m_templateReady =
            AwaitTemplateReady(m_template.socket.Get(), m_templateStartedAt + kTemplateLoadLimit);
        if (!m_templateReady) {
            return false;
        }
    }
    const pid_t pid =
        AskTemplateForWorker(m_template.socket.Get(), theirs.Get(), m_warmHeap.Bytes(),
                             std::chrono::steady_clock::now() + kTemplateAnswerLimit);
    if (pid < 0) {
        return false;
    }
    m_ready.pid = pid;
    m_ready.socket = std::move(ours);
    m_readyMadeAt = std::chrono::steady_clock::now();
    return true;
}

int CaptureWorker::EndServing(bool reap) {
    m_socket.Reset();
    ::kill(m_pid, SIGKILL);
    const pid_t pid = std::exchange(m_pid, 0);
    if (reap) {
        return Reap(pid);
    }
    m_ended = pid;
    return 0;
}

void CaptureWorker::ReapEnded(bool wait) {
    if (m_ended == 0) {
        return;
    }
    int status = 0;
    pid_t got = ::waitpid(m_ended, &status, wait ? 0 : WNOHANG);
    while (got < 0 && errno == EINTR) {
        got = ::waitpid(m_ended, &status, wait ? 0 : WNOHANG);
    }
    if (got != 0) {
        m_ended = 0;  // reaped (or, should it fail, no child of this process any more)
    }
}

bool CaptureWorker::SendRequest(UniqueFd videoFd, LPCSTR lpszVideoPath, int depth) {
    const std::vector<char> request = EncodeRequest(depth, lpszVideoPath);
    return zelkar::platform::SendRecord(m_socket.Get(), request.data(), request.size(),
                                        videoFd.Get());
}

CaptureWorker::Outcome CaptureWorker::AwaitCanvas(ThumbnailCanvas& canvas) {
    DiagnosticLines diagnostics;
    const Outcome outcome = ReadAnswer(canvas, diagnostics);
    std::fputs(diagnostics.Summary().c_str(), stderr);
    return outcome;
}

CaptureWorker::Outcome CaptureWorker::ReadAnswer(ThumbnailCanvas& canvas,
                                                 DiagnosticLines& diagnostics) {
    const auto deadline = std::chrono::steady_clock::now() + m_timeLimit;
    std::vector<std::uint8_t> bytes;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return Outcome::TimedOut;
        }
        pollfd entry{m_socket.Get(), POLLIN, 0};
        if (::poll(&entry, 1, static_cast<int>(left.count()) + 1) <= 0) {
            continue;  // interrupted or not yet: the deadline decides
        }
        const zelkar::platform::Received received =
            zelkar::platform::ReceiveRecord(m_socket.Get(), bytes);
        if (received == zelkar::platform::Received::Closed) {
            return Outcome::Died;
        }
        const std::optional<ChannelRecord> arrived = received == zelkar::platform::Received::Record
                                                         ? ParseChannelRecord(bytes)
                                                         : std::nullopt;
        if (!arrived) {
            return Outcome::Malformed;
        }
        if (arrived->kind == RecordKind::Canvas) {
            // The canvas ends the request.
            return canvas.TakePixels(arrived->payload) ? Outcome::Drawn : Outcome::Malformed;
        }
        if (arrived->kind == RecordKind::Diagnostic) {
            std::fputs(diagnostics.Take(PrintableDiagnostic(arrived->payload)).c_str(), stderr);
            continue;
        }
        const std::optional<WorkerLogRecord> record =
            arrived->kind == RecordKind::Log ? ParseLogRecord(arrived->payload) : std::nullopt;
        if (!record) {
            return Outcome::Malformed;
        }
        WriteLog(record->function.c_str(), record->line, record->errFlag, "%s",
                 record->message.c_str());
    }
}

void CaptureWorker::RecordFailure(Outcome outcome, int waitStatus) {
    switch (outcome) {
        case Outcome::TimedOut:
            WriteLog(kCaptureWorkerFunction, kWorkerTimedOutLine, 1,
                     "Capture worker ended: no picture within %lld ms",
                     static_cast<long long>(m_timeLimit.count()));
            break;
        case Outcome::Died:
            WriteLog(kCaptureWorkerFunction, kWorkerDiedLine, 1, "Capture worker died: %s",
                     DescribeEnd(waitStatus).c_str());
            break;
        case Outcome::Malformed:
            WriteLog(kCaptureWorkerFunction, kWorkerMalformedLine, 1,
                     "Capture worker ended: malformed answer");
            break;
        case Outcome::Drawn:
            break;
    }
}

}  // namespace zelkar::capture
