#include "app/CaptureSettings.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "app/Resources.h"
#include "capture/CreateThumbnail.h"
#include "platform/mfcui/CWinApp.h"
#include "platform/user/user.h"

namespace {

CaptureSettings g_settings;

// The worker of this process, made at the start and ended with the process.
zelkar::capture::CaptureWorker& Worker() {
    static const auto worker = std::make_unique<zelkar::capture::CaptureWorker>(
        g_settings.timeLimit, "/proc/self/exe", g_settings.restAfter);
    return *worker;
}

// The quiet spell a test asks for in ZELKAR_WORKER_REST_MS (1 to 600000 ms), else the setting's.
std::chrono::milliseconds RestAfter(std::chrono::milliseconds configured) {
    const char* value = std::getenv("ZELKAR_WORKER_REST_MS");
    if (value == nullptr) {
        return configured;
    }
    char* end = nullptr;
    const long ms = std::strtol(value, &end, 10);
    return *end == '\0' && ms >= 1 && ms <= 600000 ? std::chrono::milliseconds(ms) : configured;
}

}  // namespace

void ConfigureCapture(const CaptureSettings& settings) {
    g_settings = settings;
}

void PrepareCapture() {
    if (!g_settings.inThisProcess) {
        // This process has loaded the libraries and seen nothing yet: its copy, the template, is
        // ready at once.
        Worker().StartAhead(zelkar::capture::CaptureWorker::Way::CopyOfThisProcess);
    }
}

void RestCaptureWhenQuiet() {
    if (!g_settings.inThisProcess) {
        Worker().RestWhenQuiet();
    }
}

void RunThumbnailJob(LPCSTR lpszVideoPath, LPCSTR lpszOutputPath) {
    if (g_settings.inThisProcess) {
        CreateThumbnail(lpszVideoPath, lpszOutputPath);
    } else {
        CreateThumbnail(lpszVideoPath, lpszOutputPath, Worker());
    }
}

int ZelkarMain(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], zelkar::capture::kCaptureWorkerArgument) == 0) {
        return zelkar::capture::RunCaptureWorker();
    }
    g_settings.restAfter = RestAfter(g_settings.restAfter);
    PrepareCapture();
    zelkar::user::SetProgramResources(&ZelkarResources());
    return AfxWinMain();
}
