/*
 * The constructor starts a watch thread that sleeps on a condition variable until a fixed
 * deadline. The destructor sets the shared flag under the mutex, wakes the thread and joins it.
 */
#include "tools/TimeLimit.h"

namespace zelkar::tools {

TimeLimit::TimeLimit(std::chrono::duration<double> limit, std::function<void()> onExpiry) {
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(limit);
    m_watch = std::thread([this, deadline, action = std::move(onExpiry)] {
        std::unique_lock lock(m_mutex);
        // Returns false only if the deadline passes while m_isDropped is still false. The
        // predicate also guards against spurious wake-ups.
        if (!m_dropped.wait_until(lock, deadline, [this] { return m_isDropped; })) {
            action();
        }
    });
}

TimeLimit::~TimeLimit() {
    {
        const std::lock_guard lock(m_mutex);
        m_isDropped = true;
    }
    m_dropped.notify_one();
    m_watch.join();
}

}  // namespace zelkar::tools
