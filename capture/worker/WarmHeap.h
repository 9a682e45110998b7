// The heap of a fresh worker, warmed while it waits: the memory a request's decoding takes
// (pictures, the decoder's tables; about 15 MB for a 1080p H.264 video, 100 MB for a 4K HEVC one)
// is new to the process, and the system faults it in and clears it as it is first touched. A
// worker extends its heap at once, untouched, in huge pages where the system gives them (one fault
// for 2 MB), and touches, before its request comes, as much of it as the last request took, and
// frees it; the allocator keeps freed memory (KeepFreedMemory), so the decoding takes it without a
// fault, and what it takes beyond comes in huge pages too.
#pragma once

#include <cstddef>

namespace zelkar::capture {

// The most a worker warms: twice the largest request measured (4K HEVC).
constexpr std::size_t kMostWarmedBytes = std::size_t{256} << 20;

// Has every thread of this process allocate from one heap, the one WarmHeap warms (each thread
// would otherwise get a heap of its own, cold). Called before the process has a second thread.
void ShareOneHeap();

// Extends the heap by kMostWarmedBytes in huge pages, then touches up to `bytes` (at most
// kMostWarmedBytes) of it in blocks and frees them; stops as soon as `socketFd` has something to
// read (the request: it must not wait for the warming).
void WarmHeap(std::size_t bytes, int socketFd);

}  // namespace zelkar::capture
