// The records between the helper and its capture worker, over a pair of record sockets
// (platform/kernel/record_socket.h). Each record is its kind (uint32, in this machine's byte
// order: both ends are the same program) and its payload; the kernel keeps the records apart,
// and refuses none that the worker writes (the largest is the canvas).
//
//   request (helper to worker): the canvas's colour depth (int32) and the video's path; the
//     video's open descriptor is attached to the record.
//   log (worker to helper): one log record: line (int32), error flag (int32), the function's
//     length (uint32), the function's name, the message.
//   canvas (worker to helper): the drawn canvas's pixels, as GetBitmapBits gives them. Ends the
//     request.
//   diagnostic (worker to helper): a line of FFmpeg's own messages, which the helper prints on
//     its standard error (the worker has none).
//
// The helper trusts nothing a worker sends: ParseChannelRecord and ParseLogRecord refuse every
// record that is not one the capture can write, and the record socket one longer than a record may
// be or with a descriptor attached.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zelkar::capture {

enum class RecordKind : std::uint32_t {
    Request = 1,
    Log = 2,
    Canvas = 3,
    Diagnostic = 4,
};

struct ChannelRecord {
    RecordKind kind;
    std::vector<char> payload;
};

// One log record as the worker hands it over.
struct WorkerLogRecord {
    std::string function;
    int line = 0;
    int errFlag = 0;
    std::string message;
};

std::vector<char> EncodeChannelRecord(RecordKind kind, const void* payload, std::size_t length);
// The kind and payload of a record; none for a record shorter than its kind, or of a kind that
// is none of the above.
std::optional<ChannelRecord> ParseChannelRecord(const std::vector<std::uint8_t>& record);
std::vector<char> EncodeLogRecord(const WorkerLogRecord& record);
std::vector<char> EncodeRequest(int depth, const std::string& path);

// The record in a log record's payload, when it is one the capture can write: a function,
// line and flag of the capture's records (CaptureRecords.h) with a message its format gives,
// of one line (no byte below 0x20 and no 0x7F, but for one line feed at its end).
std::optional<WorkerLogRecord> ParseLogRecord(const std::vector<char>& payload);

// A diagnostic record's text as the helper prints it: every control byte but line feed and tab
// shown as '?', so that a worker cannot drive the terminal.
std::string PrintableDiagnostic(const std::vector<char>& payload);

struct WorkerRequest {
    int depth = 0;
    std::string path;
};
// The request in a request record's payload; none when it is too short.
std::optional<WorkerRequest> ParseRequest(const std::vector<char>& payload);

}  // namespace zelkar::capture
