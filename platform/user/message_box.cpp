// Message boxes (message_box.h): a real modal window when it can be seen on a screen or when
// ZELKAR_BOXES=wait and no other box is open, else a line on standard error answered at once with
// the default button.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/user/box_layout.h"
#include "platform/user/dialog_creation.h"
#include "platform/user/message_box.h"
#include "platform/user/message_queue.h"
#include "platform/user/modal_loop.h"
#include "platform/user/screen.h"
#include "platform/user/window.h"
#include "platform/user/window_registry.h"

namespace zelkar::user {
namespace {

// Identifiers of the text and icon controls as other processes see them; GetDlgItem later finds
// the icon control by its identifier.
constexpr int kTextControlId = 0xFFFF;
constexpr int kIconControlId = 0x14;

struct BoxButtons {
    std::vector<int> ids;  // the first is the default button
    int closeResult;       // the answer to WM_CLOSE
};

// Only MB_OKCANCEL gets two buttons. Every other set of MB_TYPEMASK bits falls back to a lone OK,
// which is then also the answer to WM_CLOSE.
BoxButtons ButtonsOf(UINT type) {
    if ((type & MB_TYPEMASK) == MB_OKCANCEL) {
        return BoxButtons{{IDOK, IDCANCEL}, IDCANCEL};
    }
    return BoxButtons{{IDOK}, IDOK};  // MB_OK, and any set the layer does not draw
}

const char* ButtonText(int id) {
    return id == IDCANCEL ? "Cancel" : "OK";
}

bool BoxesWait() {
    const char* setting = std::getenv("ZELKAR_BOXES");
    return setting != nullptr && std::strcmp(setting, "wait") == 0;
}

// Reads the buttons through DWLP_USER, which the creation callback points at RunBoxWindow's local
// BoxButtons; messages that arrive before it is set are left unhandled (FALSE).
INT_PTR BoxProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM) {
    const auto* buttons = reinterpret_cast<const BoxButtons*>(GetWindowLongPtrA(hDlg, DWLP_USER));
    if (buttons == nullptr) {
        return FALSE;
    }
    if (message == WM_COMMAND) {
        const int id = LOWORD(wParam);
        // Only a command whose identifier is one of the box's buttons ends it; for example,
        // IDCANCEL sent to an MB_OK box ends nothing.
        for (const int button : buttons->ids) {
            if (button == id) {
                EndDialog(hDlg, id);
            }
        }
        return TRUE;  // commands that are not its buttons are ignored
    }
    if (message == WM_CLOSE) {
        EndDialog(hDlg, buttons->closeResult);
        return TRUE;
    }
    return FALSE;
}

// The system icon a box of this type shows, as its MB_ICON* type; 0 for none.
UINT IconOf(UINT type) {
    const UINT icon = type & MB_ICONMASK;
    const bool known =
        icon == MB_ICONHAND || icon == MB_ICONEXCLAMATION || icon == MB_ICONINFORMATION;
    return known ? icon : 0;
}

DLGITEMTEMPLATEDATA Item(LPCSTR windowClass, int id, DWORD style, const UnitRect& rect,
                         LPCSTR text) {
    return DLGITEMTEMPLATEDATA{windowClass, id,     style,   0,   rect.x,
                               rect.y,      rect.cx, rect.cy, text};
}

// Builds a template (an optional icon, the text, then the buttons in order) and runs it modally.
// `buttons` lives in this frame and the box points at it, so the box must be gone before this
// returns.
int RunBoxWindow(HWND hWnd, const std::string& text, const std::string& caption, UINT uType) {
    const BoxButtons buttons = ButtonsOf(uType);
    const DialogFont font;  // the platform's dialog font
    const DialogBaseUnits units = BaseUnitsOf(font);
    const UINT icon = IconOf(uType);
    // The callback lets the layout measure the text in the dialog font at whatever wrap width it
    // picks, within the screen's width.
    const BoxLayout layout =
        LayOutMessageBox(units, icon != 0, static_cast<int>(buttons.ids.size()), ScreenSize().cx,
                         [&](int wrapWidth) { return MeasureText(font, text, wrapWidth); });

    std::vector<DLGITEMTEMPLATEDATA> items;
    if (icon != 0) {
        items.push_back(
            Item(WC_STATIC, kIconControlId, WS_CHILD | WS_VISIBLE | SS_ICON, layout.icon, nullptr));
    }
    items.push_back(Item(WC_STATIC, kTextControlId, WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX,
                         layout.text, text.c_str()));
    for (std::size_t i = 0; i < buttons.ids.size(); ++i) {
        // The first button is the default, matching ButtonsOf, whose first identifier is also the
        // answer when no window is shown.
        const DWORD kind = i == 0 ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
        items.push_back(Item(WC_BUTTON, buttons.ids[i], WS_CHILD | WS_VISIBLE | WS_TABSTOP | kind,
                             layout.buttons[i], ButtonText(buttons.ids[i])));
    }
    const DWORD exStyle = (uType & MB_SYSTEMMODAL) != 0 ? WS_EX_TOPMOST : 0;
    const DLGTEMPLATEDATA boxTemplate{
        WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER | DS_SETFONT | WS_VISIBLE,
        exStyle,
        0,
        0,
        layout.width,
        layout.height,
        nullptr,
        nullptr,
        caption.c_str(),
        static_cast<WORD>(font.pointSize),
        static_cast<WORD>(font.weight),
        0,
        1,
        font.face.c_str(),
        items};
    // The layout's height is in dialog units, and a vertical unit is an eighth of the font's base
    // height: 40 units with units.y of 16 give 80 pixels.
    const int messageAreaHeight = layout.messageAreaHeight * units.y / 8;
    const HWND hBox = CreateDialogFromTemplate(
        nullptr, &boxTemplate, hWnd, BoxProc, 0, true,
        [&buttons, uType, messageAreaHeight](WindowObject& box) {
            box.isMessageBox = true;
            box.boxType = uType;
            box.messageAreaHeight = messageAreaHeight;
            box.dlgUser = reinterpret_cast<LONG_PTR>(&buttons);
        });
    // Creation failed: 0, which is no button's identifier.
    if (hBox == nullptr) {
        return 0;
    }
    if (const WindowPtr iconControl = FindLocalWindow(GetDlgItem(hBox, kIconControlId))) {
        iconControl->systemIcon = icon;
    }
    // The loop also gets closeResult, the same IDCANCEL or IDOK that WM_CLOSE gives.
    const auto result = static_cast<int>(RunModalLoop(hBox, buttons.closeResult));
    // The loop may return after the box is already destroyed; otherwise it is destroyed here,
    // while `buttons` still exists.
    if (IsWindow(hBox)) {
        DestroyWindow(hBox);
    }
    return result;
}

}  // namespace
}  // namespace zelkar::user

using namespace zelkar::user;

int MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType) {
    const std::string text = lpText != nullptr ? lpText : "";
    const std::string caption = lpCaption != nullptr ? lpCaption : "Error";
    // A real window needs a screen or ZELKAR_BOXES=wait, and no modal loop already open on the
    // thread; otherwise the box is answered at once.
    if ((ScreenIsUp() || BoxesWait()) && !ModalLoopIsOpen()) {
        return RunBoxWindow(hWnd, text, caption, uType);
    }
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    std::fflush(stderr);
    // The default button: IDOK for both MB_OK and MB_OKCANCEL.
    return ButtonsOf(uType).ids.front();
}
