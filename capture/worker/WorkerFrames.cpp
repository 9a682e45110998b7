/*
 * Encodes and decodes the frames between helper and worker. The encoders lay scalars and strings
 * end to end into a payload and put a header before it; the parsers check each length before
 * reading and refuse what the capture could not have written; FrameReader buffers stream bytes and
 * cuts frames off its front. Headers and scalars are copied whole, so both ends must share byte
 * order and layout. Next only sees what Append has fed it, and after Malformed its position stays
 * on the bad header.
 */
#include "capture/worker/WorkerFrames.h"

#include <cstring>
#include <string_view>

#include "capture/decode/CaptureRecords.h"

namespace zelkar::capture {
namespace {

// Line, error flag and function length, four bytes each, ahead of the function name and the
// message.
constexpr std::size_t kRecordFixedBytes = 3 * sizeof(std::uint32_t);

// Skips empty input, so the null data pointer an empty string or vector may have is never handed
// to memcpy.
void AppendBytes(std::vector<char>& out, const void* data, std::size_t length) {
    if (length == 0) {
        return;
    }
    const std::size_t at = out.size();
    out.resize(at + length);
    std::memcpy(out.data() + at, data, length);
}

template <typename T>
T ReadScalar(const std::vector<char>& payload, std::size_t offset) {
    // memcpy rather than a cast, as the offset need not be aligned for T; callers have checked
    // that sizeof(T) bytes lie there.
    T value{};
    std::memcpy(&value, payload.data() + offset, sizeof(T));
    return value;
}

// One line of text as the capture writes its messages: no control byte, but a final line feed.
bool IsOneLineMessage(std::string_view message) {
    // Only one final line feed is allowed: for "a\n\n" one is removed and the other fails as a
    // byte below 0x20.
    if (!message.empty() && message.back() == '\n') {
        message.remove_suffix(1);
    }
    for (const char c : message) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            return false;
        }
    }
    return true;
}

bool IsKnownKind(std::uint32_t kind) {
    return kind == static_cast<std::uint32_t>(FrameKind::Request) ||
           kind == static_cast<std::uint32_t>(FrameKind::Record) ||
           kind == static_cast<std::uint32_t>(FrameKind::Canvas) ||
           kind == static_cast<std::uint32_t>(FrameKind::Diagnostic);
}

}  // namespace

std::vector<char> EncodeFrame(FrameKind kind, const void* payload, std::size_t length) {
    // The length is stored as a uint32; the payload follows the 8-byte header directly.
    const FrameHeader header{static_cast<std::uint32_t>(kind), static_cast<std::uint32_t>(length)};
    std::vector<char> out;
    out.reserve(sizeof(header) + length);
    AppendBytes(out, &header, sizeof(header));
    AppendBytes(out, payload, length);
    return out;
}

std::vector<char> EncodeRecord(const WorkerRecord& record) {
    std::vector<char> payload;
    const std::int32_t line = record.line;
    const std::int32_t flag = record.errFlag;
    const auto functionLength = static_cast<std::uint32_t>(record.function.size());
    // Function "Open" with message "x" gives 12 + 4 + 1 = 17 payload bytes and a 25-byte frame;
    // the message has no length of its own and runs to the payload's end.
    AppendBytes(payload, &line, sizeof(line));
    AppendBytes(payload, &flag, sizeof(flag));
    AppendBytes(payload, &functionLength, sizeof(functionLength));
    AppendBytes(payload, record.function.data(), record.function.size());
    AppendBytes(payload, record.message.data(), record.message.size());
    return EncodeFrame(FrameKind::Record, payload.data(), payload.size());
}

std::vector<char> EncodeRequest(int depth, const std::string& path) {
    std::vector<char> payload;
    // Depth first, then the path to the payload's end: the path's length is the payload's length
    // less four.
    const std::int32_t depth32 = depth;
    AppendBytes(payload, &depth32, sizeof(depth32));
    AppendBytes(payload, path.data(), path.size());
    return EncodeFrame(FrameKind::Request, payload.data(), payload.size());
}

std::optional<WorkerRecord> ParseRecord(const std::vector<char>& payload) {
    if (payload.size() < kRecordFixedBytes) {
        return std::nullopt;
    }
    WorkerRecord record;
    record.line = ReadScalar<std::int32_t>(payload, 0);
    record.errFlag = ReadScalar<std::int32_t>(payload, 4);
    const auto functionLength = ReadScalar<std::uint32_t>(payload, 8);
    // Compared with what remains after the fixed bytes, rather than adding 12 to functionLength,
    // so a huge length cannot wrap past the check.
    if (functionLength > payload.size() - kRecordFixedBytes) {
        return std::nullopt;
    }
    const char* function = payload.data() + kRecordFixedBytes;
    record.function.assign(function, functionLength);
    record.message.assign(function + functionLength, payload.data() + payload.size());
    // IsCaptureRecord decides whether this function, line, flag and message are a record the
    // capture writes; either check failing refuses the whole record.
    if (!IsOneLineMessage(record.message) ||
        !IsCaptureRecord(record.function, record.line, record.errFlag, record.message)) {
        return std::nullopt;
    }
    return record;
}

std::string PrintableDiagnostic(const std::vector<char>& payload) {
    // ESC (0x1B) becomes '?', while tab, line feed and bytes from 0x80 up pass unchanged.
    std::string text(payload.begin(), payload.end());
    for (char& c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && c != '\n' && c != '\t') || byte == 0x7F) {
            c = '?';
        }
    }
    return text;
}

std::optional<WorkerRequest> ParseRequest(const std::vector<char>& payload) {
    // Only a payload shorter than the depth is refused; an empty path is accepted.
    if (payload.size() < sizeof(std::int32_t)) {
        return std::nullopt;
    }
    WorkerRequest request;
    request.depth = ReadScalar<std::int32_t>(payload, 0);
    request.path.assign(payload.data() + sizeof(std::int32_t), payload.data() + payload.size());
    return request;
}

void FrameReader::Append(const char* data, std::size_t length) {
    // Once every buffered byte has been cut into frames the buffer is emptied before appending;
    // while a partial frame remains, the consumed bytes stay in front of it.
    if (m_start > 0 && m_start == m_buffer.size()) {
        m_buffer.clear();
        m_start = 0;
    }
    AppendBytes(m_buffer, data, length);
}

FrameReader::Result FrameReader::Next(Frame& frame) {
    // Without a whole header nothing is checked yet.
    if (Pending() < sizeof(FrameHeader)) {
        return Result::NeedMore;
    }
    FrameHeader header{};
    std::memcpy(&header, m_buffer.data() + m_start, sizeof(header));
    // Kind and length are judged from the header alone, before the payload has arrived, so an
    // oversize length is refused without buffering its bytes.
    if (!IsKnownKind(header.kind) || header.length > kMaxFramePayload) {
        return Result::Malformed;
    }
    // At least a header is pending here, so the subtraction cannot wrap.
    if (Pending() - sizeof(header) < header.length) {
        return Result::NeedMore;
    }
    const char* payload = m_buffer.data() + m_start + sizeof(header);
    frame.kind = static_cast<FrameKind>(header.kind);
    frame.payload.assign(payload, payload + header.length);
    // Consumes header and payload together: a 10-byte payload moves m_start by 18.
    m_start += sizeof(header) + header.length;
    return Result::Frame;
}

}  // namespace zelkar::capture
