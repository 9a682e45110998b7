/*
 * Keeps the application object reachable through a global that its constructor sets, runs the
 * message loop until quit, and derives the executable and application names from the module path.
 */
#include "platform/mfcui/CWinApp.h"

#include <unistd.h>

#include "platform/kernel/kernel.h"
#include "platform/mfcui/CWnd.h"
#include "platform/user/user.h"

namespace {

// The most recently constructed CWinApp; cleared only when that same object is destroyed.
CWinApp* g_pApp = nullptr;

// The file name of `path` without its folder and without its extension.
CString FileTitleOf(const CString& path) {
    CString name = path.Mid(path.ReverseFind('/') + 1);
    const int dot = name.ReverseFind('.');
    // dot > 0 keeps a leading dot: "/usr/bin/viewer.bin" gives "viewer", but ".hidden" stays
    // ".hidden".
    return dot > 0 ? name.Left(dot) : name;
}

}  // namespace

CWinApp::CWinApp(LPCSTR lpszAppName)
    : m_hThread(GetCurrentThread()), m_nThreadID(static_cast<DWORD>(::gettid())) {
    if (lpszAppName != nullptr) {
        m_strAppName = lpszAppName;
        m_pszAppName = m_strAppName;
    }
    g_pApp = this;
}

CWinApp::~CWinApp() {
    if (g_pApp == this) {
        g_pApp = nullptr;
    }
}

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
END_MESSAGE_MAP()

BOOL CWinApp::InitInstance() {
    return TRUE;
}

int CWinApp::Run() {
    MSG msg{};
    // GetMessageA returns 0 on the quit message and -1 on error, and both end the loop; msg.wParam
    // then holds the exit code.
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    m_nExitCode = static_cast<int>(msg.wParam);
    return ExitInstance();
}

int CWinApp::ExitInstance() {
    return m_nExitCode;
}

void CWinApp::OnHelp() {}

void CWinApp::SetNamesFromModule(LPCSTR lpszModulePath) {
    m_strExeName = FileTitleOf(lpszModulePath);
    m_pszExeName = m_strExeName;
    // A name given to the constructor wins. Otherwise the resource string AFX_IDS_APP_TITLE is
    // used, and failing that the executable's title.
    if (m_pszAppName != nullptr) {
        return;
    }
    char title[256] = {};
    if (LoadStringA(m_hInstance, AFX_IDS_APP_TITLE, title, sizeof title) > 0) {
        m_strAppName = title;
    } else {
        m_strAppName = m_strExeName;
    }
    m_pszAppName = m_strAppName;
}

CWinApp* AfxGetApp() {
    return g_pApp;
}

CWnd* AfxGetMainWnd() {
    return g_pApp != nullptr ? g_pApp->m_pMainWnd : nullptr;
}
