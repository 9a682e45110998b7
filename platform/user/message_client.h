// The sending side of the message socket: frames to another process's (or another thread's)
// windows.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <vector>

#include "platform/user/wire_frame.h"

namespace zelkar::user {

struct SendOutcome {
    DWORD error = 0;  // 0, ERROR_INVALID_WINDOW_HANDLE or ERROR_ACCESS_DENIED
    LRESULT result = 0;
    std::vector<std::uint8_t> payload;
};

// Sends a frame to the process and waits for the reply. On the window thread, messages sent to
// this process while it waits for the reply are delivered, so two processes sending to each
// other do not deadlock. The frame itself is written with blocking sends, so two window threads
// that write blocks larger than a socket buffer to each other at the same moment still do: each
// waits for the other to read.
SendOutcome SendFrame(pid_t pid, const FrameHeader& header, const std::uint8_t* payload);

// Hands a posted frame to the process; does not wait for it to be taken. 0 or the error.
DWORD PostFrame(pid_t pid, const FrameHeader& header);

}  // namespace zelkar::user
