#include "app/ZelkarApp.h"

#include <cstdio>

#include "app/CaptureSettings.h"
#include "app/Resource.h"
#include "app/Tokenizers.h"
#include "app/ZelkarDlg.h"
#include "log/LogSetup.h"
#include "log/WriteLog.h"
#include "platform/kernel/kernel.h"
#include "platform/mfc/Collections.h"
#include "platform/user/user.h"

namespace {

// Pace of the message loop: each pass waits this long before it looks at the queue.
constexpr DWORD kLoopWaitMs = 15;

// The exit code of a process that could not make its request window.
constexpr UINT kExitNoRequestWindow = 1;

// Says on standard error, in one line, why the request window could not be made and where
// requesters would have looked for it.
void ReportNoRequestWindow(LPCSTR lpszDisplayName) {
    const auto failure = zelkar::user::LastPublicationFailure();
    if (failure) {
        std::fprintf(stderr, "%s: cannot publish the request window in %s: %s\n", lpszDisplayName,
                     failure->folder.c_str(), failure->reason.c_str());
    } else {
        std::fprintf(stderr, "%s: cannot create the request window (error %lu)\n", lpszDisplayName,
                     static_cast<unsigned long>(GetLastError()));
    }
}

}  // namespace

CZelkarApp::CZelkarApp() = default;

BEGIN_MESSAGE_MAP(CZelkarApp, CWinApp)
ON_COMMAND(ID_HELP, &CWinApp::OnHelp)
END_MESSAGE_MAP()

BOOL CZelkarApp::InitInstance() {
    CString strLogFolder = GetLogFolder();
    InitLog("aplimg.log", "errimg.log", strLogFolder, "Parvela Img Log");
    WriteLog("CZelkarApp::InitInstance", 112, 0,
             "Parvela Img Start------------------------------------------------Date=%s %s Ver=%s",
             __DATE__, __TIME__, "1.0");

    CStringArray arrTokens;
    TokenizeCommandLine(arrTokens);
    WriteLog("CZelkarApp::InitInstance", 125, 0, "cmd cnt=%d",
             static_cast<int>(arrTokens.GetSize()));

    // The window object lives until the process ends; it is never deleted.
    auto* pDlg = new CZelkarDlg;
    m_pMainWnd = pDlg;
    if (!pDlg->Create(IDD_ZELKAR_DIALOG, nullptr)) {
        // Without its window no request can reach the process, and no quit message can end it:
        // running on would leave a process that nobody can use or stop.
        ReportNoRequestWindow(m_pszAppName);
        ExitProcess(kExitNoRequestWindow);
    }
    pDlg->MoveWindow(0, 0, 0, 0, TRUE);
    pDlg->ShowWindow(SW_HIDE);
    pDlg->SetWindowText("ZelkarWnd");

    RunMessageLoop();
    return FALSE;
}

void CZelkarApp::RunMessageLoop() {
    MSG msg{};
    while (WaitForSingleObject(m_hThread, kLoopWaitMs) == WAIT_TIMEOUT) {
        RestCaptureWhenQuiet();
        if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            continue;
        }
        if (msg.message == WM_QUIT) {
            break;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    PostQuitMessage(0);
}
