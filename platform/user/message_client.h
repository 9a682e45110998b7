// The sending side of the message socket: message records to another process's (or another
// thread's) windows.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <vector>

#include "platform/user/message_record.h"

namespace zelkar::user {

struct SendOutcome {
    DWORD error = 0;  // 0, ERROR_INVALID_WINDOW_HANDLE or ERROR_ACCESS_DENIED
    LRESULT result = 0;
    std::vector<std::uint8_t> payload;
};

// Sends a message record to the process and waits for the reply. On the window thread, messages
// sent to this process while it waits for the reply are delivered, so two processes sending to
// each other do not deadlock. A record always fits the new connection's send buffer (larger
// blocks go in a memory file), so sending it never waits for the receiver.
SendOutcome SendRequestRecord(pid_t pid, const RequestHeader& header, const std::uint8_t* payload);

// Hands a posted message's record to the process; does not wait for it to be taken. 0 or the error.
DWORD PostRequestRecord(pid_t pid, const RequestHeader& header);

}  // namespace zelkar::user
