// What /proc/PID/status says of a process.
#pragma once

#include <sys/types.h>

#include <string>

namespace zelkar::test {

// A field of /proc/PID/status in kB ("VmRSS", "VmHWM"), -1 when it cannot be read.
long StatusKb(pid_t pid, const std::string& field);

}  // namespace zelkar::test
