// The worker's side: the template of RunCaptureWorker, and each worker's set-up, lock-down and
// one request.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "capture/compose/ThumbnailCanvas.h"
#include "capture/decode/CaptureParams.h"
#include "capture/decode/CaptureWorkspace.h"
#include "capture/decode/ParvelaPlayKelPreview.h"
#include "capture/decode/UnclearedPictures.h"
#include "capture/worker/CaptureWorker.h"
#include "capture/worker/DiagnosticLines.h"
#include "capture/worker/LoadedFilePages.h"
#include "capture/worker/WarmHeap.h"
#include "capture/worker/WorkerRecords.h"
#include "capture/worker/WorkerLockDown.h"
#include "capture/worker/WorkerTemplate.h"
#include "log/WriteLog.h"
#include "platform/gdi/display.h"
#include "platform/kernel/record_socket.h"

using zelkar::platform::UniqueFd;

namespace zelkar::capture {
namespace {

// The request is answered, or the helper is gone: nothing is left to do. _exit, not exit: the
// exit handlers of the libraries (a sanitizer's leak check among them) would need calls the
// filter refuses.
[[noreturn]] void EndWorker(int status) {
    ::_exit(status);
}

// Sends one record; the records of two threads (a message FFmpeg logs on the
// capture's helper thread) never mix, as each goes whole.
void SendOrEnd(const std::vector<char>& record) {
    if (!zelkar::platform::SendRecord(kWorkerSocketFd, record.data(), record.size())) {
        EndWorker(0);
    }
}

// FFmpeg's messages of one request that reach the helper. A broken file can make FFmpeg say a
// message or two for each of its packets (a megabyte of JPEG markers: 524,288 messages, 30 MB,
// sending which took most of the request's time); beyond kSentDiagnosticMessages, the messages of
// the request are only counted, and one line says how many there were.
constexpr int kMostDiagnosticsPerRequest = static_cast<int>(kSentDiagnosticMessages);
std::atomic<int> g_diagnostics{0};  // this request's messages, sent or not

void SendDiagnosticText(const char* lpszText) {
    SendOrEnd(EncodeChannelRecord(RecordKind::Diagnostic, lpszText, std::strlen(lpszText)));
}

// FFmpeg's messages, formatted as its own logging formats them, sent to the helper to print.
void SendDiagnostic(void* pContext, int iLevel, const char* lpszFormat, va_list args) {
    if (iLevel > av_log_get_level() ||
        g_diagnostics.fetch_add(1, std::memory_order_relaxed) >= kMostDiagnosticsPerRequest) {
        return;
    }
    static int printPrefix = 1;  // FFmpeg's state between the pieces of one line
    char line[1024];
    av_log_format_line2(pContext, iLevel, lpszFormat, args, line, sizeof(line), &printPrefix);
    SendDiagnosticText(line);
}

// The line that tells how many of the request's messages were not sent, when any were not.
void SendUnsentDiagnosticsCount() {
    const int iUnsent =
        g_diagnostics.exchange(0, std::memory_order_relaxed) - kMostDiagnosticsPerRequest;
    if (iUnsent > 0) {
        char line[128];
        std::snprintf(line, sizeof(line),
                      "zelkar: %d more FFmpeg messages of this request not shown\n", iUnsent);
        SendDiagnosticText(line);
    }
}

// Where WriteLog sends the capture's records in the worker.
void SendRecord(LPCSTR lpszFunction, int iLine, int iErrFlag, const CString& strMessage) {
    SendOrEnd(EncodeLogRecord(
        WorkerLogRecord{lpszFunction, iLine, iErrFlag,
                        std::string(static_cast<LPCSTR>(strMessage),
                                    static_cast<std::size_t>(strMessage.GetLength()))}));
}

// Receives the next request and the video's descriptor sent with it. False when the helper has
// closed the socket or sent something else.
bool ReceiveRequest(WorkerRequest& request, UniqueFd& videoFd) {
    std::vector<std::uint8_t> bytes;
    if (zelkar::platform::ReceiveRecord(kWorkerSocketFd, bytes, &videoFd) !=
            zelkar::platform::Received::Record ||
        !videoFd.IsValid()) {
        return false;
    }
    const std::optional<ChannelRecord> record = ParseChannelRecord(bytes);
    const std::optional<WorkerRequest> parsed = record && record->kind == RecordKind::Request
                                                    ? ParseRequest(record->payload)
                                                    : std::nullopt;
    if (!parsed) {
        return false;
    }
    request = *parsed;
    return true;
}

// One request: the canvas in the helper's colour depth, the capture, and its pixels sent back.
void Serve(const WorkerRequest& request, UniqueFd videoFd) {
    zelkar::gdi::FollowScreenDepth(request.depth);
    ThumbnailCanvas canvas;
    CaptureParams params{-1, kWantedPositionSec, 0};
    CParvelaPlayKelPreview preview;
    preview.SaveZelkar(std::move(videoFd), request.path.c_str(), params, canvas.Dc());
    SendUnsentDiagnosticsCount();

    const std::vector<char> pixels = canvas.Pixels();
    SendOrEnd(EncodeChannelRecord(RecordKind::Canvas, pixels.data(), pixels.size()));
}

// Everything but the socket goes: standard input, output and error read and write nothing (a
// sanitizer build keeps standard error for its reports), every other descriptor inherited is
// closed.
bool KeepOnlyTheSocket() {
    struct stat info {};
    if (::fstat(kWorkerSocketFd, &info) != 0 || !S_ISSOCK(info.st_mode)) {
        return false;
    }
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null < 0 || ::dup2(null, STDIN_FILENO) < 0 || ::dup2(null, STDOUT_FILENO) < 0) {
        return false;
    }
#ifndef ZELKAR_ADDRESS_SANITIZER
    if (::dup2(null, STDERR_FILENO) < 0) {
        return false;
    }
#endif
    return ::close_range(kWorkerSocketFd + 1, ~0U, 0) == 0;
}

// A copy of the template on its own socket: its warm workspace (a thread, which the template may
// not have: only the thread that copies a process is copied), the lock-down, and one request.
// The next video gets a fresh worker, which holds nothing of this one's decoding (the helper
// ends this one too, should it not end by itself).
int ServeOneRequest(std::size_t warmBytes) {
    ::prctl(PR_SET_NAME, kCaptureWorkerName);
    CaptureWorkspace::OfThisProcess();
    if (!LockDownWorker(kWorkerSocketFd)) {
        return 1;
    }
    WarmHeap(warmBytes, kWorkerSocketFd);
    WorkerRequest request;
    UniqueFd videoFd;
    if (ReceiveRequest(request, videoFd)) {
        Serve(request, std::move(videoFd));
        // Left for the helper to end, which first reads how much memory the request took.
        char none = 0;
        while (::recv(kWorkerSocketFd, &none, 1, 0) != 0 && errno == EINTR) {
        }
    }
    EndWorker(0);
}

}  // namespace

int RunCaptureWorker() {
    if (!KeepOnlyTheSocket()) {
        return 1;
    }
    // Ended with its helper, whichever way the helper ends (a helper that ends normally closes
    // the socket, which ends the template too).
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    ::prctl(PR_SET_NAME, kWorkerTemplateName);
    ::signal(SIGPIPE, SIG_IGN);
    // What every worker shares, set up once: the allocator's settings and the records' and
    // FFmpeg's messages' way to the helper. A template waits long (for as long as the helper
    // runs): it waits without the pages that loading touched, and so do its copies.
    KeepFreedMemory();
    ShareOneHeap();
    // A worker's memory holds nothing but its one video (and the template's own, which has seen
    // none): its pictures need not be cleared before they are decoded.
    SetUnclearedPictures(true);
    SetLogRecordSink(SendRecord);
    av_log_set_callback(SendDiagnostic);
    ReleaseUnwrittenFilePages();
    RunWorkerTemplate(ServeOneRequest);
}

}  // namespace zelkar::capture
