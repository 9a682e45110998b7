// Dialogs from templates kept as data, their default processing and their end (dialog.h).
#include <cstring>

#include "platform/kernel/last_error.h"
#include "platform/user/dialog_creation.h"
#include "platform/user/message_queue.h"
#include "platform/user/modal_loop.h"
#include "platform/user/resources.h"
#include "platform/user/screen.h"
#include "platform/user/window.h"
#include "platform/user/window_creation.h"
#include "platform/user/window_registry.h"

namespace zelkar::user {
namespace {

// For an SS_ICON static the template text names an icon resource rather than a caption: the icon
// is loaded before creation, set as the control's image through prepare, and the window text is
// left empty. A false return makes the caller destroy the whole dialog.
bool CreateControl(HINSTANCE hInstance, HWND hDlg, const DialogBaseUnits& units,
                   const DLGITEMTEMPLATEDATA& item) {
    const LPCSTR className = CanonicalClassName(item.windowClass);
    // The icon test uses the canonical class name, while the window itself is created with the
    // template's own name.
    const bool isIcon = (item.style & SS_TYPEMASK) == SS_ICON && className != nullptr &&
                        std::strcmp(className, WC_STATIC) == 0;
    WindowCreation creation;
    creation.exStyle = item.exStyle;
    creation.className = item.windowClass;
    creation.text = isIcon ? "" : item.text;
    creation.style = item.style | WS_CHILD;
    creation.rect = DialogUnitsToPixels(units, item.x, item.y, item.cx, item.cy);
    creation.parentOrOwner = hDlg;
    creation.id = item.id;
    creation.instance = hInstance;
    if (isIcon) {
        const HICON icon = LoadIconA(hInstance, item.text);
        creation.prepare = [icon](WindowObject& control) { control.image = icon; };
    }
    return CreateLayerWindow(creation) != nullptr;
}

// The first child with WS_TABSTOP in GetWindow's child order, else the first child, or null for a
// dialog without controls; it becomes WM_INITDIALOG's wParam.
HWND FirstFocusControl(HWND hDlg) {
    HWND first = GetWindow(hDlg, GW_CHILD);
    for (HWND child = first; child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        if ((GetWindowLongPtrA(child, GWL_STYLE) & WS_TABSTOP) != 0) {
            return child;
        }
    }
    return first;
}

// The template's font, or the platform's dialog font for a template that names none.
DialogFont FontOf(const DLGTEMPLATEDATA& dialogTemplate) {
    DialogFont font;
    // Both DS_SETFONT and a type face are needed; otherwise the default DialogFont is kept and the
    // template's size, weight and italic flag are ignored.
    if ((dialogTemplate.style & DS_SETFONT) != 0 && dialogTemplate.typeFace != nullptr) {
        font.face = dialogTemplate.typeFace;
        font.pointSize = dialogTemplate.pointSize;
        font.weight = dialogTemplate.weight;
        font.italic = dialogTemplate.italic != 0;
    }
    return font;
}

RECT CentredOnScreen(const RECT& rect) {
    const SIZE screen = ScreenSize();
    const LONG width = rect.right - rect.left;
    const LONG height = rect.bottom - rect.top;
    // The size is kept: a 300 x 200 pixel dialog on a 1024 x 768 screen goes to 362, 284; a dialog
    // larger than the screen gets a negative origin.
    const LONG left = (screen.cx - width) / 2;
    const LONG top = (screen.cy - height) / 2;
    return RECT{left, top, left + width, top + height};
}

bool ReturnsOwnResult(UINT message) {
    return message == WM_INITDIALOG || message == WM_QUERYDRAGICON;
}

}  // namespace

RECT DialogUnitsToPixels(const DialogBaseUnits& units, short x, short y, short cx, short cy) {
    // Each value is scaled and rounded down on its own: with base units 6 x 13, (10, 10, 100, 50)
    // becomes left 15, top 16 (130 / 8), right 165 and bottom 97 (16 + 650 / 8).
    const int left = x * units.x / 4;
    const int top = y * units.y / 8;
    return RECT{left, top, left + cx * units.x / 4, top + cy * units.y / 8};
}

HWND CreateDialogFromTemplate(HINSTANCE hInstance, LPCDLGTEMPLATEDATA lpTemplate, HWND hWndParent,
                              DLGPROC lpDialogFunc, LPARAM dwInitParam, bool modal,
                              const std::function<void(WindowObject&)>& prepare) {
    if (lpTemplate == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const DialogFont font = FontOf(*lpTemplate);
    const DialogBaseUnits units = BaseUnitsOf(font);
    WindowCreation creation;
    creation.exStyle = lpTemplate->exStyle;
    creation.className = lpTemplate->windowClass != nullptr ? lpTemplate->windowClass : WC_DIALOG;
    creation.text = lpTemplate->caption;
    // WS_VISIBLE is held back so nothing is shown before the controls exist and WM_INITDIALOG has
    // run.
    creation.style = lpTemplate->style & ~WS_VISIBLE;
    creation.rect = DialogUnitsToPixels(units, lpTemplate->x, lpTemplate->y, lpTemplate->cx,
                                        lpTemplate->cy);
    // Centring applies only to a top-level dialog; with WS_CHILD the template position is kept.
    if ((lpTemplate->style & (DS_CENTER | WS_CHILD)) == DS_CENTER) {
        creation.rect = CentredOnScreen(creation.rect);
    }
    creation.parentOrOwner = hWndParent;
    creation.instance = hInstance;
    // The lambda captures locals by reference, so it is only valid during the CreateLayerWindow
    // call below; it sets the font, procedure and modality before the caller's own prepare runs.
    creation.prepare = [&](WindowObject& dialog) {
        dialog.font = font;
        dialog.dlgProc = lpDialogFunc;
        dialog.modal = modal;
        if (prepare) {
            prepare(dialog);
        }
    };
    const HWND hDlg = CreateLayerWindow(creation);
    if (hDlg == nullptr) {
        return nullptr;
    }
    for (const DLGITEMTEMPLATEDATA& item : lpTemplate->items) {
        if (!CreateControl(hInstance, hDlg, units, item)) {
            // The control's error is saved so that DestroyWindow cannot replace it as the last
            // error the caller sees.
            const DWORD error = GetLastError();
            DestroyWindow(hDlg);
            SetLastError(error);
            return nullptr;
        }
    }
    // The controls exist by now, so the dialog procedure can reach them with GetDlgItem in
    // WM_INITDIALOG.
    SendMessageA(hDlg, WM_INITDIALOG, reinterpret_cast<WPARAM>(FirstFocusControl(hDlg)),
                 dwInitParam);
    if (!IsWindow(hDlg)) {
        return nullptr;  // the dialog procedure destroyed it
    }
    if ((lpTemplate->style & WS_VISIBLE) != 0) {
        ShowWindow(hDlg, SW_SHOW);
    }
    return hDlg;
}

}  // namespace zelkar::user

using namespace zelkar::user;

HWND CreateDialogIndirectParamA(HINSTANCE hInstance, LPCDLGTEMPLATEDATA lpTemplate, HWND hWndParent,
                                DLGPROC lpDialogFunc, LPARAM dwInitParam) {
    return CreateDialogFromTemplate(hInstance, lpTemplate, hWndParent, lpDialogFunc, dwInitParam,
                                    false);
}

INT_PTR DialogBoxIndirectParamA(HINSTANCE hInstance, LPCDLGTEMPLATEDATA lpTemplate, HWND hWndParent,
                                DLGPROC lpDialogFunc, LPARAM dwInitParam) {
    if (ModalLoopIsOpen()) {
        SetLastError(ERROR_BUSY);  // one box at a time (modal_loop.h)
        return -1;
    }
    const HWND hDlg = CreateDialogFromTemplate(hInstance, lpTemplate, hWndParent, lpDialogFunc,
                                               dwInitParam, true);
    if (hDlg == nullptr) {
        return -1;
    }
    const WindowPtr dialog = FindLocalWindow(hDlg);
    // A template with WS_VISIBLE was already shown during creation; one without it is shown here,
    // unless the dialog procedure ended the dialog in WM_INITDIALOG.
    if (!dialog->dialogEnded && (dialog->style & WS_VISIBLE) == 0) {
        ShowWindow(hDlg, SW_SHOW);
    }
    const INT_PTR result = RunModalLoop(hDlg, 0);
    // The window may already be gone after the loop, so it is destroyed only while it still
    // exists.
    if (IsWindow(hDlg)) {
        DestroyWindow(hDlg);
    }
    return result;
}

HWND CreateDialogParamA(HINSTANCE hInstance, LPCSTR lpTemplateName, HWND hWndParent,
                        DLGPROC lpDialogFunc, LPARAM dwInitParam) {
    const LPCDLGTEMPLATEDATA dialogTemplate = FindDialogTemplate(hInstance, lpTemplateName);
    if (dialogTemplate == nullptr) {
        return nullptr;
    }
    return CreateDialogIndirectParamA(hInstance, dialogTemplate, hWndParent, lpDialogFunc,
                                      dwInitParam);
}

INT_PTR DialogBoxParamA(HINSTANCE hInstance, LPCSTR lpTemplateName, HWND hWndParent,
                        DLGPROC lpDialogFunc, LPARAM dwInitParam) {
    const LPCDLGTEMPLATEDATA dialogTemplate = FindDialogTemplate(hInstance, lpTemplateName);
    if (dialogTemplate == nullptr) {
        return -1;
    }
    return DialogBoxIndirectParamA(hInstance, dialogTemplate, hWndParent, lpDialogFunc,
                                   dwInitParam);
}

BOOL EndDialog(HWND hDlg, INT_PTR nResult) {
    const WindowPtr dialog = FindLocalWindow(hDlg);
    if (dialog == nullptr || !dialog->isDialog) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // The result is only recorded; a modal dialog stays as it is and is destroyed by
    // DialogBoxIndirectParamA after its loop. A second call overwrites the result.
    dialog->dialogEnded = true;
    dialog->dialogResult = nResult;
    if (!dialog->modal) {
        ShowWindow(hDlg, SW_HIDE);  // a modeless dialog stays alive, hidden
    }
    return TRUE;
}

LRESULT DefDlgProcA(HWND hDlg, UINT Msg, WPARAM wParam, LPARAM lParam) {
    const WindowPtr dialog = FindLocalWindow(hDlg);
    if (dialog == nullptr) {
        return 0;
    }
    if (dialog->dlgProc != nullptr) {
        // Reset before each call, so a DWLP_MSGRESULT value stored for an earlier message is not
        // returned for this one.
        dialog->msgResult = 0;
        const INT_PTR handled = dialog->dlgProc(hDlg, Msg, wParam, lParam);
        if (handled != 0) {
            // A procedure returning FALSE from WM_INITDIALOG falls through to the default TRUE;
            // one returning TRUE from WM_COMMAND yields msgResult, 0 unless it set it.
            return ReturnsOwnResult(Msg) ? handled : dialog->msgResult;
        }
    }
    switch (Msg) {
        case WM_INITDIALOG:
            return TRUE;
        case WM_CLOSE: {
            const HWND cancel = GetDlgItem(hDlg, IDCANCEL);
            // Sent to the dialog itself, so its procedure sees the cancel command first and can
            // ignore it; cancel is null when no control has IDCANCEL. Unlike DefWindowProcA,
            // WM_CLOSE does not destroy the dialog here.
            SendMessageA(hDlg, WM_COMMAND, (static_cast<WPARAM>(BN_CLICKED) << 16) | IDCANCEL,
                         reinterpret_cast<LPARAM>(cancel));
            return 0;
        }
        case WM_COMMAND: {
            // The notification code in the high word is not checked, so any command with
            // identifier IDOK or IDCANCEL ends the dialog with that identifier as its result.
            const int id = LOWORD(wParam);
            if (id == IDOK || id == IDCANCEL) {
                EndDialog(hDlg, id);
            }
            return 0;
        }
        default:
            return DefWindowProcA(hDlg, Msg, wParam, lParam);
    }
}
