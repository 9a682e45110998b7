#include "platform/mfcui/CDialog.h"

#include "platform/mfcui/CWinApp.h"

namespace {

// The dialog procedure of every CDialog. WM_INITDIALOG carries the object: it attaches to the
// new window (taking over its window procedure) and runs its initialisation. Everything after
// reaches the object through its window procedure, which passes what it does not handle to the
// dialog's default processing; that calls this procedure again, which leaves it alone.
INT_PTR AfxDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_INITDIALOG) {
        return FALSE;
    }
    auto* pDlg = reinterpret_cast<CDialog*>(lParam);
    if (pDlg == nullptr || !pDlg->Attach(hDlg)) {
        return FALSE;
    }
    return CWnd::AfxWndProc(hDlg, message, wParam, lParam);
}

}  // namespace

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd)
    : m_nIDTemplate(nIDTemplate), m_pParentWnd(pParentWnd) {}

BEGIN_MESSAGE_MAP(CDialog, CWnd)
ON_COMMAND(IDOK, &CDialog::OnOK)
ON_COMMAND(IDCANCEL, &CDialog::OnCancel)
END_MESSAGE_MAP()

BOOL CDialog::Create(UINT nIDTemplate, CWnd* pParentWnd) {
    m_nIDTemplate = nIDTemplate;
    m_pParentWnd = pParentWnd;
    m_bModal = FALSE;
    const HWND hWndParent = pParentWnd != nullptr ? pParentWnd->m_hWnd : nullptr;
    const HWND hWnd = ::CreateDialogParamA(nullptr, MAKEINTRESOURCEA(nIDTemplate), hWndParent,
                                           &AfxDlgProc, reinterpret_cast<LPARAM>(this));
    return hWnd != nullptr && hWnd == m_hWnd;
}

INT_PTR CDialog::DoModal() {
    // Without a parent, the main window owns the dialog (it may be hidden).
    HWND hWndOwner = m_pParentWnd != nullptr ? m_pParentWnd->m_hWnd : nullptr;
    if (hWndOwner == nullptr) {
        const CWnd* pMainWnd = AfxGetMainWnd();
        if (pMainWnd != nullptr && pMainWnd != this) {
            hWndOwner = pMainWnd->m_hWnd;
        }
    }
    m_bModal = TRUE;
    const INT_PTR nResult = ::DialogBoxParamA(nullptr, MAKEINTRESOURCEA(m_nIDTemplate), hWndOwner,
                                              &AfxDlgProc, reinterpret_cast<LPARAM>(this));
    m_bModal = FALSE;
    return nResult;
}

void CDialog::EndDialog(int nResult) {
    ::EndDialog(m_hWnd, nResult);
}

BOOL CDialog::OnInitDialog() {
    return TRUE;
}

void CDialog::OnOK() {
    EndDialog(IDOK);
}

void CDialog::OnCancel() {
    EndDialog(IDCANCEL);
}

BOOL CDialog::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    if (message == WM_INITDIALOG) {
        *pResult = OnInitDialog();
        if (m_bModal) {
            CenterWindow();
        }
        return TRUE;
    }
    return CWnd::OnWndMsg(message, wParam, lParam, pResult);
}
