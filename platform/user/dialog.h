// Dialogs from templates kept as data, and the default dialog processing.
//
// A template is a C++ structure, not the binary resource format: the dialog's style, extended
// style, position and size in dialog units, menu, class, caption and font, and its controls.
// Dialog units become pixels with the base units of the template's font (screen.h: measured from
// the font when windows are shown on an X screen, else 6 x 13): x * base x / 4, y * base y / 8,
// rounded down. A top-level dialog is placed at its template position on the screen, or centred
// on it with DS_CENTER.
//
// Creation (modeless and modal): the dialog window (class WC_DIALOG unless the template names
// one, WS_VISIBLE held back), then its controls as child windows in template order, then
// WM_INITDIALOG (wParam: the first control, lParam: the init parameter) to the dialog, then, when
// the template has WS_VISIBLE, the window is shown.
//
// The dialog procedure hook. A dialog's window procedure is DefDlgProcA (the class library may
// subclass it with GWLP_WNDPROC and pass on what it does not handle). DefDlgProcA calls the
// dialog procedure (DWLP_DLGPROC) first. When that returns nonzero, the message is handled:
// DefDlgProcA returns the procedure's own result for WM_INITDIALOG and WM_QUERYDRAGICON, else
// the value stored at DWLP_MSGRESULT (0 unless the procedure set it). When it returns 0, the
// default dialog processing runs:
//   WM_CLOSE          -> sends WM_COMMAND IDCANCEL (BN_CLICKED) to the dialog;
//   WM_COMMAND IDOK / IDCANCEL -> EndDialog with that identifier, as the class library's default
//                        OnOK / OnCancel do;
//   WM_INITDIALOG     -> TRUE;
//   everything else   -> DefWindowProcA (so SC_CLOSE becomes WM_CLOSE, and from there IDCANCEL).
//
// EndDialog on a modal dialog ends its loop; the dialog is then destroyed and its result
// returned. On a modeless dialog it only hides the window, which stays alive.
#pragma once

#include <span>

#include "platform/user/user_types.h"

// One control of a dialog template.
struct DLGITEMTEMPLATEDATA {
    LPCSTR windowClass;  // "Static", "Button" (or WC_DIALOG)
    int id;              // control identifier; -1 for none
    DWORD style;         // WS_CHILD is implied
    DWORD exStyle;
    short x;  // dialog units, relative to the dialog's client area
    short y;
    short cx;
    short cy;
    // The control's text; for an SS_ICON static the icon's resource name, e.g.
    // MAKEINTRESOURCEA(128), loaded from the program's resources.
    LPCSTR text;
};

// A dialog template.
struct DLGTEMPLATEDATA {
    DWORD style;
    DWORD exStyle;
    short x;  // dialog units
    short y;
    short cx;
    short cy;
    LPCSTR menu;         // null: none
    LPCSTR windowClass;  // null: WC_DIALOG
    LPCSTR caption;      // null or "": no title
    WORD pointSize;      // font, when DS_SETFONT: the dialog's size and texts follow it
    WORD weight;
    BYTE italic;
    BYTE charSet;
    LPCSTR typeFace;
    std::span<const DLGITEMTEMPLATEDATA> items;
};
using LPCDLGTEMPLATEDATA = const DLGTEMPLATEDATA*;

// Creates a modeless dialog owned by `hWndParent` (or the child of it, with WS_CHILD). Returns
// the dialog window, or nullptr when the template is null or a window could not be created.
HWND CreateDialogIndirectParamA(HINSTANCE hInstance, LPCDLGTEMPLATEDATA lpTemplate, HWND hWndParent,
                                DLGPROC lpDialogFunc, LPARAM dwInitParam);

// Creates the dialog, shows it (with or without WS_VISIBLE) and runs its modal loop, which keeps
// delivering sent and posted messages to every window of the thread, until EndDialog; then
// destroys it and returns the EndDialog result. -1 when it could not be created, and -1 with
// ERROR_BUSY, made and shown not at all, while a box or another modal dialog is open on the thread
// (one box at a time, modal_loop.h). A WM_QUIT taken by the loop ends the dialog with 0 and is
// queued again, ahead of other posted messages, for the loop outside.
INT_PTR DialogBoxIndirectParamA(HINSTANCE hInstance, LPCDLGTEMPLATEDATA lpTemplate, HWND hWndParent,
                                DLGPROC lpDialogFunc, LPARAM dwInitParam);

// As above, with a template of the program's resources (resources.h) by name or number
// (MAKEINTRESOURCEA). A missing template fails with ERROR_RESOURCE_NAME_NOT_FOUND.
HWND CreateDialogParamA(HINSTANCE hInstance, LPCSTR lpTemplateName, HWND hWndParent,
                        DLGPROC lpDialogFunc, LPARAM dwInitParam);
INT_PTR DialogBoxParamA(HINSTANCE hInstance, LPCSTR lpTemplateName, HWND hWndParent,
                        DLGPROC lpDialogFunc, LPARAM dwInitParam);

// Ends a dialog of this process with `nResult` (see above).
BOOL EndDialog(HWND hDlg, INT_PTR nResult);

// The dialog class's window procedure: the dialog procedure hook and the default dialog
// processing described above.
LRESULT DefDlgProcA(HWND hDlg, UINT Msg, WPARAM wParam, LPARAM lParam);
