/*
 * Encodes and decodes the records between helper and worker: each is a four-byte kind and its
 * payload, with no length, since the record socket keeps records apart. ParseChannelRecord splits
 * a received record into kind and payload and refuses unknown kinds; ParseLogRecord, ParseRequest
 * and PrintableDiagnostic then read the payload by its kind. Scalars are laid in this machine's
 * byte order, so both ends must be the same program.
 */
#include "capture/worker/WorkerRecords.h"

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
    // that the bytes exist.
    T value{};
    std::memcpy(&value, payload.data() + offset, sizeof(T));
    return value;
}

// One line of text as the capture writes its messages: no control byte, but a final line feed.
bool IsOneLineMessage(std::string_view message) {
    // Only one final line feed is allowed: for "a\n\n" the second one fails as a byte below 0x20.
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
    return kind == static_cast<std::uint32_t>(RecordKind::Request) ||
           kind == static_cast<std::uint32_t>(RecordKind::Log) ||
           kind == static_cast<std::uint32_t>(RecordKind::Canvas) ||
           kind == static_cast<std::uint32_t>(RecordKind::Diagnostic);
}

}  // namespace

std::vector<char> EncodeChannelRecord(RecordKind kind, const void* payload, std::size_t length) {
    const auto kind32 = static_cast<std::uint32_t>(kind);
    std::vector<char> out;
    out.reserve(sizeof(kind32) + length);
    // Unlike a stream frame, no length goes before the payload: the record's own size bounds it.
    AppendBytes(out, &kind32, sizeof(kind32));
    AppendBytes(out, payload, length);
    return out;
}

std::optional<ChannelRecord> ParseChannelRecord(const std::vector<std::uint8_t>& record) {
    std::uint32_t kind = 0;
    // A record of fewer than four bytes, an empty one included, has no kind and is refused.
    if (record.size() < sizeof(kind)) {
        return std::nullopt;
    }
    std::memcpy(&kind, record.data(), sizeof(kind));
    if (!IsKnownKind(kind)) {
        return std::nullopt;
    }
    // The payload is everything after the kind, copied from bytes into chars; it may be empty.
    return ChannelRecord{static_cast<RecordKind>(kind),
                         std::vector<char>(record.begin() + sizeof(kind), record.end())};
}

std::vector<char> EncodeLogRecord(const WorkerLogRecord& record) {
    std::vector<char> payload;
    const std::int32_t line = record.line;
    const std::int32_t flag = record.errFlag;
    const auto functionLength = static_cast<std::uint32_t>(record.function.size());
    AppendBytes(payload, &line, sizeof(line));
    AppendBytes(payload, &flag, sizeof(flag));
    AppendBytes(payload, &functionLength, sizeof(functionLength));
    AppendBytes(payload, record.function.data(), record.function.size());
    AppendBytes(payload, record.message.data(), record.message.size());
    return EncodeChannelRecord(RecordKind::Log, payload.data(), payload.size());
}

std::vector<char> EncodeRequest(int depth, const std::string& path) {
    std::vector<char> payload;
    const std::int32_t depth32 = depth;
    AppendBytes(payload, &depth32, sizeof(depth32));
    AppendBytes(payload, path.data(), path.size());
    return EncodeChannelRecord(RecordKind::Request, payload.data(), payload.size());
}

std::optional<WorkerLogRecord> ParseLogRecord(const std::vector<char>& payload) {
    if (payload.size() < kRecordFixedBytes) {
        return std::nullopt;
    }
    WorkerLogRecord record;
    record.line = ReadScalar<std::int32_t>(payload, 0);
    record.errFlag = ReadScalar<std::int32_t>(payload, 4);
    const auto functionLength = ReadScalar<std::uint32_t>(payload, 8);
    // Compared with what remains after the fixed bytes, so a huge function length cannot wrap past
    // the check; every byte after the function is the message.
    if (functionLength > payload.size() - kRecordFixedBytes) {
        return std::nullopt;
    }
    const char* function = payload.data() + kRecordFixedBytes;
    record.function.assign(function, functionLength);
    record.message.assign(function + functionLength, payload.data() + payload.size());
    // IsCaptureRecord decides whether this function, line, flag and message are a record the
    // capture writes.
    if (!IsOneLineMessage(record.message) ||
        !IsCaptureRecord(record.function, record.line, record.errFlag, record.message)) {
        return std::nullopt;
    }
    return record;
}

std::string PrintableDiagnostic(const std::vector<char>& payload) {
    std::string text(payload.begin(), payload.end());
    for (char& c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // ESC (0x1B) becomes '?', while tab, line feed and bytes from 0x80 up pass unchanged.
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

}  // namespace zelkar::capture
