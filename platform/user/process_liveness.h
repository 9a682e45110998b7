// Whether a process id still names the process that wrote a session entry.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>

namespace zelkar::user {

// The process's start time in clock ticks since boot (field 22 of /proc/<pid>/stat), or nullopt
// when there is no such process or it is a zombie (it has ended).
std::optional<std::uint64_t> ProcessStartTime(pid_t pid);

// True when `pid` runs and, when `startTime` is not 0, started at that time (the id was not
// reused by a later process).
bool ProcessIsAlive(pid_t pid, std::uint64_t startTime);

}  // namespace zelkar::user
