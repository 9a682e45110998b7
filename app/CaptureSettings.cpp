#include "app/CaptureSettings.h"

#include <cstring>
#include <memory>

#include "app/Resources.h"
#include "capture/CreateThumbnail.h"
#include "platform/mfcui/CWinApp.h"
#include "platform/user/user.h"

namespace {

CaptureSettings g_settings;

// The worker of this process, started at its first request and ended with the process.
zelkar::capture::CaptureWorker& Worker() {
    static const auto worker = std::make_unique<zelkar::capture::CaptureWorker>(g_settings.timeLimit);
    return *worker;
}

}  // namespace

void ConfigureCapture(const CaptureSettings& settings) {
    g_settings = settings;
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
    zelkar::user::SetProgramResources(&ZelkarResources());
    return AfxWinMain();
}
