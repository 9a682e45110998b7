// The messages between the helper and its capture worker, over a Unix stream socket. Every
// message is a frame: an 8-byte header (kind and payload length, in this machine's byte order:
// both ends are the same program) and its payload.
//
//   request (helper to worker): the canvas's colour depth (int32) and the video's path; the
//     video's open descriptor travels with the header's first byte (SCM_RIGHTS).
//   record (worker to helper): one log record: line (int32), error flag (int32), the function's
//     length (uint32), the function's name, the message.
//   canvas (worker to helper): the drawn canvas's pixels, as GetBitmapBits gives them. Ends the
//     request.
//   diagnostic (worker to helper): a line of FFmpeg's own messages, which the helper prints on
//     its standard error (the worker has none).
//
// The helper trusts nothing a worker sends: ParseRecord and the length checks of the reader
// refuse every frame that is not one the capture can write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zelkar::capture {

enum class FrameKind : std::uint32_t {
    Request = 1,
    Record = 2,
    Canvas = 3,
    Diagnostic = 4,
};

struct FrameHeader {
    std::uint32_t kind;
    std::uint32_t length;
};
static_assert(sizeof(FrameHeader) == 8);

// The longest payload either side takes: far above a request (one path) and any record the
// capture writes (a message holding one escaped path).
constexpr std::size_t kMaxFramePayload = std::size_t{1} << 20;

struct Frame {
    FrameKind kind;
    std::vector<char> payload;
};

// One log record as the worker hands it over.
struct WorkerRecord {
    std::string function;
    int line = 0;
    int errFlag = 0;
    std::string message;
};

std::vector<char> EncodeFrame(FrameKind kind, const void* payload, std::size_t length);
std::vector<char> EncodeRecord(const WorkerRecord& record);
std::vector<char> EncodeRequest(int depth, const std::string& path);

// The record in a record frame's payload, when it is one the capture can write: a function,
// line and flag of the capture's records (CaptureRecords.h) with a message its format gives,
// of one line (no byte below 0x20 and no 0x7F, but for one line feed at its end).
std::optional<WorkerRecord> ParseRecord(const std::vector<char>& payload);

// A diagnostic frame's text as the helper prints it: every control byte but line feed and tab
// shown as '?', so that a worker cannot drive the terminal.
std::string PrintableDiagnostic(const std::vector<char>& payload);

struct WorkerRequest {
    int depth = 0;
    std::string path;
};
// The request in a request frame's payload; none when it is too short.
std::optional<WorkerRequest> ParseRequest(const std::vector<char>& payload);

// Collects bytes read from a stream and cuts whole frames out of them.
class FrameReader {
public:
    // Appends bytes as read from the stream.
    void Append(const char* data, std::size_t length);

    enum class Result { Frame, NeedMore, Malformed };
    // The next whole frame into `frame`; Malformed for an unknown kind or a payload longer than
    // kMaxFramePayload, after which the stream cannot be read further.
    Result Next(Frame& frame);

    // Bytes received but not yet cut into a frame.
    std::size_t Pending() const { return m_buffer.size() - m_start; }

private:
    std::vector<char> m_buffer;
    std::size_t m_start = 0;
};

}  // namespace zelkar::capture
