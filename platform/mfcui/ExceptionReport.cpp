/*
 * Turns a library exception raised during message handling into an error box captioned with the
 * application's display name, and gives the message the result 0.
 */
#include "platform/mfcui/ExceptionReport.h"

#include "platform/mfcui/CWinApp.h"
#include "platform/user/user.h"

namespace {

// Room for any of the class library's exception texts, a file name included.
constexpr UINT kMaxErrorText = 1024;

}  // namespace

UINT AfxExceptionBoxType(const CException* e) {
    if (dynamic_cast<const CMemoryException*>(e) != nullptr) {
        return MB_ICONEXCLAMATION | MB_SYSTEMMODAL | MB_OK;
    }
    return MB_ICONSTOP | MB_OK;
}

LRESULT AfxProcessWndProcException(CException* e, HWND hWndOwner) {
    char szText[kMaxErrorText] = {};
    if (!e->GetErrorMessage(szText, sizeof szText)) {
        szText[0] = '\0';
    }
    const CWinApp* pApp = AfxGetApp();
    const LPCSTR lpszCaption = pApp != nullptr ? pApp->m_pszAppName : nullptr;
    const UINT nType = AfxExceptionBoxType(e);
    // Text, caption and box type are all taken before the exception is freed, so the box uses
    // nothing of it.
    e->Delete();
    ::MessageBoxA(hWndOwner, szText, lpszCaption, nType);
    return 0;
}
