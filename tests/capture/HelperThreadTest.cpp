// The capture's helper thread: every part of a job runs exactly once, on the asking thread or the
// helper, and a job is over when Share returns, however many jobs follow one another.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "capture/decode/HelperThread.h"

namespace {

TEST(HelperThreadTest, RunsEveryPartOnceAndIsDoneWhenShareReturns) {
    HelperThread helper;
    // Jobs of no part, one part, and many small parts, back to back: a helper that woke late for
    // one job must not run parts of it, or of the next, twice or after Share returned.
    for (int job = 0; job < 2000; ++job) {
        const int parts = job % 3 == 0 ? 0 : job % 3 == 1 ? 1 : 37;
        std::vector<std::atomic<int>> runs(static_cast<std::size_t>(parts));
        helper.Share(parts, [&](int part, int thread) {
            ASSERT_GE(thread, 0);
            ASSERT_LT(thread, helper.Threads());
            runs[static_cast<std::size_t>(part)].fetch_add(1);
        });
        for (int part = 0; part < parts; ++part) {
            ASSERT_EQ(runs[static_cast<std::size_t>(part)].load(), 1) << "job " << job;
        }
    }
}

}  // namespace
