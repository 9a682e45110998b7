#include "platform/user/message_client.h"

#include <optional>
#include <string>

#include "platform/kernel/last_error.h"
#include "platform/kernel/record_socket.h"
#include "platform/kernel/unique_fd.h"
#include "platform/user/message_socket.h"
#include "platform/user/window_thread.h"

namespace zelkar::user {
namespace {

using platform::UniqueFd;

// A connection to the process's socket, with the message's record sent on it; invalid when there
// is no such socket (or one left by a dead process) or the record could not be sent.
UniqueFd SendRecordTo(pid_t pid, const RequestHeader& header, const std::uint8_t* payload) {
    const std::string path = MessageSocketPath(pid);
    UniqueFd fd = path.empty() ? UniqueFd() : platform::ConnectForRecords(path);
    if (fd.IsValid() &&
        !SendMessageRecord(fd.Get(), EncodeRequestHeader(header), payload, header.payloadSize)) {
        fd.Reset();
    }
    return fd;
}

// Waits until the reply can be read; the window thread keeps serving its own socket meanwhile.
void AwaitReply(int fd) {
    if (!IsWindowThread()) {
        return;  // the blocking read waits
    }
    while (!ServeIncoming(-1, fd)) {
    }
}

// The reply's header and payload; none when the connection closed without a well-formed one.
std::optional<ReplyHeader> ReceiveReply(int fd, std::vector<std::uint8_t>& payload) {
    UniqueFd attached;
    if (platform::ReceiveRecord(fd, payload, &attached) != platform::Received::Record ||
        payload.size() < kReplyHeaderSize) {
        return std::nullopt;
    }
    const std::optional<ReplyHeader> reply = DecodeReplyHeader(payload.data());
    if (!reply || !TakePayload(payload, kReplyHeaderSize, reply->payloadSize, attached)) {
        return std::nullopt;
    }
    return reply;
}

}  // namespace

SendOutcome SendRequestRecord(pid_t pid, const RequestHeader& header, const std::uint8_t* payload) {
    SendOutcome outcome;
    const UniqueFd fd = SendRecordTo(pid, header, payload);
    if (!fd.IsValid()) {
        outcome.error = ERROR_INVALID_WINDOW_HANDLE;
        return outcome;
    }
    AwaitReply(fd.Get());
    const std::optional<ReplyHeader> reply = ReceiveReply(fd.Get(), outcome.payload);
    if (!reply) {
        // Closed without an answer: the receiver died, or dropped the record.
        outcome.payload.clear();
        outcome.error = ERROR_INVALID_WINDOW_HANDLE;
        return outcome;
    }
    if (reply->status != ReplyStatus::Ok) {
        outcome.payload.clear();
        outcome.error = reply->status == ReplyStatus::NoSuchWindow ? ERROR_INVALID_WINDOW_HANDLE
                                                                   : ERROR_ACCESS_DENIED;
        return outcome;
    }
    outcome.result = static_cast<LRESULT>(reply->result);
    return outcome;
}

DWORD PostRequestRecord(pid_t pid, const RequestHeader& header) {
    return SendRecordTo(pid, header, nullptr).IsValid() ? 0 : ERROR_INVALID_WINDOW_HANDLE;
}

}  // namespace zelkar::user
