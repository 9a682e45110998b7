// The frames that carry messages over a process's message socket.
//
// One connection carries one frame. A request frame is a 56-byte little-endian header followed by
// `payloadSize` bytes; a sent message gets a reply frame (24-byte header and payload) on the same
// connection, a posted one gets none. A header that is malformed (magic, version, kind, reserved
// fields, a payload over kMaxMessagePayload, a payload on a message that carries none, a
// WM_GETTEXT buffer over kMaxMessagePayload, a posted message that can only be sent, a message
// that tells a window it is being destroyed) is refused: the receiver closes the connection and
// goes on. A window procedure believes WM_DESTROY and WM_NCDESTROY (the class library lets go of
// its window object on the latter), so another process must not be able to send them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/user/user_types.h"

namespace zelkar::user {

enum class FrameKind : std::uint16_t { Send = 1, Post = 2 };

struct FrameHeader {
    FrameKind kind = FrameKind::Send;
    std::uint64_t hwnd = 0;
    std::uint32_t message = 0;
    std::uint64_t wParam = 0;
    std::uint64_t lParam = 0;
    std::uint64_t dwData = 0;  // WM_COPYDATA
    std::uint32_t payloadSize = 0;
};

constexpr std::size_t kFrameHeaderSize = 56;
constexpr std::size_t kReplyHeaderSize = 24;

enum class ReplyStatus : std::uint32_t { Ok = 0, NoSuchWindow = 1, Refused = 2 };

struct ReplyHeader {
    ReplyStatus status = ReplyStatus::Ok;
    std::int64_t result = 0;
    std::uint32_t payloadSize = 0;
};

std::vector<std::uint8_t> EncodeFrameHeader(const FrameHeader& header);
// The header, when the bytes are a well-formed one (see above); nullopt otherwise.
std::optional<FrameHeader> DecodeFrameHeader(const std::uint8_t* bytes);

std::vector<std::uint8_t> EncodeReplyHeader(const ReplyHeader& header);
std::optional<ReplyHeader> DecodeReplyHeader(const std::uint8_t* bytes);

// Whether a message may carry a payload, and whether it may be posted.
bool MessageCarriesPayload(UINT message);
bool MessageIsSyncOnly(UINT message);
// WM_DESTROY and WM_NCDESTROY: never taken from another process.
bool MessageDestroysWindow(UINT message);

// "<session folder>/wnd-<pid>.sock", or empty when the session folder is refused or the path
// would not fit a socket address.
std::string MessageSocketPath(pid_t pid);

}  // namespace zelkar::user
