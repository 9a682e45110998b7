// How the program runs the capture of its requests: in a locked-down worker process (always, in
// the program itself), or in this process (a benchmark's copy of the program, to compare).
#pragma once

#include <chrono>

#include "capture/CaptureWorker.h"
#include "platform/base/windef.h"

struct CaptureSettings {
    bool inThisProcess = false;
    std::chrono::milliseconds timeLimit = zelkar::capture::kCaptureTimeLimit;
};

// Sets how later requests are captured; called before the first.
void ConfigureCapture(const CaptureSettings& settings);

// The thumbnail job of one request, its capture run as configured.
void RunThumbnailJob(LPCSTR lpszVideoPath, LPCSTR lpszOutputPath);

// The program's entry after the application object is made: a capture worker when started as
// one (kCaptureWorkerArgument), else the request server.
int ZelkarMain(int argc, char** argv);
