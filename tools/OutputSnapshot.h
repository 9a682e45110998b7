// What a file looks like on disk at one moment, to tell whether it was written in between.
#pragma once

#include <cstdint>
#include <string>

namespace zelkar::tools {

struct OutputSnapshot {
    bool exists = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedSec = 0;
    std::int64_t modifiedNsec = 0;
    std::int64_t changedSec = 0;
    std::int64_t changedNsec = 0;
    // It starts with "BM" and is as long as the file size its header gives: a whole BMP file.
    bool completeBmp = false;
};

// The regular file the path leads to, if any. The file is opened without waiting (the name may
// be a FIFO) and its identity and header are read through that one descriptor.
OutputSnapshot TakeOutputSnapshot(const std::string& path);

// True when the file exists after and differs from before in identity, size or times: it was
// created or rewritten in between. A rewrite within the file system's time resolution with the
// same size and inode cannot be told apart; the status-change time narrows that window.
bool WasWrittenBetween(const OutputSnapshot& before, const OutputSnapshot& after);

}  // namespace zelkar::tools
