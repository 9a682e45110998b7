// A time limit on the whole run of a command: when it passes before the limit is dropped, the
// given action runs on a thread of its own (it is expected to end the process).
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace zelkar::tools {

class TimeLimit {
public:
    TimeLimit(std::chrono::duration<double> limit, std::function<void()> onExpiry);
    // Drops the limit: the action no longer runs.
    ~TimeLimit();
    TimeLimit(const TimeLimit&) = delete;
    TimeLimit& operator=(const TimeLimit&) = delete;

private:
    std::mutex m_mutex;
    std::condition_variable m_dropped;
    bool m_isDropped = false;
    std::thread m_watch;
};

}  // namespace zelkar::tools
