// The modal loop of dialogs and message boxes.
#pragma once

#include "platform/user/user_types.h"

namespace zelkar::user {

// Pumps every message of the thread (sent ones delivered, posted ones dispatched) until the
// dialog has ended (EndDialog) or is destroyed, and returns its result. A WM_QUIT taken here ends
// the dialog with `quitResult` and is queued again, ahead of every other posted message, for the
// loop outside.
INT_PTR RunModalLoop(HWND hDlg, INT_PTR quitResult);

// Whether a modal loop runs on the thread. One box at a time: a message delivered inside a box's
// loop may ask for another box, and boxes opened inside each other would each hold the message
// that opened them, without end, so a box asked for while one is open is answered at once
// (message_box.h, dialog.h).
bool ModalLoopIsOpen();

}  // namespace zelkar::user
