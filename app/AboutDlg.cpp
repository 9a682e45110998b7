/*
 * Binds the About box object to dialog template 100 and adds no message handlers.
 */
#include "app/AboutDlg.h"

#include "app/Resource.h"

CAboutDlg::CAboutDlg() : CDialog(IDD_ABOUTBOX) {}

BEGIN_MESSAGE_MAP(CAboutDlg, CDialog)
END_MESSAGE_MAP()
