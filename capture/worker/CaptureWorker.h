// The helper's side of the capture worker: a process of this same program, locked down before it
// sees any video, that decodes and draws each request's picture. A worker is started ahead of
// need and kept for the captures of a burst, so its memory and converters stay warm; after a
// quiet spell it is ended, which gives its memory back, and a fresh one is made ready (see
// RestWhenQuiet). A worker that died, overran its time or answered nonsense is ended and
// replaced at the next capture.
#pragma once

#include <sys/types.h>

#include <chrono>

#include "capture/worker/DiagnosticLines.h"
#include "platform/base/windef.h"
#include "platform/kernel/unique_fd.h"

class ThumbnailCanvas;

namespace zelkar::capture {

// The longest one capture may take. The slowest real request measured, a 3840 x 2160 HEVC video
// in the sanitizer build with the other core busy, takes about 3 s; a picture that needs five
// times that is taken as a decoder that will not end.
constexpr std::chrono::milliseconds kCaptureTimeLimit{15000};

// How long a worker stays warm after its last capture. Requests of one burst (a folder being
// shown) follow each other within a second; a worker that has served nothing for this long is
// ended and a fresh one, which holds no decoding memory, takes its place.
constexpr std::chrono::milliseconds kWorkerRestAfter{5000};

// The argument that makes the program a capture worker (see RunCaptureWorker); it is not a
// user's option.
constexpr const char* kCaptureWorkerArgument = "--zelkar-capture-worker";

// The name the worker goes by (ps, /proc/PID/comm), however it was started.
constexpr const char* kCaptureWorkerName = "zelkar-worker";

// The descriptor number of the worker's socket to its helper.
constexpr int kWorkerSocketFd = 3;

// The function and lines of the error record a capture that the worker did not finish adds.
constexpr const char* kCaptureWorkerFunction = "CaptureWorker::Capture";
constexpr int kWorkerNotStartedLine = 1;
constexpr int kWorkerTimedOutLine = 2;
constexpr int kWorkerDiedLine = 3;
constexpr int kWorkerMalformedLine = 4;

class CaptureWorker {
public:
    // `timeLimit`: kCaptureTimeLimit but in tests. `program`: the program the worker runs, this
    // one's own executable unless a test names another that answers kCaptureWorkerArgument.
    // `restAfter`: kWorkerRestAfter but in tests.
    explicit CaptureWorker(std::chrono::milliseconds timeLimit = kCaptureTimeLimit,
                           const char* program = "/proc/self/exe",
                           std::chrono::milliseconds restAfter = kWorkerRestAfter);
    ~CaptureWorker();
    CaptureWorker(const CaptureWorker&) = delete;
    CaptureWorker& operator=(const CaptureWorker&) = delete;

    // Has the worker capture the video opened and checked as `videoFd` (named `lpszVideoPath`)
    // into the canvas. The records the worker writes are written to the logs as they come, so
    // their lines and order are those of a capture in this process. When the worker does not
    // finish within the time limit, dies, or sends what the capture cannot have written, the
    // worker is killed and reaped, the canvas stays as it is, and one error record says what
    // happened. Waiting, this thread handles nothing else: messages and connections to this
    // process wait, and are served once the capture has ended.
    void Capture(zelkar::platform::UniqueFd videoFd, LPCSTR lpszVideoPath, ThumbnailCanvas& canvas);

    // How a worker is started: the program, which loads its libraries anew (about 40 ms of CPU,
    // most of a worker's start), or a copy of this process, which has them loaded already; only a
    // process that has served nothing yet may be copied (the copy holds what it holds), and only
    // while it runs one thread.
    enum class Way { Program, CopyOfThisProcess };

    // Starts a worker, unless one runs, so that the next capture does not wait for it to load
    // and set itself up. A worker that cannot be started is tried again by the next capture,
    // which records the failure.
    void StartAhead(Way way = Way::Program);

    // Called while nothing is asked (the message loop calls it on each pass): once the last
    // capture ended `restAfter` ago, ends its worker, whose memory goes back to the system, and
    // starts a fresh one ahead of the next request. Costs a clock reading otherwise.
    void RestWhenQuiet();

    // The running worker's process id; 0 when none runs.
    pid_t ProcessId() const { return m_pid; }

private:
    enum class Outcome { Drawn, TimedOut, Died, Malformed };

    bool EnsureRunning();
    bool IsIdleAndAlive();
    bool Start(Way way);
    // Kills and reaps the worker; its wait status.
    int Stop();
    bool SendRequest(zelkar::platform::UniqueFd videoFd, LPCSTR lpszVideoPath, int depth);
    // Reads the worker's answer to the end; FFmpeg's messages in it are printed as
    // DiagnosticLines bounds them.
    Outcome AwaitCanvas(ThumbnailCanvas& canvas);
    Outcome ReadAnswer(ThumbnailCanvas& canvas, DiagnosticLines& diagnostics);
    void RecordFailure(Outcome outcome, int waitStatus);

    std::chrono::milliseconds m_timeLimit;
    const char* m_program;
    std::chrono::milliseconds m_restAfter;
    // A capture ended since the worker in place was started ahead, at m_lastCapture.
    bool m_restDue = false;
    std::chrono::steady_clock::time_point m_lastCapture;
    pid_t m_pid = 0;
    zelkar::platform::UniqueFd m_socket;
};

// Runs this process as a capture worker on the socket `kWorkerSocketFd`: sets itself up, locks
// itself down and serves requests until the helper closes the socket. Returns the exit status
// when it cannot begin; never returns once it served.
int RunCaptureWorker();

}  // namespace zelkar::capture
