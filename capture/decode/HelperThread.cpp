#include "capture/decode/HelperThread.h"

#include <atomic>

struct HelperThread::Job {
    const std::function<void(int, int)>& work;
    int parts;
    std::atomic<int> next{0};

    void TakeParts(int thread) {
        for (int part = next.fetch_add(1); part < parts; part = next.fetch_add(1)) {
            work(part, thread);
        }
    }
};

HelperThread::HelperThread() {
    if (std::thread::hardware_concurrency() > 1) {
        m_thread = std::thread(&HelperThread::Serve, this);
    }
}

HelperThread::~HelperThread() {
    if (!m_thread.joinable()) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void HelperThread::Share(int parts, const std::function<void(int, int)>& work) {
    Job job{work, parts};
    if (!m_thread.joinable()) {
        job.TakeParts(0);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pJob = &job;
        ++m_jobNumber;
    }
    m_wake.notify_one();
    job.TakeParts(0);
    // No part is left to take. A helper that has not come yet finds no job; one that is working
    // on a part is waited for, since the job lives on this thread's stack.
    std::unique_lock<std::mutex> lock(m_mutex);
    m_pJob = nullptr;
    m_left.wait(lock, [this] { return !m_helperInJob; });
}

void HelperThread::Serve() {
    std::uint64_t seen = 0;
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [&] { return m_stop || (m_pJob != nullptr && m_jobNumber != seen); });
        if (m_stop) {
            return;
        }
        seen = m_jobNumber;
        Job* pJob = m_pJob;
        m_helperInJob = true;
        lock.unlock();
        pJob->TakeParts(1);
        lock.lock();
        m_helperInJob = false;
        m_left.notify_one();
    }
}
