#include "platform/user/modal_loop.h"

#include "platform/user/dialog.h"
#include "platform/user/message_queue.h"
#include "platform/user/message_socket.h"
#include "platform/user/window_registry.h"
#include "platform/user/window_thread.h"

namespace zelkar::user {
namespace {

// Modal loops running on the window thread, the only thread that runs them.
int g_openModalLoops = 0;

class OpenModalLoop {
public:
    OpenModalLoop() { ++g_openModalLoops; }
    ~OpenModalLoop() { --g_openModalLoops; }
    OpenModalLoop(const OpenModalLoop&) = delete;
    OpenModalLoop& operator=(const OpenModalLoop&) = delete;
};

}  // namespace

bool ModalLoopIsOpen() {
    return g_openModalLoops > 0;
}

INT_PTR RunModalLoop(HWND hDlg, INT_PTR quitResult) {
    const WindowPtr dialog = FindLocalWindow(hDlg);
    if (dialog == nullptr) {
        return -1;
    }
    const OpenModalLoop open;
    const auto ended = [&dialog] { return dialog->dialogEnded || dialog->destroyed; };
    while (!ended()) {
        MSG message{};
        if (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                // Ahead of what else waits: the loops outside end as soon as this one does.
                QueueQuitAhead(static_cast<int>(message.wParam));
                EndDialog(hDlg, quitResult);
                break;
            }
            TranslateMessage(&message);
            DispatchMessageA(&message);
            continue;
        }
        if (!ended()) {
            ServeIncoming(-1);  // sleeps in poll() until something arrives
        }
    }
    return dialog->dialogEnded ? dialog->dialogResult : -1;
}

}  // namespace zelkar::user
