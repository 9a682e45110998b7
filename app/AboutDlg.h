// The About box: a modal dialog on template 100 that its OK button ends.
#pragma once

#include "platform/mfcui/CDialog.h"

class CAboutDlg : public CDialog {
public:
    CAboutDlg();

    DECLARE_MESSAGE_MAP()
};
