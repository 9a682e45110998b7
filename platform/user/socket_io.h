// Whole writes and reads on a connected socket, retried across signals and short transfers.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace zelkar::user {

// False when the peer has gone before every byte was written (no SIGPIPE is raised).
bool SendAll(int fd, const std::uint8_t* bytes, std::size_t size);

// The same on a non-blocking socket, finished before `deadline`: false when the peer has gone
// or has not taken every byte by then.
bool SendAllBefore(int fd, const std::uint8_t* bytes, std::size_t size,
                   std::chrono::steady_clock::time_point deadline);

// False when the peer closed or failed before `size` bytes arrived.
bool ReceiveAll(int fd, std::uint8_t* bytes, std::size_t size);

}  // namespace zelkar::user
