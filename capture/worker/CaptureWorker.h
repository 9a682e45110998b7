// The helper's side of the capture worker: a process of this same program, locked down before it
// sees any video, that decodes and draws one request's picture. Every request gets a fresh
// worker, which has seen no video before it, and the worker is ended once the request is
// answered: nothing of one video's decoding (its memory, its threads, code it may have planted)
// is left when the next video is decoded. A worker is started ahead of need, and the one for the
// next request starts while the current one decodes, so a request does not wait for a worker to
// load. A worker that died, overran its time or answered nonsense is ended and recorded.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>

#include "capture/worker/DiagnosticLines.h"
#include "capture/worker/WarmHeapSize.h"
#include "platform/base/windef.h"
#include "platform/kernel/unique_fd.h"

class ThumbnailCanvas;

namespace zelkar::capture {

// The longest one capture may take. The slowest real request measured, a 3840 x 2160 HEVC video
// in the sanitizer build with the other core busy, takes about 3 s; a picture that needs five
// times that is taken as a decoder that will not end.
constexpr std::chrono::milliseconds kCaptureTimeLimit{15000};

// How long after the last capture the helper counts as at rest (see RestWhenQuiet). Requests of
// one burst (a folder being shown) follow each other within a second.
constexpr std::chrono::milliseconds kWorkerRestAfter{5000};

// How long a template may take to set itself up once started (one started from the program loads
// its libraries first: about 60 ms of CPU, far more in a sanitizer build on a busy machine), and
// then to answer each ask for a worker (a copy takes a few milliseconds). A template that takes
// longer is stopped or stuck, and is ended: the helper waits on nothing that a child can hold up
// for ever.
constexpr std::chrono::milliseconds kTemplateLoadLimit{10000};
constexpr std::chrono::milliseconds kTemplateAnswerLimit{2000};

// A ready worker that ends before it has lived this long has failed to set itself up, and
// another made at once would fail alike; it is left to the next request to make one and record
// the failure (RestWhenQuiet).
constexpr std::chrono::milliseconds kShortestReadyLife{1000};

// The argument that makes the program the template of capture workers (see RunCaptureWorker); it
// is not a user's option.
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

// Used from one thread that lasts as long as the object: the template asks to be killed when its
// parent ends, which for Linux is the thread that started it; so do the workers, which are this
// process's children (WorkerTemplate.h).
class CaptureWorker {
public:
    // `timeLimit`: kCaptureTimeLimit but in tests. `program`: the program the workers' template
    // runs, this one's own executable unless a test names another that answers
    // kCaptureWorkerArgument.
    // `restAfter`: kWorkerRestAfter but in tests.
    explicit CaptureWorker(std::chrono::milliseconds timeLimit = kCaptureTimeLimit,
                           const char* program = "/proc/self/exe",
                           std::chrono::milliseconds restAfter = kWorkerRestAfter);
    ~CaptureWorker();
    CaptureWorker(const CaptureWorker&) = delete;
    CaptureWorker& operator=(const CaptureWorker&) = delete;

    // Has a fresh worker capture the video opened and checked as `videoFd` (named
    // `lpszVideoPath`) into the canvas: the worker started ahead, which has seen no video, while
    // the one for the next request starts. The records the worker writes are written to the logs
    // as they come, so their lines and order are those of a capture in this process. Once the
    // request is answered, the worker is ended; it is gone (reaped) before the next video is sent.
    // When the worker does not finish within the time limit, dies, or sends what the capture
    // cannot have written, the canvas stays as it is, and one error record says what happened.
    // Waiting, this thread handles nothing else: messages and connections to this process wait,
    // and are served once the capture has ended.
    void Capture(zelkar::platform::UniqueFd videoFd, LPCSTR lpszVideoPath, ThumbnailCanvas& canvas);

    // How the workers' template is started: the program, which loads its libraries anew (about
    // 40 ms of CPU), or a copy of this process, which has them loaded already; only a process that
    // has served nothing yet may be copied (the copy holds what it holds), and only while it runs
    // one thread. Workers are copies of the template.
    enum class Way { Program, CopyOfThisProcess };

