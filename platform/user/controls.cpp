// The control classes: "Static" shows a text or an icon; "Button" turns a click into WM_COMMAND
// for its parent.
#include "platform/user/dialog.h"
#include "platform/user/message_queue.h"
#include "platform/user/window.h"
#include "platform/user/window_creation.h"

namespace zelkar::user {

LRESULT StaticWindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(hWnd, message, wParam, lParam);
}

LRESULT ButtonWindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == BM_CLICK) {
        const int id = GetDlgCtrlID(hWnd);
        const WPARAM command = (static_cast<WPARAM>(BN_CLICKED) << 16) | static_cast<WORD>(id);
        SendMessageA(GetParent(hWnd), WM_COMMAND, command, reinterpret_cast<LPARAM>(hWnd));
        return 0;
    }
    return DefWindowProcA(hWnd, message, wParam, lParam);
}

}  // namespace zelkar::user
