// The files this process holds open: its standard streams, its locks, whatever it writes.
#pragma once

#include <sys/stat.h>

namespace zelkar::platform {

// Whether this process holds a descriptor open for writing, other than `exceptFd`, on the file
// `file` describes (the same device and inode). False when the process's descriptors cannot be
// listed (no /proc).
bool ProcessWritesFile(const struct stat& file, int exceptFd);

}  // namespace zelkar::platform