    // Starts the template, unless it runs, and has it make a worker, unless one is ready, so that
    // the next capture waits for neither. A worker that cannot be made is tried again by the next
    // capture, which records the failure.
    void StartAhead(Way way = Way::Program);

    // Called while nothing is asked (the message loop calls it on each pass): reaps the worker of
    // the last request, and once the last capture ended `restAfter` ago, replaces the worker made
    // ready for the next request (with its warmed heap) by one that warms nothing, and ends the
    // template: at rest that one worker waits alone. The template is started again from the
    // program once that worker has served. A ready worker that has ended while it waited (killed,
    // say) is reaped and replaced at once, at rest by a slim one again. Costs two wait calls and a
    // clock reading otherwise.
    void RestWhenQuiet();

    // The process id of the worker ready for the next request; 0 when none is.
    pid_t ProcessId() const { return m_ready.pid; }

private:
    enum class Outcome { Drawn, TimedOut, Died, Malformed };

    // A worker process and the helper's end of its socket.
    struct Process {
        pid_t pid = 0;
        zelkar::platform::UniqueFd socket;
    };

    // Closes the process's socket, kills it and reaps it, if there is one.
    static void EndProcess(Process& process);
    bool EnsureReady();
    bool IsIdleAndAlive() const;
    // Reaps the ready worker when it has ended while it waited, and replaces it unless it ended
    // young (kShortestReadyLife).
    void ReplaceEndedReady();
    // At rest one worker waits alone: made warming nothing, and the template ended.
    void MakeRestingWorker();
    bool StartTemplate(Way way);
    // Has the template make a worker into m_ready; starts the template anew once (from the
    // program) when it has ended or did not answer in time.
    bool MakeWorker();
    bool AskTemplate();
    // Closes the serving worker's socket and kills it; its wait status when `reap`, else it is
    // reaped later (ReapEnded), so that its memory is given back while the reply goes out.
    int EndServing(bool reap);
    // Waits for the worker of the last request to be gone; with `wait` false, only if it is.
    void ReapEnded(bool wait);
    bool SendRequest(zelkar::platform::UniqueFd videoFd, LPCSTR lpszVideoPath, int depth);
    // Reads the worker's answer to the end; FFmpeg's messages in it are printed as
    // DiagnosticLines bounds them.
    Outcome AwaitCanvas(ThumbnailCanvas& canvas);
    Outcome ReadAnswer(ThumbnailCanvas& canvas, DiagnosticLines& diagnostics);
    void RecordFailure(Outcome outcome, int waitStatus);

    std::chrono::milliseconds m_timeLimit;
    const char* m_program;
    std::chrono::milliseconds m_restAfter;
    // A capture ended since the helper last came to rest, at m_lastCapture.
    bool m_restDue = false;
    std::chrono::steady_clock::time_point m_lastCapture;
    // The template, and the worker it made ready for the next request; neither has seen a video.
    Process m_template;
    Process m_ready;
    // When the template was started, and whether it has said it is ready since; when the ready
    // worker was made.
    std::chrono::steady_clock::time_point m_templateStartedAt;
    bool m_templateReady = false;
    std::chrono::steady_clock::time_point m_readyMadeAt;
    // How much heap the template's next worker warms while it waits: what the requests before
    // took.
    WarmHeapSize m_warmHeap;
    // The worker serving the request in hand (m_socket: the helper's end of its socket).
    pid_t m_pid = 0;
    zelkar::platform::UniqueFd m_socket;
    // The worker of the last request, ended but not yet reaped; 0 when none.
    pid_t m_ended = 0;
};

// Runs this process as the template of capture workers on the socket `kWorkerSocketFd` (see
// WorkerTemplate.h): sets up what the workers share, then makes a worker for each that the helper
// asks for; each locks itself down, serves one request and ends. Returns the exit status when it
// cannot begin; never returns once it has.
int RunCaptureWorker();

}  // namespace zelkar::capture
