// The application class: the one process-wide application object derives from it. The
// application entry (AfxWinMain) records the process's names, runs InitInstance and ends the
// process.
#pragma once

#include "platform/base/windef.h"
#include "platform/mfc/CString.h"
#include "platform/mfcui/CCmdTarget.h"

class CWnd;

// The standard help command of the class library's command range.
constexpr UINT ID_HELP = 0xE146;
// The string resource that, when the program has one, gives the display name.
constexpr UINT AFX_IDS_APP_TITLE = 0xE000;

class CWinApp : public CCmdTarget {
public:
    // Records the calling thread's pseudo-handle and identifier, and registers the object as
    // the application. Only one application object may exist.
    explicit CWinApp(LPCSTR lpszAppName = nullptr);
    ~CWinApp() override;
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    // Start-up. TRUE lets the entry run the standard message loop (Run); FALSE ends the
    // process after the main window has been destroyed.
    virtual BOOL InitInstance();
    // The standard loop: GetMessageA until WM_QUIT; its result is the quit message's code.
    virtual int Run();
    // The exit step; its result is the process's exit code.
    virtual int ExitInstance();

    // The help command's handling. The program has no help file, so there is nothing to show.
    void OnHelp();

    CWnd* m_pMainWnd = nullptr;
    HANDLE m_hThread = nullptr;
    DWORD m_nThreadID = 0;
    HINSTANCE m_hInstance = nullptr;
    LPCSTR m_pszExeName = nullptr;  // the executable's file name without folder and extension
    LPCSTR m_pszAppName = nullptr;  // the display name: caption of every error box

    // Fixes the names from the executable's path: the executable name, and the display name
    // from string AFX_IDS_APP_TITLE or else the executable name. Called by the entry.
    void SetNamesFromModule(LPCSTR lpszModulePath);

    DECLARE_MESSAGE_MAP()

private:
    CString m_strExeName;
    CString m_strAppName;
    int m_nExitCode = 0;
};

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();

// The application entry: error mode, names, InitInstance, destroy of the main window, exit
// step. Returns the process's exit code.
int AfxWinMain();
