// Names that lead into /proc. Its files are the state of processes, and many of its names mean
// the process that opens them: /proc/self/... and the links of a process (/proc/PID/fd/N, cwd,
// root, exe), through which /dev/stdin, /dev/stdout, /dev/stderr and /dev/fd/N lead. Such a
// name given by one process and opened by another names the other's own files.
#pragma once

#include <string>

namespace zelkar::platform {

// Whether `path`, resolved as an open resolves it (every symbolic link followed, a relative name
// from the working folder), passes through a process's link in /proc or ends in the proc file
// system. A name that leads to nothing yet is judged by its folder. Kernels before Linux 5.6,
// which cannot resolve a name without following a process's links, tell only names that end in
// the proc file system.
bool PathLeadsIntoProc(const std::string& path);

}  // namespace zelkar::platform
