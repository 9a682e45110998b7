/*
 * Checks the current-thread pseudo-handle in waits and closes, and pins the numeric values of the
 * wait results. Waiting forever on one's own thread fails with ERROR_INVALID_PARAMETER rather than
 * hanging, while finite waits time out.
 */
#include "platform/kernel/handles.h"

#include <gtest/gtest.h>

#include "platform/kernel/last_error.h"

namespace {

TEST(WaitTest, CurrentThreadPseudoHandle) {
    EXPECT_EQ(GetCurrentThread(), GetCurrentThread());
    EXPECT_EQ(WaitForSingleObject(GetCurrentThread(), 15), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(GetCurrentThread(), 0), WAIT_TIMEOUT);
    SetLastError(0);
    // A thread waiting on itself could never wake, so an INFINITE wait fails at once instead of
    // blocking.
    EXPECT_EQ(WaitForSingleObject(GetCurrentThread(), INFINITE), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_TRUE(CloseHandle(GetCurrentThread()));  // closing a pseudo-handle does nothing
    EXPECT_EQ(WaitForSingleObject(nullptr, 0), WAIT_FAILED);
}

TEST(WaitTest, ValuesOfTheWaitResults) {
    EXPECT_EQ(WAIT_OBJECT_0, 0u);
    EXPECT_EQ(WAIT_ABANDONED, 0x80u);
    EXPECT_EQ(WAIT_TIMEOUT, 258u);
    EXPECT_EQ(INFINITE, 0xFFFFFFFFu);
}

}  // namespace
