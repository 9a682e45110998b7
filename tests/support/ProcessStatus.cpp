/*
 * Reads facts about a running process from /proc: a kB field of its status file, the number of its
 * open descriptors, and whether an address falls inside one of its mappings. Each function opens
 * the files afresh on every call and gives -1 or false when they cannot be read.
 */
#include "tests/support/ProcessStatus.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace zelkar::test {

long StatusKb(pid_t pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        // The field must start the line and be followed by a colon. In "VmRSS:   1234 kB", strtol
        // skips the spaces and stops before " kB".
        if (line.rfind(field + ":", 0) == 0) {
            return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
        }
    }
    return -1;
}

long OpenDescriptorCount(pid_t pid) {
    std::error_code error;
    // The error_code overload reports a vanished process or an unreadable folder without throwing.
    std::filesystem::directory_iterator entries("/proc/" + std::to_string(pid) + "/fd", error);
    if (error) {
        return -1;
    }
    return static_cast<long>(std::distance(entries, std::filesystem::directory_iterator()));
}

bool IsMappedIn(pid_t pid, std::uintptr_t address) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::string line;
    while (std::getline(maps, line)) {
        // "start-end perms offset device inode path", the bounds in hexadecimal
        char* end = nullptr;
        const std::uintptr_t start = std::strtoull(line.c_str(), &end, 16);
        // end+1 skips the '-'. The range is half-open: for "7f00-7f10 …", 0x7f0f is inside and
        // 0x7f10 is not.
        const std::uintptr_t stop = std::strtoull(end + 1, nullptr, 16);
        if (address >= start && address < stop) {
            return true;
        }
    }
    return false;
}

}  // namespace zelkar::test
