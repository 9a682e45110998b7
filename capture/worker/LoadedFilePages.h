// What a freshly started worker gives back before it waits for its first request. Loading the
// 130-odd libraries that FFmpeg brings along reads their symbol tables and relocations, and
// their initialisers run once: about 20 MB of file pages that the process maps afterwards but
// will not read again. The files stay in the page cache (the helper maps the same libraries),
// so only this process's mapping of those pages goes; a page the capture needs again costs a
// minor fault.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace zelkar::capture {

struct MappedRange {
    std::size_t start = 0;
    std::size_t length = 0;
};

// The private, read-only mappings of files in a /proc/PID/maps text.
std::vector<MappedRange> PrivateReadOnlyFileMappings(const std::string& maps);

// Drops from this process's resident set the private read-only file mappings that hold no page
// it wrote. Mappings that hold one are kept whole: the loader makes the relocated data read-only
// once it is written, and dropping it would bring back the file's unrelocated bytes. Needs /proc,
// so it runs before the lock-down; without /proc it leaves everything (which costs memory, not
// correctness).
void ReleaseUnwrittenFilePages();

}  // namespace zelkar::capture
