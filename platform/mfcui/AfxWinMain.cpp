#include <string>

#include <unistd.h>

#include "platform/kernel/kernel.h"
#include "platform/mfcui/CWinApp.h"
#include "platform/mfcui/CWnd.h"
#include "platform/user/user.h"

namespace {

// The path of the running executable, as the module file name.
std::string ModulePath() {
    std::string path(4096, '\0');
    const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
    path.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    return path;
}

}  // namespace

int AfxWinMain() {
    CWinApp* pApp = AfxGetApp();
    if (pApp == nullptr) {
        return -1;
    }

    // No critical-error and no file-open error boxes for this process, on top of what is set.
    const UINT oldMode = SetErrorMode(0);
    SetErrorMode(oldMode | SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);

    pApp->m_hInstance = nullptr;  // the program's own resources
    pApp->SetNamesFromModule(ModulePath().c_str());

    // SIGTERM and SIGINT end the program as a quit message does.
    zelkar::user::PostQuitOnTerminationSignals();

    if (!pApp->InitInstance()) {
        if (pApp->m_pMainWnd != nullptr) {
            pApp->m_pMainWnd->DestroyWindow();
        }
        pApp->ExitInstance();
        return 0;
    }
    return pApp->Run();
}
