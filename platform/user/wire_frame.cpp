/*
 * Turns message frames into bytes and back: fixed little-endian headers for requests and replies,
 * the payload that follows them, and the socket path each process listens on. Writer appends each
 * field least significant byte first, and Reader reads fields back in the same order from a
 * running offset, so an encoder and its decoder must list identical fields. Decoding returns
 * nullopt for any header that breaks a rule, never a partial header. SendMessageRecord and
 * TakePayload choose between inline and sealed-block transport by the same size test, so both ends
 * agree on where the payload is.
 */
#include "platform/user/wire_frame.h"

#include <sys/un.h>

#include "platform/kernel/record_socket.h"
#include "platform/kernel/sealed_block.h"
#include "platform/kernel/session_folder.h"
#include "platform/user/message_queue.h"

namespace zelkar::user {
namespace {

constexpr std::uint32_t kFrameMagic = 0x4D4B4C5A;  // "ZLKM"
constexpr std::uint32_t kReplyMagic = 0x524B4C5A;  // "ZLKR"
constexpr std::uint16_t kVersion = 1;

class Writer {
public:
    // Reserves the header's size up front, and the vector ends exactly as long as the bytes put:
    // 56 for a frame header, 24 for a reply header.
    explicit Writer(std::size_t size) { m_bytes.reserve(size); }
    template <typename T>
    Writer& Put(T value) {
        // Widening to 64 bits first lets one loop serve every field width. The loop keeps only the
        // low sizeof(T) bytes, least significant first, so Put(std::uint16_t{0x0102}) appends 0x02
        // then 0x01. A negative int64 keeps its two's-complement bits.
        const auto raw = static_cast<std::uint64_t>(value);
        for (std::size_t i = 0; i < sizeof(T); ++i) {
            m_bytes.push_back(static_cast<std::uint8_t>(raw >> (8 * i)));
        }
        return *this;
    }
    std::vector<std::uint8_t> Take() { return std::move(m_bytes); }

private:
    std::vector<std::uint8_t> m_bytes;
};

class Reader {
public:
    explicit Reader(const std::uint8_t* bytes) : m_bytes(bytes) {}
    template <typename T>
    T Get() {
        // Rebuilds a little-endian value of sizeof(T) bytes at the running offset, mirroring
        // Writer::Put. Reads go by offset alone, so the caller must supply at least a whole
        // header.
        std::uint64_t raw = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i) {
            raw |= static_cast<std::uint64_t>(m_bytes[m_offset + i]) << (8 * i);
        }
        m_offset += sizeof(T);
        return static_cast<T>(raw);
    }

private:
    const std::uint8_t* m_bytes;
    std::size_t m_offset = 0;
};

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

std::vector<std::uint8_t> EncodeFrameHeader(const FrameHeader& header) {
    // Field order and widths must match DecodeFrameHeader exactly: 4+2+2+8+4+4+8+8+8+4+4 = 56
    // bytes. The two zero words fill the reserved slots, which the decoder requires to be zero.
    return Writer(kFrameHeaderSize)
        .Put(kFrameMagic)
        .Put(kVersion)
        .Put(static_cast<std::uint16_t>(header.kind))
        .Put(header.hwnd)
        .Put(header.message)
        .Put(std::uint32_t{0})
        .Put(header.wParam)
        .Put(header.lParam)
        .Put(header.dwData)
        .Put(header.payloadSize)
        .Put(std::uint32_t{0})
        .Take();
}

std::optional<FrameHeader> DecodeFrameHeader(const std::uint8_t* bytes) {
    Reader reader(bytes);
    // Magic and version are checked before anything else is read. When the magic is wrong,
    // short-circuiting skips the version read, and the function returns at once.
    if (reader.Get<std::uint32_t>() != kFrameMagic || reader.Get<std::uint16_t>() != kVersion) {
        return std::nullopt;
    }
    FrameHeader header;
    const auto kind = reader.Get<std::uint16_t>();
    if (kind != static_cast<std::uint16_t>(FrameKind::Send) &&
        kind != static_cast<std::uint16_t>(FrameKind::Post)) {
        return std::nullopt;
    }
    header.kind = static_cast<FrameKind>(kind);
    header.hwnd = reader.Get<std::uint64_t>();
    header.message = reader.Get<std::uint32_t>();
    // Reserved words are read here but checked only later, because every Get advances the offset
    // and skipping one would shift every field after it.
    const auto reserved1 = reader.Get<std::uint32_t>();
    header.wParam = reader.Get<std::uint64_t>();
    header.lParam = reader.Get<std::uint64_t>();
    header.dwData = reader.Get<std::uint64_t>();
    header.payloadSize = reader.Get<std::uint32_t>();
    const auto reserved2 = reader.Get<std::uint32_t>();
    if (reserved1 != 0 || reserved2 != 0 || header.payloadSize > kMaxMessagePayload) {
        return std::nullopt;
    }
    if (MessageDestroysWindow(header.message)) {
        return std::nullopt;  // only DestroyWindow, in the window's own process, sends them
    }
    // A message outside MessageCarriesPayload, WM_GETTEXT included, must arrive with payloadSize
    // 0.
    if (header.payloadSize != 0 && !MessageCarriesPayload(header.message)) {
        return std::nullopt;
    }
    if (header.message == WM_GETTEXT && header.wParam > kMaxMessagePayload) {
        return std::nullopt;  // the text buffer the receiver would have to make
    }
    // WM_COPYDATA, WM_SETTEXT and WM_GETTEXT are accepted only as Send frames, which are the ones
    // that get a reply.
    if (header.kind == FrameKind::Post && MessageIsSyncOnly(header.message)) {
        return std::nullopt;
    }
    return header;
}

std::vector<std::uint8_t> EncodeReplyHeader(const ReplyHeader& header) {
    // Same layout rule as the frame header: 4+4+8+4+4 = 24 bytes, ending in a reserved zero word.
    return Writer(kReplyHeaderSize)
        .Put(kReplyMagic)
        .Put(static_cast<std::uint32_t>(header.status))
        .Put(header.result)
        .Put(header.payloadSize)
        .Put(std::uint32_t{0})
        .Take();
}

std::optional<ReplyHeader> DecodeReplyHeader(const std::uint8_t* bytes) {
    Reader reader(bytes);
    if (reader.Get<std::uint32_t>() != kReplyMagic) {
        return std::nullopt;
    }
    ReplyHeader header;
    const auto status = reader.Get<std::uint32_t>();
    // ReplyStatus runs from 0 to 2 with no gaps, so any value above Refused, the last one, is not
    // a status.
    if (status > static_cast<std::uint32_t>(ReplyStatus::Refused)) {
        return std::nullopt;
    }
    header.status = static_cast<ReplyStatus>(status);
    header.result = reader.Get<std::int64_t>();
    header.payloadSize = reader.Get<std::uint32_t>();
    if (reader.Get<std::uint32_t>() != 0 || header.payloadSize > kMaxMessagePayload) {
        return std::nullopt;
    }
    return header;
}

namespace {

bool TravelsInline(std::size_t headSize, std::uint32_t payloadSize) {
    // Sender and receiver both decide with this one test. A payload travels inline only when
    // header and payload together fit one record; otherwise it goes in a sealed block.
    return headSize + payloadSize <= platform::kMaxRecordSize;
}

}  // namespace

bool SendMessageRecord(int fd, std::vector<std::uint8_t> head, const std::uint8_t* payload,
                       std::uint32_t payloadSize) {
    // head is taken by value so the payload can be appended to it, making header and payload one
    // record. A null payload is never touched when payloadSize is 0.
    if (TravelsInline(head.size(), payloadSize)) {
        if (payloadSize != 0) {
            head.insert(head.end(), payload, payload + payloadSize);
        }
        return platform::SendRecord(fd, head.data(), head.size());
    }
    // The block must exist before the record is sent, because its descriptor travels with the
    // record. If no block can be made, the function returns false without sending.
    const platform::UniqueFd block = platform::SealBlock(payload, payloadSize);
    return block.IsValid() && platform::SendRecord(fd, head.data(), head.size(), block.Get());
}

bool TakePayload(std::vector<std::uint8_t>& record, std::size_t headSize,
                 std::uint32_t payloadSize, const platform::UniqueFd& attached) {
    if (TravelsInline(headSize, payloadSize)) {
        // An inline payload must arrive with no descriptor and fill the record exactly. Erasing
        // the header then leaves just the payload bytes in record.
        if (attached.IsValid() || record.size() != headSize + payloadSize) {
            return false;
        }
        record.erase(record.begin(), record.begin() + static_cast<std::ptrdiff_t>(headSize));
        return true;
    }
    // Out of line, the record must hold only the header and carry a descriptor. The record is then
    // handed to ReadSealedBlock with the size taken from the header.
    return attached.IsValid() && record.size() == headSize &&
           platform::ReadSealedBlock(attached.Get(), payloadSize, record);
}

std::string MessageSocketPath(pid_t pid) {
    const auto folder = platform::SessionFolder();
    if (!folder) {
        return {};
    }
    std::string path = *folder + "/wnd-" + std::to_string(pid) + ".sock";
    // The test uses >= rather than > so the path leaves room for the terminating NUL inside
    // sun_path. An empty string signals both this case and a missing session folder.
    if (path.size() >= sizeof(sockaddr_un{}.sun_path)) {
        return {};
    }
    return path;
}

}  // namespace zelkar::user
