// The process's message socket, served on the window thread.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/user/published_windows.h"
#include "platform/user/message_record.h"

namespace zelkar::user {

// Opens the process's socket when it is not open yet, so that other processes can reach the
// windows from the moment the first one exists; why it cannot be opened, or none when it is
// open. The window thread calls it before it makes a top-level window.
std::optional<PublicationFailure> OpenMessageSocket();

// Waits up to `timeoutMs` (-1: until something arrives, 0: not at all) and handles what has
// arrived: new connections (peers of another user are dropped), records (sent messages are
// delivered at once, posted ones queued; refused or malformed records are dropped, and so are
// connections whose record has not come by its deadline), posts from other threads and
// termination signals.
// `extraFd`, when not -1, is polled as well; the result says whether it became readable. Must
// run on the window thread.
bool ServeIncoming(int timeoutMs, int extraFd = -1);

// Delivers one sent message to its window and returns the reply (messages.cpp).
struct ReplyRecord {
    ReplyHeader header;
    std::vector<std::uint8_t> payload;
};
ReplyRecord DeliverSentRecord(const RequestHeader& header, std::vector<std::uint8_t>& payload);

// Queues one posted message for the window thread (messages.cpp).
void QueuePostedRecord(const RequestHeader& header);

// Messages that only the window's own process may send or post (messages.cpp); from another
// process they are refused.
bool MessageTakenOnlyFromOwnProcess(UINT message);

}  // namespace zelkar::user
