// The request window: a hidden modeless dialog titled "ZelkarWnd" that serves thumbnail
// requests sent to it as WM_COPYDATA, and carries an About entry in its system menu.
#pragma once

#include "platform/mfcui/CDialog.h"

class CZelkarDlg : public CDialog {
public:
    CZelkarDlg();

protected:
    BOOL OnInitDialog() override;
    void OnSysCommand(UINT nID, LPARAM lParam);
    void OnPaint();
    HCURSOR OnQueryDragIcon();
    // A request: "video path*output path"; fewer than two pieces raise an invalid argument.
    BOOL OnCopyData(CWnd* pWnd, COPYDATASTRUCT* pCopyDataStruct);

    HICON m_hIcon;

    DECLARE_MESSAGE_MAP()
};
