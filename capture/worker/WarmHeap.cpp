#include "capture/worker/WarmHeap.h"

#include <malloc.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

namespace zelkar::capture {
namespace {

// Below the allocator's limit for blocks taken from the heap (kKeptBlockBytes), and small enough
// that a request arriving waits for at most one block's faults (about a millisecond).
constexpr std::size_t kWarmBlockBytes = std::size_t{1} << 20;

bool HasSomethingToRead(int socketFd) {
    char byte = 0;
    return ::recv(socketFd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) != -1 || errno == EINTR;
}

struct FreeBlock {
    void operator()(char* block) const { std::free(block); }
};

}  // namespace

void ShareOneHeap() {
    mallopt(M_ARENA_MAX, 1);
}

void WarmHeap(std::size_t bytes, int socketFd) {
    std::vector<std::unique_ptr<char, FreeBlock>> blocks;
    blocks.reserve(kMostWarmedBytes / kWarmBlockBytes);
    for (std::size_t warmed = 0; warmed < std::min(bytes, kMostWarmedBytes);
         warmed += kWarmBlockBytes) {
        if (HasSomethingToRead(socketFd)) {
            break;
        }
        char* block = static_cast<char*>(std::malloc(kWarmBlockBytes));
        if (block == nullptr) {
            break;
        }
        ::explicit_bzero(block, kWarmBlockBytes);  // a store that is not left out for the free
        blocks.emplace_back(block);
    }
    // Freed, the blocks join the heap's free top, which the allocator keeps.
}

}  // namespace zelkar::capture
