// The heap of a fresh worker, warmed while it waits: the memory a request's decoding takes
// (pictures, the decoder's tables; about 15 MB for a 1080p H.264 video, 80 MB for a 4K HEVC one)
// would otherwise be faulted in page by page during the request, which costs a fresh worker a
// third of a 1080p request's time and half of a 4K one's. A worker touches, before its request
// comes, as much heap as the last request took, and frees it; the allocator keeps freed memory
// (KeepFreedMemory), so the decoding takes it without a fault.
#pragma once

#include <cstddef>

namespace zelkar::capture {

// The most a worker warms: twice the largest request measured (4K HEVC).
constexpr std::size_t kMostWarmedBytes = std::size_t{256} << 20;

// Has every thread of this process allocate from one heap, the one WarmHeap warms (each thread
// would otherwise get a heap of its own, cold). Called before the process has a second thread.
void ShareOneHeap();

// Touches up to `bytes` (at most kMostWarmedBytes) of heap in blocks and frees them; stops as
// soon as `socketFd` has something to read (the request: it must not wait for the warming).
void WarmHeap(std::size_t bytes, int socketFd);

}  // namespace zelkar::capture
