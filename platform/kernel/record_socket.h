// Records over Unix SOCK_SEQPACKET sockets: each send is one record, which the kernel delivers
// whole or not at all and never runs together with the next, with at most one descriptor
// attached (SCM_RIGHTS). The message socket and the capture worker's channel both speak in them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/kernel/unique_fd.h"

namespace zelkar::platform {

// The largest record taken: far above two paths of PATH_MAX with a message header (8 KiB) and
// the worker's canvas (40,000 bytes), and well inside a socket's send buffer (about 208 KiB by
// default), which the kernel needs a whole record to fit. Larger blocks travel in a sealed
// memory file attached to a record (sealed_block.h).
constexpr std::size_t kMaxRecordSize = 64 * 1024;

// A listening record socket bound at `path` (mode 0600 whatever the umask), not blocking; an
// invalid owner on failure, errno set. A socket file left at `path` is replaced.
UniqueFd ListenForRecords(const std::string& path, int backlog);

// A blocking connection to the record socket at `path`; invalid when none listens there.
UniqueFd ConnectForRecords(const std::string& path);

// Two connected record sockets, closed on exec; false when the system has none left.
bool MakeRecordPair(UniqueFd& first, UniqueFd& second);

// Sends `size` bytes (at most kMaxRecordSize) as one record, with `descriptor` attached unless
// it is -1. A blocking socket waits for room; false when the peer has gone, or a non-blocking
// socket has no room. Never raises SIGPIPE.
bool SendRecord(int fd, const void* bytes, std::size_t size, int descriptor = -1);

enum class Received {
    Record,   // a whole record is in `bytes`
    NotYet,   // a non-blocking socket has nothing yet
    Closed,   // the peer has closed its end, or the socket failed
    Refused,  // a record over kMaxRecordSize, or one whose descriptors are not as asked
};

// Takes the next record. A descriptor attached to it goes to `descriptor` when the caller asks
// for one (not null); any other descriptor that arrives (unasked, a second one, or cut control
// data) is closed at once and the record refused, as is a record over kMaxRecordSize, whose
// rest the kernel drops. Descriptors arrive closed on exec.
Received ReceiveRecord(int fd, std::vector<std::uint8_t>& bytes, UniqueFd* descriptor = nullptr);

}  // namespace zelkar::platform
