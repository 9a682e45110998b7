// The records that carry messages over a process's message socket (record_socket.h).
//
// One connection carries one request record: a 56-byte header (in this machine's byte order),
// followed by the `payloadSize` bytes of the payload when both fit in one record
// (kMaxRecordSize); a larger payload travels in a sealed memory file attached to a record of the
// header alone (sealed_block.h). A sent message gets a reply record (24-byte header and payload,
// laid out the same way) on the same connection, a posted one gets none. The receiver closes the
// connection unanswered and goes on when a record is laid out otherwise (cut short, bytes past
// the payload, a descriptor where none belongs, a memory file not sealed or of another size) or
// its header is malformed (magic, version, kind, reserved fields, a payload over
// kMaxMessagePayload, a payload on a message that carries none, a WM_GETTEXT buffer over
// kMaxMessagePayload, a posted message that can only be sent, a message that tells a window it is
// being destroyed). A window procedure believes WM_DESTROY and WM_NCDESTROY (the class library
// lets go of its window object on the latter), so another process must not be able to send them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/kernel/unique_fd.h"
#include "platform/user/user_types.h"

namespace zelkar::user {

enum class RequestKind : std::uint16_t { Send = 1, Post = 2 };

struct RequestHeader {
    RequestKind kind = RequestKind::Send;
    std::uint64_t hwnd = 0;
    std::uint32_t message = 0;
    std::uint64_t wParam = 0;
    std::uint64_t lParam = 0;
    std::uint64_t dwData = 0;  // WM_COPYDATA
    std::uint32_t payloadSize = 0;
};

constexpr std::size_t kRequestHeaderSize = 56;
constexpr std::size_t kReplyHeaderSize = 24;

enum class ReplyStatus : std::uint32_t { Ok = 0, NoSuchWindow = 1, Refused = 2 };

struct ReplyHeader {
    ReplyStatus status = ReplyStatus::Ok;
    std::int64_t result = 0;
    std::uint32_t payloadSize = 0;
};

std::vector<std::uint8_t> EncodeRequestHeader(const RequestHeader& header);
// The header, when the bytes are a well-formed one (see above); nullopt otherwise.
std::optional<RequestHeader> DecodeRequestHeader(const std::uint8_t* bytes);

std::vector<std::uint8_t> EncodeReplyHeader(const ReplyHeader& header);
std::optional<ReplyHeader> DecodeReplyHeader(const std::uint8_t* bytes);

// Sends the header's bytes with the payload as one record, as laid out above; false when the
// record or its memory file cannot be sent.
bool SendMessageRecord(int fd, std::vector<std::uint8_t> head, const std::uint8_t* payload,
                       std::uint32_t payloadSize);

// Turns a received `record` whose header of `headSize` bytes announced `payloadSize` bytes into
// the payload alone, taken from the record or from the memory file `attached`; false when the
// record is not laid out as SendMessageRecord lays it out.
bool TakePayload(std::vector<std::uint8_t>& record, std::size_t headSize, std::uint32_t payloadSize,
                 const platform::UniqueFd& attached);

// Whether a message may carry a payload, and whether it may be posted.
bool MessageCarriesPayload(UINT message);
bool MessageIsSyncOnly(UINT message);
// WM_DESTROY and WM_NCDESTROY: never taken from another process.
bool MessageDestroysWindow(UINT message);

// "<session folder>/wnd-<pid>.sock", or empty when the session folder is refused or the path
// would not fit a socket address.
std::string MessageSocketPath(pid_t pid);

}  // namespace zelkar::user
