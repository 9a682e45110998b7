// Whole transfers on a POSIX file descriptor.
#pragma once

#include <cstddef>

namespace zelkar::platform {

// Writes all `size` bytes, retrying short and interrupted writes; false with errno set on the
// first failure.
bool WriteAll(int fd, const void* data, std::size_t size);

}  // namespace zelkar::platform
