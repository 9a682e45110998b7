// The locked-down worker's only way to a file's status: its own descriptors'.
//
// The C library asks for a descriptor's status (fstat) as fstatat with an empty path and
// AT_EMPTY_PATH, and the system call filter cannot read paths: let through, the same call with
// any path tells size, owner and times of every file on the machine. So the filter traps every
// fstatat, and this handler of the trap answers it here: the status of a descriptor the process
// holds when the path is empty, else a failure, without the kernel ever seeing a path.
#pragma once

namespace zelkar::capture {

// Installs the SIGSYS handler that answers the trapped fstatat calls; false when it could not
// be installed. A build for an architecture it does not know installs nothing and fails.
bool InstallDescriptorStatusTrap();

}  // namespace zelkar::capture
