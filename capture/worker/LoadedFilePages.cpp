/*
 * Parses /proc/self/maps for private read-only file mappings, then reads each one's entries in
 * /proc/self/pagemap, and drops with MADV_DONTNEED only the mappings that hold no privately
 * written or swapped page. A mapping whose entries cannot be read whole counts as written and is
 * kept; failing to open either file leaves every mapping in place.
 */
#include "capture/worker/LoadedFilePages.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/kernel/unique_fd.h"

namespace zelkar::capture {
namespace {

// Bits of a /proc/PID/pagemap entry: the page is present, swapped, or a page of a file (or
// shared); a present page without the last is a private copy the process wrote.
constexpr std::uint64_t kPagePresent = std::uint64_t{1} << 63;
constexpr std::uint64_t kPageSwapped = std::uint64_t{1} << 62;
constexpr std::uint64_t kPageOfFile = std::uint64_t{1} << 61;

constexpr std::size_t kEntriesPerRead = 512;

// Whether a page of `range` is the process's own copy (written, or swapped out).
bool HoldsWrittenPage(int pagemapFd, const MappedRange& range, std::size_t pageSize) {
    std::uint64_t entries[kEntriesPerRead];
    const std::size_t pages = range.length / pageSize;
    for (std::size_t done = 0; done < pages;) {
        const std::size_t count = std::min(kEntriesPerRead, pages - done);
        // Pagemap holds one 8-byte entry per virtual page: with 4096-byte pages, the page at
        // 0x7f0000003000 is entry 0x7f0000003, at eight times that offset.
        const auto offset =
            static_cast<off_t>((range.start / pageSize + done) * sizeof(entries[0]));
        const ssize_t got = ::pread(pagemapFd, entries, count * sizeof(entries[0]), offset);
        if (got != static_cast<ssize_t>(count * sizeof(entries[0]))) {
            return true;  // unknown: kept
        }
        for (std::size_t i = 0; i < count; ++i) {
            // The swapped bit is tested apart from the present bit, since a swapped page's entry
            // has the present bit clear.
            if ((entries[i] & kPageSwapped) != 0 ||
                ((entries[i] & kPagePresent) != 0 && (entries[i] & kPageOfFile) == 0)) {
                return true;
            }
        }
        done += count;
    }
    return false;
}

}  // namespace

std::vector<MappedRange> PrivateReadOnlyFileMappings(const std::string& maps) {
    std::vector<MappedRange> ranges;
    std::istringstream lines(maps);
    std::string line;
    while (std::getline(lines, line)) {
        // "start-end perms offset major:minor inode path"
        std::uintmax_t start = 0;
        std::uintmax_t end = 0;
        char perms[5] = {};
        std::uintmax_t inode = 0;
        // The offset and device fields are skipped, and %ju reads the inode; a line with fewer
        // fields gives fewer than four matches and is passed over.
        if (std::sscanf(line.c_str(), "%jx-%jx %4s %*x %*x:%*x %ju", &start, &end, perms, &inode) !=
            4) {
            continue;
        }
        // perms reads like r-xp: index 1 is the write bit, index 3 is p for private; inode 0 marks
        // an anonymous mapping, and an empty range is skipped.
        if (perms[1] != 'w' && perms[3] == 'p' && inode != 0 && end > start) {
            ranges.push_back(MappedRange{static_cast<std::size_t>(start),
                                         static_cast<std::size_t>(end - start)});
        }
    }
    return ranges;
}

void ReleaseUnwrittenFilePages() {
    std::ifstream file("/proc/self/maps");
    const zelkar::platform::UniqueFd pagemap(::open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC));
    if (!file || !pagemap.IsValid()) {
        return;
    }
    const std::string maps(std::istreambuf_iterator<char>(file), {});
    const auto pageSize = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    for (const MappedRange& range : PrivateReadOnlyFileMappings(maps)) {
        if (!HoldsWrittenPage(pagemap.Get(), range, pageSize)) {
            ::madvise(reinterpret_cast<void*>(range.start), range.length, MADV_DONTNEED);
        }
    }
}

}  // namespace zelkar::capture
