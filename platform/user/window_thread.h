// The process's window thread and its queue of posted messages.
//
// The first thread that creates a window or pumps becomes the window thread: it gets the
// process's message socket (message_socket.h) and every posted message of the process. Other
// threads may post; they wake the window thread through an eventfd.
#pragma once

#include <cstddef>
#include <optional>

#include "platform/user/user_types.h"

namespace zelkar::user {

// Makes the calling thread the window thread when there is none yet. FALSE (and
// ERROR_WINDOW_OF_OTHER_THREAD) when another thread already is.
bool EnsureWindowThread();
bool IsWindowThread();
// The system thread id of the window thread, 0 when there is none.
DWORD WindowThreadId();

// The most posted messages that wait at a time, as on the platform: a sender that keeps posting
// must not make the process grow without end.
constexpr std::size_t kMaxPostedMessages = 10000;

// Queues a posted message (any thread) and wakes the window thread. A WM_QUIT goes ahead of every
// other message and is never refused; any other message is refused (false) while
// kMaxPostedMessages wait, with one line on standard error until the queue has been emptied.
bool QueuePostedMessage(const MSG& message);
// Queues WM_QUIT with the exit code ahead of every other posted message: a termination signal,
// or a quit that a modal loop took and hands on to the loop outside it.
void QueueQuitAhead(int exitCode);
// Sets the quit flag with its exit code (WM_QUIT is taken once the queue is otherwise empty).
void QueueQuit(int exitCode);

// Takes the first posted message that matches, or WM_QUIT when nothing else waits.
std::optional<MSG> TakePostedMessage(HWND hWnd, UINT filterMin, UINT filterMax, bool remove);

// The eventfd that other threads signal after posting; the pump polls it and drains it.
int WakeFd();
void DrainWake();

// Milliseconds since the layer started: the time stamp of queued messages.
DWORD MessageTime();

}  // namespace zelkar::user
