// The class library's dialog class: a window made from a dialog template of the program's
// resources, modeless (Create) or modal (DoModal), with the standard OK and cancel handling.
#pragma once

#include "platform/base/windef.h"
#include "platform/mfcui/CWnd.h"

class CDialog : public CWnd {
public:
    // Prepares the dialog on template `nIDTemplate`; the window is made by Create or DoModal.
    explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);

    // Creates the dialog modeless. FALSE when the template is missing or creation fails.
    BOOL Create(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    // Runs the dialog modally; the result is what EndDialog was given, -1 when it could not be
    // created.
    virtual INT_PTR DoModal();
    // Ends a modal dialog with `nResult`; a modeless dialog is only hidden.
    void EndDialog(int nResult);

    // WM_INITDIALOG; TRUE lets the dialog manager set the focus.
    virtual BOOL OnInitDialog();

protected:
    virtual void OnOK();
    virtual void OnCancel();

    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

    UINT m_nIDTemplate;
    CWnd* m_pParentWnd;
    BOOL m_bModal = FALSE;

    DECLARE_MESSAGE_MAP()
};
