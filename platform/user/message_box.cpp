// Message boxes (message_box.h): a real modal window when ZELKAR_BOXES=wait, else a line on
// standard error answered at once with the default button.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/user/dialog_creation.h"
#include "platform/user/message_box.h"
#include "platform/user/message_queue.h"
#include "platform/user/modal_loop.h"
#include "platform/user/window.h"

namespace zelkar::user {
namespace {

constexpr int kTextControlId = 0xFFFF;

struct BoxButtons {
    std::vector<int> ids;  // the first is the default button
    int closeResult;       // the answer to WM_CLOSE
};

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

INT_PTR BoxProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM) {
    const auto* buttons = reinterpret_cast<const BoxButtons*>(GetWindowLongPtrA(hDlg, DWLP_USER));
    if (buttons == nullptr) {
        return FALSE;
    }
    if (message == WM_COMMAND) {
        const int id = LOWORD(wParam);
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

int RunBoxWindow(HWND hWnd, const std::string& text, const std::string& caption, UINT uType) {
    const BoxButtons buttons = ButtonsOf(uType);
    std::vector<DLGITEMTEMPLATEDATA> items;
    items.push_back(DLGITEMTEMPLATEDATA{WC_STATIC, kTextControlId, WS_CHILD | WS_VISIBLE | SS_LEFT,
                                        0, 7, 7, 200, 24, text.c_str()});
    short x = 7;
    for (std::size_t i = 0; i < buttons.ids.size(); ++i) {
        const DWORD kind = i == 0 ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
        items.push_back(DLGITEMTEMPLATEDATA{WC_BUTTON, buttons.ids[i],
                                            WS_CHILD | WS_VISIBLE | WS_TABSTOP | kind, 0, x, 38, 50,
                                            14, ButtonText(buttons.ids[i])});
        x = static_cast<short>(x + 57);
    }
    const DWORD exStyle = (uType & MB_SYSTEMMODAL) != 0 ? WS_EX_TOPMOST : 0;
    const DLGTEMPLATEDATA boxTemplate{
        WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | WS_VISIBLE,
        exStyle,
        0,
        0,
        214,
        60,
        nullptr,
        nullptr,
        caption.c_str(),
        8,
        0,
        0,
        1,
        "MS Shell Dlg",
        items};
    const HWND hBox = CreateDialogFromTemplate(
        nullptr, &boxTemplate, hWnd, BoxProc, 0, true, [&buttons, uType](WindowObject& box) {
            box.isMessageBox = true;
            box.boxType = uType;
            box.dlgUser = reinterpret_cast<LONG_PTR>(&buttons);
        });
    if (hBox == nullptr) {
        return 0;
    }
    const auto result = static_cast<int>(RunModalLoop(hBox, buttons.closeResult));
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
    if (BoxesWait()) {
        return RunBoxWindow(hWnd, text, caption, uType);
    }
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    std::fflush(stderr);
    return ButtonsOf(uType).ids.front();
}
