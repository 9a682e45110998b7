// A block of bytes in a sealed memory file: how a block larger than a record crosses a record
// socket. The receiver takes only a memory file sealed against writing, growing and shrinking, so
// what it reads cannot change under it, and reading it can neither block nor run past its size
// (a pipe, a socket or a file the sender kept writing could do either).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/kernel/unique_fd.h"

namespace zelkar::platform {

// A sealed memory file holding the `size` bytes; invalid when one cannot be made.
UniqueFd SealBlock(const std::uint8_t* bytes, std::size_t size);

// The `size` bytes of the sealed memory file `fd` into `block`, with room for one more byte
// reserved; false, and `block` empty, when `fd` is not a sealed memory file of exactly `size`
// bytes.
bool ReadSealedBlock(int fd, std::size_t size, std::vector<std::uint8_t>& block);

}  // namespace zelkar::platform
