/*
 * Turns message headers into fixed-size byte records and back, and checks every incoming header
 * before it is trusted. A sender encodes a header, then SendMessageRecord joins it with the
 * payload into one record, or sends the header alone with a sealed memory file when both would not
 * fit. A receiver decodes the first bytes of the record it got, then TakePayload strips the header
 * or reads the attached file. Both sides use TravelsInline with the same two sizes, so they always
 * agree on which layout a record has. MessageSocketPath names the per-process socket that both
 * ends use.
 */
#include "platform/user/message_record.h"

#include <sys/un.h>

#include <cstring>

#include "platform/kernel/record_socket.h"
#include "platform/kernel/sealed_block.h"
#include "platform/kernel/session_folder.h"
#include "platform/user/message_queue.h"

namespace zelkar::user {
namespace {

constexpr std::uint32_t kRequestMagic = 0x4D4B4C5A;  // "ZLKM"
constexpr std::uint32_t kReplyMagic = 0x524B4C5A;    // "ZLKR"
// DecodeRequestHeader refuses any other version; only requests carry one.
constexpr std::uint16_t kVersion = 1;

// The headers as they travel, in this machine's byte order: both ends are programs of this build
// on this machine.
struct WireRequest {
    std::uint32_t magic;
    std::uint16_t version;
    std::uint16_t kind;
    std::uint64_t hwnd;
    std::uint32_t message;
    // Explicit reserved fields keep every 64-bit field at an 8-byte offset with no gap: 4+2+2, 8,
    // 4+4, 3×8 and 4+4 bytes make the 56 asserted below. Both reserved fields travel as 0 and must
    // arrive as 0.
    std::uint32_t reserved1;
    std::uint64_t wParam;
    std::uint64_t lParam;
    std::uint64_t dwData;
    std::uint32_t payloadSize;
    std::uint32_t reserved2;
};
static_assert(sizeof(WireRequest) == kRequestHeaderSize);

struct WireReply {
    std::uint32_t magic;
    std::uint32_t status;
    std::int64_t result;
    std::uint32_t payloadSize;
    std::uint32_t reserved;
};
static_assert(sizeof(WireReply) == kReplyHeaderSize);

// Copies the header's object bytes; the size assertions leave no unnamed padding among them.
template <typename Wire>
std::vector<std::uint8_t> BytesOf(const Wire& wire) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&wire);
    return std::vector<std::uint8_t>(bytes, bytes + sizeof wire);
}

// memcpy reads from a byte buffer of any alignment. The caller must supply at least sizeof(Wire)
// bytes, and the receivers check the record against the header size first.
template <typename Wire>
Wire WireOf(const std::uint8_t* bytes) {
    Wire wire;
    std::memcpy(&wire, bytes, sizeof wire);
    return wire;
}

// Both ends choose the layout from the header size and the announced payload size alone, so the
// receiver knows whether to expect bytes or a memory file before it looks.
bool TravelsInline(std::size_t headSize, std::uint32_t payloadSize) {
    return headSize + payloadSize <= platform::kMaxRecordSize;
}

}  // namespace

bool MessageCarriesPayload(UINT message) {
    return message == WM_COPYDATA || message == WM_SETTEXT;
}

bool MessageDestroysWindow(UINT message) {
    return message == WM_DESTROY || message == WM_NCDESTROY;
}

bool MessageIsSyncOnly(UINT message) {
    return message == WM_COPYDATA || message == WM_SETTEXT || message == WM_GETTEXT;
}

std::vector<std::uint8_t> EncodeRequestHeader(const RequestHeader& header) {
    return BytesOf(WireRequest{kRequestMagic, kVersion, static_cast<std::uint16_t>(header.kind),
                               header.hwnd, header.message, 0, header.wParam, header.lParam,
                               header.dwData, header.payloadSize, 0});
}

