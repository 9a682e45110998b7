// Messages and the thread's queue.
//
// The window thread: the first thread of a process that creates a window or pumps messages owns
// the process's message socket in the session folder; every window of the process belongs to
// it. Other threads may send and post to any window but not create windows or pump.
//
// Sent messages. SendMessageA to a window of the calling thread calls its procedure at once. To a
// window of another thread or process, the message travels over that process's socket and the
// caller blocks until the procedure has returned; the receiver runs it only while its window
// thread pumps (PeekMessageA, GetMessageA, a modal loop, or a SendMessageA of its own waiting for
// a reply), never during a plain wait. Between processes the parameters are carried as numbers,
// except: WM_COPYDATA carries dwData and the cbData bytes (see COPYDATASTRUCT), WM_SETTEXT carries
// the text, WM_GETTEXT brings the text back into the caller's buffer.
//
// Limits and refusals. A message carries at most kMaxMessagePayload bytes (16 MiB); larger blocks
// are refused by the sender (0, ERROR_INVALID_PARAMETER). Blocks that do not fit one record
// travel in a sealed memory file (message_record.h). The receiver accepts connections only from
// processes of its own user (checked on every connection with the peer's credentials) and drops
// records that are malformed, cut short or too large, and keeps serving. WM_SETTEXT and
// WM_SETICON are taken only from the window's own process: from another one they are refused
// (0 and ERROR_ACCESS_DENIED for the sender).
//
// A sender whose target window or process is gone, or whose record the receiver drops, gets 0
// and ERROR_INVALID_WINDOW_HANDLE (1400), never a hang: the window or its process does not
// exist, the process dies before replying, or the connection closes without a reply.
#pragma once

#include <cstddef>

#include "platform/user/user_types.h"

namespace zelkar::user {
// The largest block a single message carries between processes.
constexpr std::size_t kMaxMessagePayload = 16u * 1024u * 1024u;
}  // namespace zelkar::user

LRESULT SendMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);

// Queues the message for the window's thread, in this or another process; the thread takes it
// with its next PeekMessageA / GetMessageA. A null hWnd posts to the calling thread (the queue of
// the process's window thread). A window of another process must be published or listed as a
// child in its process's entry; a window destroyed after the record was handed over drops it.
// WM_COPYDATA, WM_SETTEXT and WM_GETTEXT cannot be posted (ERROR_MESSAGE_SYNC_ONLY). A posted
// WM_QUIT goes ahead of every other posted message, so that nothing posted before delays the end.
// A thread's queue holds at most 10,000 posted messages, as on the platform: beyond that a post
// to this process fails with ERROR_NOT_ENOUGH_QUOTA, and one from another process is dropped
// (the receiver says so once on standard error).
BOOL PostMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);

// Queues WM_QUIT with the exit code for the calling thread. It is taken once no other posted
// message waits. (A termination signal's quit, quit_signals.h, goes ahead of them instead.)
void PostQuitMessage(int nExitCode);

// Delivers every message sent to the thread's windows that has arrived, then takes the first
// posted message for `hWnd` (null: any window of the thread and thread messages) within
// [wMsgFilterMin, wMsgFilterMax] (both 0: any), removing it with PM_REMOVE. Never waits for a
// message.
BOOL PeekMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg);

// As PeekMessageA with PM_REMOVE, but waits (poll(), no busy loop) until a message can be taken,
// delivering sent messages meanwhile. FALSE for WM_QUIT, TRUE for any other message, -1 when the
// calling thread cannot pump.
BOOL GetMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax);

// There is no keyboard: nothing to translate. Returns FALSE.
BOOL TranslateMessage(const MSG* lpMsg);

// Calls the procedure of the message's window with the message; returns its result. Messages
// without a window (thread messages) are not dispatched (0).
LRESULT DispatchMessageA(const MSG* lpMsg);
