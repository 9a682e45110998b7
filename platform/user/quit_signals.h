// Termination signals end the message loop: SIGTERM and SIGINT post WM_QUIT (exit code 0) to the
// window thread, ahead of every other posted message, so the program leaves its loop and exits as
// after any quit message, however many messages wait.
//
// The handler only writes a byte to a pipe (async-signal-safe); the window thread's next
// PeekMessageA / GetMessageA / modal loop sees the pipe and queues the quit message. A plain wait
// is not interrupted for good: the loop takes the message when it next pumps.
#pragma once

namespace zelkar::user {

// Installs the handlers for the process (once; later calls do nothing). Call it from the thread
// that will pump messages, before the loop starts; that thread becomes the window thread.
void PostQuitOnTerminationSignals();

}  // namespace zelkar::user
