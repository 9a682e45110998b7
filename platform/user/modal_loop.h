// The modal loop of dialogs and message boxes.
#pragma once

#include "platform/user/user_types.h"

namespace zelkar::user {

// Pumps every message of the thread (sent ones delivered, posted ones dispatched) until the
// dialog has ended (EndDialog) or is destroyed, and returns its result. A WM_QUIT taken here ends
// the dialog with `quitResult` and is posted again for the thread's own loop.
INT_PTR RunModalLoop(HWND hDlg, INT_PTR quitResult);

}  // namespace zelkar::user
