#include "capture/worker/WarmHeap.h"

#include <malloc.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <vector>

#include "capture/decode/CaptureWorkspace.h"

namespace zelkar::capture {
namespace {

// Below the allocator's limit for blocks taken from the heap (kKeptBlockBytes), so that freed
// they stay in it, and large enough that the allocator's own writes (a block's header) leave most
// of a block to huge pages.
constexpr std::size_t kWarmBlockBytes = std::size_t{16} << 20;
// A huge page: one fault brings 2 MB, where small pages take 512. A fault of a small page costs
// microseconds on a machine that accounts memory to cgroups: 80 MB of them cost a 4K request as
// much time again as its decoding.
constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;
constexpr std::size_t kPageBytes = 4096;

bool HasSomethingToRead(int socketFd) {
    char byte = 0;
    return ::recv(socketFd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) != -1 || errno == EINTR;
}

struct FreeBlock {
    void operator()(char* block) const { std::free(block); }
};

// Asks for huge pages over the whole huge pages inside [begin, end), before any of them is
// touched (a huge page is only made where no small page is yet). Where the system has none to
// give, the pages stay small and everything works the same.
void AdviseHugePages(std::uintptr_t begin, std::uintptr_t end) {
    const std::uintptr_t first = (begin + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
    const std::uintptr_t last = end & ~(kHugePageBytes - 1);
    if (last > first) {
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
    }
}

// Extends the heap by kMostWarmedBytes at once, untouched, and asks huge pages for it: what the
// warming and then the request take from the heap's top comes in huge pages, the request's part
// beyond the warmed heap too. The allocator extends its heap by the top pad on top of what a block
// needs, and keeps that much free at the top (it never gives back less than the pad).
void ReserveHeapTop() {
    mallopt(M_TOP_PAD, static_cast<int>(kMostWarmedBytes));
    // A block larger than the free top makes the allocator extend the heap (a block at the
    // allocator's limit would have a mapping of its own instead).
    const std::size_t blockBytes = mallinfo2().keepcost + kPageBytes;
    if (blockBytes >= static_cast<std::size_t>(kKeptBlockBytes)) {
        return;
    }
    const std::unique_ptr<char, FreeBlock> block(static_cast<char*>(std::malloc(blockBytes)));
    const auto begin = reinterpret_cast<std::uintptr_t>(block.get()) + kPageBytes;
    const auto end = reinterpret_cast<std::uintptr_t>(::sbrk(0));
    // Only the heap's new top: a block from anywhere else (an allocator of a sanitizer build,
    // which maps its own memory) leaves the heap as it is.
    if (block != nullptr && end > begin && end - begin <= kMostWarmedBytes + blockBytes) {
        AdviseHugePages(begin, end);
    }
}

// Writes one byte of each page of the block, a huge page at a time, until the socket has
// something to read; false when it had.
bool TouchPages(char* block, std::size_t bytes, int socketFd) {
    for (std::size_t offset = 0; offset < bytes; offset += kPageBytes) {
        if (offset % kHugePageBytes == 0 && HasSomethingToRead(socketFd)) {
            return false;
        }
        // Volatile: a store the compiler may not leave out for the free that follows.
        *static_cast<volatile char*>(block + offset) = 0;
    }
    return true;
}

}  // namespace

void ShareOneHeap() {
    mallopt(M_ARENA_MAX, 1);
}

void WarmHeap(std::size_t bytes, int socketFd) {
    ReserveHeapTop();
    std::vector<std::unique_ptr<char, FreeBlock>> blocks;
    blocks.reserve(kMostWarmedBytes / kWarmBlockBytes + 1);
    const std::size_t wanted = std::min(bytes, kMostWarmedBytes);
    for (std::size_t warmed = 0; warmed < wanted; warmed += kWarmBlockBytes) {
        const std::size_t blockBytes = std::min(kWarmBlockBytes, wanted - warmed);
        char* block = static_cast<char*>(std::malloc(blockBytes));
        if (block == nullptr) {
            break;
        }
        blocks.emplace_back(block);
        if (!TouchPages(block, blockBytes, socketFd)) {
            break;
        }
    }
    // Freed, the blocks join the heap's free top, which the allocator keeps.
}

}  // namespace zelkar::capture
