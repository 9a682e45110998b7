// What /proc/PID/status says of a process.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace zelkar::test {

// A field of /proc/PID/status in kB ("VmRSS", "VmHWM"), -1 when it cannot be read.
long StatusKb(pid_t pid, const std::string& field);

// The descriptors the process holds open (the entries of /proc/PID/fd), -1 when it cannot be read.
long OpenDescriptorCount(pid_t pid);

// Whether `address` lies in one of the process's mappings (/proc/PID/maps): a value the process
// gave away that tells where its memory is.
bool IsMappedIn(pid_t pid, std::uintptr_t address);

}  // namespace zelkar::test
