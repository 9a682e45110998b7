// A thread kept for the capture, which shares the work of a job with the thread that asks for it.
// The job is cut into parts that each thread takes one at a time while any are left, so a helper
// that is slow to wake (on a busy machine) merely takes fewer parts, and the asking thread never
// waits for a part nobody has started.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

class HelperThread {
public:
    // Starts the helper, unless the machine has a single processor.
    HelperThread();
    // Stops the helper and waits for it to end.
    ~HelperThread();
    HelperThread(const HelperThread&) = delete;
    HelperThread& operator=(const HelperThread&) = delete;

    // How many threads share a job: 2 with the helper, 1 without.
    int Threads() const { return m_thread.joinable() ? 2 : 1; }

    // Runs work(part, thread) once for each part in [0, parts), on the calling thread (thread 0)
    // and on the helper (thread 1); returns when every part has run. `work` must not throw.
    void Share(int parts, const std::function<void(int part, int thread)>& work);

private:
    struct Job;
    void Serve();

    std::mutex m_mutex;
    std::condition_variable m_wake;  // a job or the end
    std::condition_variable m_left;  // the helper left a job
    Job* m_pJob = nullptr;           // the job being shared, while the asking thread works on it
    std::uint64_t m_jobNumber = 0;
    bool m_helperInJob = false;
    bool m_stop = false;
    std::thread m_thread;
};
