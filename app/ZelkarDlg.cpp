/*
 * Handles the request window's messages. A WM_COPYDATA request is read as text, split at '*' into
 * a video path and an output path, and handed to RunThumbnailJob, which captures either in this
 * process or in a worker, depending on the capture settings. A malformed request raises an
 * invalid-argument exception and runs nothing. The remaining handlers add an About entry to the
 * system menu and draw the icon when the window is minimised.
 */
#include "app/ZelkarDlg.h"

#include "app/AboutDlg.h"
#include "app/RequestText.h"
#include "app/Resource.h"
#include "app/Tokenizers.h"
#include "app/CaptureSettings.h"
#include "platform/mfc/Collections.h"
#include "platform/mfc/Exceptions.h"

CZelkarDlg::CZelkarDlg()
    : CDialog(IDD_ZELKAR_DIALOG), m_hIcon(::LoadIconA(nullptr, MAKEINTRESOURCEA(IDR_MAINFRAME))) {}

BEGIN_MESSAGE_MAP(CZelkarDlg, CDialog)
ON_WM_SYSCOMMAND()
ON_WM_PAINT()
ON_WM_QUERYDRAGICON()
ON_WM_COPYDATA()
END_MESSAGE_MAP()

BOOL CZelkarDlg::OnInitDialog() {
    CDialog::OnInitDialog();

    // The About entry at the end of the system menu, behind a separator.
    if (HMENU hSysMenu = ::GetSystemMenu(m_hWnd, FALSE); hSysMenu != nullptr) {
        char szAboutMenu[256] = {};
        // The two entries are added only when string 101 loads; a zero return leaves the system
        // menu as it was.
        if (::LoadStringA(nullptr, IDS_ABOUTBOX, szAboutMenu, sizeof szAboutMenu) > 0) {
            ::AppendMenuA(hSysMenu, MF_SEPARATOR, 0, nullptr);
            ::AppendMenuA(hSysMenu, MF_STRING, IDM_ABOUTBOX, szAboutMenu);
        }
    }

    // One icon fills both the large (TRUE) and the small (FALSE) slot.
    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);
    // TRUE lets the dialog manager give the default control the focus.
    return TRUE;
}

void CZelkarDlg::OnSysCommand(UINT nID, LPARAM lParam) {
    // The low four bits of a system-command id are reserved, so they are masked off before the id
    // is compared with IDM_ABOUTBOX (0x0010).
    if ((nID & 0xFFF0) == IDM_ABOUTBOX) {
        CAboutDlg dlgAbout;
        dlgAbout.DoModal();
    } else {
        CDialog::OnSysCommand(nID, lParam);
    }
}

void CZelkarDlg::OnPaint() {
    if (!IsIconic()) {
        CDialog::OnPaint();
        return;
    }
    PAINTSTRUCT ps{};
    HDC hdc = ::BeginPaint(m_hWnd, &ps);
    SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(hdc), 0);

    const int cxIcon = ::GetSystemMetrics(SM_CXICON);
    const int cyIcon = ::GetSystemMetrics(SM_CYICON);
    RECT rect{};
    GetClientRect(&rect);
    // Centres the icon, rounding up: a 37 x 37 client area with 32-pixel icons gives x = y = (37 -
    // 32 + 1) / 2 = 3.
    const int x = (rect.right - rect.left - cxIcon + 1) / 2;
    const int y = (rect.bottom - rect.top - cyIcon + 1) / 2;
    ::DrawIcon(hdc, x, y, m_hIcon);
    ::EndPaint(m_hWnd, &ps);
}

// Returned as the cursor shown while the minimised window is dragged.
HCURSOR CZelkarDlg::OnQueryDragIcon() {
    return static_cast<HCURSOR>(m_hIcon);
}

BOOL CZelkarDlg::OnCopyData(CWnd* pWnd, COPYDATASTRUCT* pCopyDataStruct) {
    const CString strText = RequestTextOf(pCopyDataStruct);
    CStringArray arrPieces;
    SplitString(strText, "*", arrPieces);
    // SplitString drops empty pieces, so an empty text or one made only of '*' gives none, while
    // "a.mp4**b.bmp" still gives two.
    if (arrPieces.GetSize() < 1) {
        AfxThrowInvalidArgException();
    }
    const CString strVideo = arrPieces[0];
    // Exactly two pieces: a file name may hold the separator, so a third piece means the text
    // cannot be read safely (which piece is the output?), and it is refused like a missing one.
    if (arrPieces.GetSize() != 2) {
        AfxThrowInvalidArgException();
    }
    const CString strOutput = arrPieces[1];

    // The job runs inside the handler, before the handler returns its result.
    RunThumbnailJob(strVideo, strOutput);
    return CDialog::OnCopyData(pWnd, pCopyDataStruct);
}
