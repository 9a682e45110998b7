/*
 * Learns the bytes the next worker warms from each served worker's anonymous memory, which
 * AnonymousBytesOf reads from the RssAnon line of the process's status in /proc, in kB times 1024.
 */
#include "capture/worker/WarmHeapSize.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace zelkar::capture {

void WarmHeapSize::Learn(std::size_t before, std::size_t after, std::size_t shared) {
    constexpr std::size_t kGrownBytes = std::size_t{1} << 20;
    constexpr int kQuietRequestsBeforeShrinking = 4;
    // Growth beyond 1 MB sets the size to the worker's anonymous memory less the template's:
    // before 100 MB, after 130 MB, shared 20 MB gives 110 MB; the fourth quiet request in a row
    // cuts 110 MB to 82.5 MB.
    if (after > before + kGrownBytes) {
        m_bytes = after > shared ? after - shared : 0;
        m_quietRequests = 0;
    } else if (++m_quietRequests >= kQuietRequestsBeforeShrinking) {
        m_bytes -= m_bytes / 4;
        m_quietRequests = 0;
    }
}

std::size_t AnonymousBytesOf(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("RssAnon:", 0) == 0) {
            return std::strtoull(line.c_str() + std::strlen("RssAnon:"), nullptr, 10) * 1024;
        }
    }
    return 0;
}

}  // namespace zelkar::capture
