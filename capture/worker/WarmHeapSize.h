// How much heap the next worker warms while it waits (WarmHeap.h), as the helper learns it from
// the workers that served: what the last request took, when it took more than its worker had
// warmed (its memory grew by more than a block of pictures). A request that took no more does not
// tell how much less it needed: after a few of those in a row the warming shrinks by a quarter,
// and the next request that grows sets it again. A request short of warmed heap faults the rest
// in while it decodes, which costs more than warming too much while the one before decodes;
// hence a few in a row, and a quarter, not half at once.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace zelkar::capture {

class WarmHeapSize {
public:
    // Learns from a worker that served a request: its anonymous memory before the request and
    // after it, and the template's (what the worker shares with it needs no warming).
    void Learn(std::size_t before, std::size_t after, std::size_t shared);

    // The bytes the next worker warms; 0 until a request has taken more than a block.
    std::size_t Bytes() const { return m_bytes; }

private:
    std::size_t m_bytes = 0;
    // Requests in a row that took no more heap than their worker had warmed.
    int m_quietRequests = 0;
};

// The anonymous memory (heap, stacks) resident in the process `pid`, in bytes; 0 when unknown.
std::size_t AnonymousBytesOf(pid_t pid);

}  // namespace zelkar::capture
