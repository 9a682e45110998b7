/*
 * Reads a process's start time from /proc/<pid>/stat and uses it to tell whether a process id
 * still names the same running process. A missing, zombie or dead process counts as gone.
 */
#include "platform/user/process_liveness.h"

#include <fstream>
#include <sstream>
#include <string>

namespace zelkar::user {

std::optional<std::uint64_t> ProcessStartTime(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (pid <= 0 || !std::getline(file, line)) {
        return std::nullopt;
    }
    // The command name, in parentheses, may hold spaces: the fields start after the last ')'.
    const auto close = line.rfind(')');
    if (close == std::string::npos) {
        return std::nullopt;
    }
    std::istringstream fields(line.substr(close + 1));
    std::string state;
    fields >> state;
    // These states mark a process that has ended, so it is treated as absent.
    if (state == "Z" || state == "X" || state == "x") {
        return std::nullopt;
    }
    std::string skipped;
    // The state was field 3. Reading fields 4 through 21 leaves the stream at field 22, the start
    // time.
    for (int field = 4; field < 22; ++field) {
        fields >> skipped;
    }
    std::uint64_t start = 0;
    if (!(fields >> start)) {
        return std::nullopt;
    }
    return start;
}

bool ProcessIsAlive(pid_t pid, std::uint64_t startTime) {
    const auto actual = ProcessStartTime(pid);
    // A start time of 0 skips the reuse check, so only existence is tested.
    return actual.has_value() && (startTime == 0 || *actual == startTime);
}

}  // namespace zelkar::user
