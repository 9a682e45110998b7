// The read end of the termination-signal pipe, for the pump (quit_signals.cpp).
#pragma once

namespace zelkar::user {

// -1 when the handlers are not installed.
int QuitSignalFd();

// Empties the pipe; true when a signal had arrived.
bool DrainQuitSignals();

}  // namespace zelkar::user