std::optional<RequestHeader> DecodeRequestHeader(const std::uint8_t* bytes) {
    const auto wire = WireOf<WireRequest>(bytes);
    // The header is built from the raw fields first, so `kind` may hold any number until the check
    // below.
    const RequestHeader header{static_cast<RequestKind>(wire.kind),
                               wire.hwnd,
                               wire.message,
                               wire.wParam,
                               wire.lParam,
                               wire.dwData,
                               wire.payloadSize};
    if (wire.magic != kRequestMagic || wire.version != kVersion ||
        (header.kind != RequestKind::Send && header.kind != RequestKind::Post) ||
        wire.reserved1 != 0 || wire.reserved2 != 0 || header.payloadSize > kMaxMessagePayload) {
        return std::nullopt;
    }
    if (MessageDestroysWindow(header.message)) {
        return std::nullopt;  // only DestroyWindow, in the window's own process, sends them
    }
    // Only WM_COPYDATA and WM_SETTEXT may announce payload bytes; for example, WM_GETTEXT with
    // payloadSize 1 is refused.
    if (header.payloadSize != 0 && !MessageCarriesPayload(header.message)) {
        return std::nullopt;
    }
    if (header.message == WM_GETTEXT && header.wParam > kMaxMessagePayload) {
        return std::nullopt;  // the text buffer the receiver would have to make
    }
    if (header.kind == RequestKind::Post && MessageIsSyncOnly(header.message)) {
        return std::nullopt;
    }
    return header;
}

std::vector<std::uint8_t> EncodeReplyHeader(const ReplyHeader& header) {
    return BytesOf(WireReply{kReplyMagic, static_cast<std::uint32_t>(header.status), header.result,
                             header.payloadSize, 0});
}

std::optional<ReplyHeader> DecodeReplyHeader(const std::uint8_t* bytes) {
    const auto wire = WireOf<WireReply>(bytes);
    // Statuses past Refused, the last enum value, are unknown and refused.
    if (wire.magic != kReplyMagic ||
        wire.status > static_cast<std::uint32_t>(ReplyStatus::Refused) || wire.reserved != 0 ||
        wire.payloadSize > kMaxMessagePayload) {
        return std::nullopt;
    }
    return ReplyHeader{static_cast<ReplyStatus>(wire.status), wire.result, wire.payloadSize};
}

bool SendMessageRecord(int fd, std::vector<std::uint8_t> head, const std::uint8_t* payload,
                       std::uint32_t payloadSize) {
    if (TravelsInline(head.size(), payloadSize)) {
        // Skipped for an empty payload, where PostRequestRecord passes a null pointer.
        if (payloadSize != 0) {
            head.insert(head.end(), payload, payload + payloadSize);
        }
        return platform::SendRecord(fd, head.data(), head.size());
    }
    // Too large for one record: the payload goes into a sealed memory file, sent with a record of
    // the header alone.
    const platform::UniqueFd block = platform::SealBlock(payload, payloadSize);
    return block.IsValid() && platform::SendRecord(fd, head.data(), head.size(), block.Get());
}

bool TakePayload(std::vector<std::uint8_t>& record, std::size_t headSize, std::uint32_t payloadSize,
                 const platform::UniqueFd& attached) {
    if (TravelsInline(headSize, payloadSize)) {
        // Inline layout: no descriptor, and exactly header plus payload. With headSize 56 and
        // payloadSize 10 the record must be 66 bytes, and 10 bytes remain after the erase.
        if (attached.IsValid() || record.size() != headSize + payloadSize) {
            return false;
        }
        record.erase(record.begin(), record.begin() + static_cast<std::ptrdiff_t>(headSize));
        return true;
    }
    // File layout: the record must be the header alone, and the announced number of bytes comes
    // from the attached file.
    return attached.IsValid() && record.size() == headSize &&
           platform::ReadSealedBlock(attached.Get(), payloadSize, record);
}

std::string MessageSocketPath(pid_t pid) {
    const auto folder = platform::SessionFolder();
    if (!folder) {
        return {};
    }
    std::string path = *folder + "/wnd-" + std::to_string(pid) + ".sock";
    // sun_path must also hold the terminating NUL, so a path of its full size is already too long.
    if (path.size() >= sizeof(sockaddr_un{}.sun_path)) {
        return {};
    }
    return path;
}

}  // namespace zelkar::user
