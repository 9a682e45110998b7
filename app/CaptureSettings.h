// How the program runs the capture of its requests: in a locked-down worker process (always, in
// the program itself), or in this process (a benchmark's copy of the program, to compare). Also
// the program's entry (ZelkarMain), which is where a process started as the workers' template
// becomes one.
#pragma once

#include <chrono>

#include "capture/worker/CaptureWorker.h"
#include "platform/base/windef.h"

struct CaptureSettings {
    bool inThisProcess = false;
    std::chrono::milliseconds timeLimit = zelkar::capture::kCaptureTimeLimit;
    std::chrono::milliseconds restAfter = zelkar::capture::kWorkerRestAfter;
};

// Sets how later requests are captured; called before the first.
void ConfigureCapture(const CaptureSettings& settings);

// Starts the workers' template as a copy of this process, and the first request's worker ahead
// (when captures run in workers): called at its start, before it has a second thread or has
// served anything.
void PrepareCapture();

// Reaps the last request's worker, and after a quiet spell ends the one made ready; called on
// each pass of the message loop (CaptureWorker::RestWhenQuiet).
void RestCaptureWhenQuiet();

// The thumbnail job of one request, its capture run as configured.
void RunThumbnailJob(LPCSTR lpszVideoPath, LPCSTR lpszOutputPath);

// The program's entry after the application object is made: the workers' template when started
// as one (kCaptureWorkerArgument), else the request server, whose template and first worker are
// started at once. ZELKAR_WORKER_REST_MS, for tests only, shortens the quiet spell
// (kWorkerRestAfter).
int ZelkarMain(int argc, char** argv);
