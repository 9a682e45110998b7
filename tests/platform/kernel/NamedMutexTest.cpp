/*
 * Tests named mutexes across processes and threads, using ZELKAR_KERNEL_PROBE child processes
 * driven by lines on stdin and stdout. Each probe first prints whether it got a handle and its
 * last error, then answers "wait", "release" and "die". Names are unique per process and per call,
 * so tests never share a mutex. The checks cover: a name lives while any process holds a handle;
 * ownership excludes other processes and threads but repeats within one thread; a dead owner
 * leaves the mutex abandoned; and bad names and handles fail in stated ways.
 */
#include "platform/kernel/named_mutex.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel/handles.h"
#include "platform/kernel/last_error.h"
#include "tests/support/ChildProcess.h"

namespace {

using zelkar::test::ChildProcess;

// A probe process holding a handle to the mutex `name`.
std::unique_ptr<ChildProcess> StartProbe(const std::string& mode, const std::string& name) {
    // The probe gets the mode and the name as its arguments. Returning a pointer lets a test keep
    // several probes and end them in any order.
    return std::make_unique<ChildProcess>(ZELKAR_KERNEL_PROBE,
                                          std::vector<std::string>{mode, name});
}

std::string UniqueName(const char* base) {
    // The counter is not atomic, and every call shown comes from the test thread. The pid keeps
    // names from different test processes apart.
    static int counter = 0;
    return std::string(base) + " " + std::to_string(::getpid()) + "/" + std::to_string(++counter);
}

TEST(NamedMutexTest, ExistsWhileSomeProcessHoldsAHandle) {
    const std::string name = UniqueName("Parvela Img Log");
    SetLastError(0);
    // Before any probe exists the name is unknown, so OpenMutexA returns null with
    // ERROR_FILE_NOT_FOUND.
    EXPECT_EQ(OpenMutexA(MUTEX_ALL_ACCESS, FALSE, name.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

    auto creator = StartProbe("create", name);
    // For the creator, "1 0" means it made the mutex. For the opener started after it, "1 0" means
    // it found that mutex.
    EXPECT_EQ(creator->ReadLine(), "1 0");
    auto opener = StartProbe("open", name);
    EXPECT_EQ(opener->ReadLine(), "1 0");
    const HANDLE mine = CreateMutexA(nullptr, FALSE, name.c_str());
    ASSERT_NE(mine, nullptr);
    // A third handle in this process gets the existing mutex, shown by a non-null handle together
    // with ERROR_ALREADY_EXISTS.
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);

    // Closing the creator's input ends its command loop, so it exits with 0 and its handle goes
    // away.
    creator->CloseInput();
    EXPECT_EQ(creator->Wait(), 0);
    opener->Kill(SIGKILL);  // a holder that dies lets go of its handle too
    opener->Wait();
    EXPECT_TRUE(CloseHandle(mine));  // the last handle: the mutex is gone
    EXPECT_EQ(OpenMutexA(MUTEX_ALL_ACCESS, FALSE, name.c_str()), nullptr);
    auto late = StartProbe("open", name);
    // The late probe reports no handle, so the name is gone for other processes too, not only for
    // this one.
    EXPECT_EQ(late->ReadLine(), "0 2");
}

TEST(NamedMutexTest, OwnershipExcludesOtherProcesses) {
    const std::string name = UniqueName("exclusion");
    const HANDLE mine = CreateMutexA(nullptr, FALSE, name.c_str());
    ASSERT_NE(mine, nullptr);
    auto other = StartProbe("open", name);
    ASSERT_EQ(other->ReadLine(), "1 0");
    other->WriteLine("wait");
    ASSERT_EQ(other->ReadLine(), "0");  // WAIT_OBJECT_0

    // Another process owns the mutex, so this process times out both at once and after 30 ms. It
    // also can't release a mutex it doesn't own, which gives ERROR_NOT_OWNER.
    EXPECT_EQ(WaitForSingleObject(mine, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(mine, 30), WAIT_TIMEOUT);
    EXPECT_FALSE(ReleaseMutex(mine));
    EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);

    other->WriteLine("release");
    ASSERT_EQ(other->ReadLine(), "1");
    // Once the probe releases, this process's infinite wait returns with ownership.
    EXPECT_EQ(WaitForSingleObject(mine, INFINITE), WAIT_OBJECT_0);
    other->WriteLine("wait");  // blocks until this process releases
    // The release must come before the probe's line is read. Otherwise ReadLine would wait on a
    // probe that is itself waiting for this release.
    EXPECT_TRUE(ReleaseMutex(mine));
    EXPECT_EQ(other->ReadLine(), "0");
    CloseHandle(mine);
}

TEST(NamedMutexTest, OwnerThatDiesLeavesItAbandonedAndFree) {
    const std::string name = UniqueName("abandoned");
    const HANDLE mine = CreateMutexA(nullptr, FALSE, name.c_str());
    auto other = StartProbe("open", name);
    ASSERT_EQ(other->ReadLine(), "1 0");
    other->WriteLine("wait");
    ASSERT_EQ(other->ReadLine(), "0");
    other->WriteLine("die");
    EXPECT_EQ(other->Wait(), 9);
    // The probe ended through _exit(9) while owning the mutex. The next waiter gets WAIT_ABANDONED
    // and with it ownership, so it must still release.
    EXPECT_EQ(WaitForSingleObject(mine, INFINITE), WAIT_ABANDONED);
    EXPECT_TRUE(ReleaseMutex(mine));
    EXPECT_EQ(WaitForSingleObject(mine, INFINITE), WAIT_OBJECT_0);  // released properly now
    EXPECT_TRUE(ReleaseMutex(mine));
    CloseHandle(mine);
}

TEST(NamedMutexTest, OwnershipIsRecursivePerThread) {
    const std::string name = UniqueName("recursive");
    const HANDLE first = CreateMutexA(nullptr, FALSE, name.c_str());
    const HANDLE second = OpenMutexA(MUTEX_ALL_ACCESS, FALSE, name.c_str());
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(WaitForSingleObject(first, INFINITE), WAIT_OBJECT_0);
    // The second wait, through another handle in the same thread, succeeds because the thread
    // already owns the mutex; it now holds two counts.
    EXPECT_EQ(WaitForSingleObject(second, INFINITE), WAIT_OBJECT_0);
    DWORD otherThread = 0;
    // A different thread can't take the mutex while this one owns it, even through the same
    // handle.
    std::thread([&] { otherThread = WaitForSingleObject(second, 0); }).join();
    EXPECT_EQ(otherThread, WAIT_TIMEOUT);
    EXPECT_TRUE(ReleaseMutex(second));
    EXPECT_TRUE(ReleaseMutex(first));
    // Two waits needed two releases, through either handle. This third release fails because the
    // thread no longer owns the mutex.
    EXPECT_FALSE(ReleaseMutex(first));
    // The mutex is free now, so another thread can take it. Releasing before that thread ends
    // leaves the mutex owned by no one.
    std::thread([&] {
        otherThread = WaitForSingleObject(second, 0);
        ReleaseMutex(second);
    }).join();
    EXPECT_EQ(otherThread, WAIT_OBJECT_0);
    CloseHandle(first);
    CloseHandle(second);
}

TEST(NamedMutexTest, CopiesCreatingAtOnceAgreeOnOneCreator) {
    const std::string name = UniqueName("race");
    std::vector<std::unique_ptr<ChildProcess>> copies;
    // Six probes race to create the same name at once.
    for (int i = 0; i < 6; ++i) {
        copies.push_back(StartProbe("create", name));
    }
    int created = 0;
    int joined = 0;
    for (auto& copy : copies) {
        const std::string line = copy->ReadLine();
        // Exactly one line must be "1 0" (the creator) and the other five must be "1 183". A line
        // of any other form counts toward neither total, so the two counts catch it.
        created += line == "1 0";
        joined += line == "1 183";
    }
    EXPECT_EQ(created, 1);
    EXPECT_EQ(joined, 5);
}

TEST(NamedMutexTest, BadNamesAndHandles) {
    // An empty name is refused with ERROR_INVALID_PARAMETER, and a 300-character name with
    // ERROR_FILENAME_EXCED_RANGE.
    EXPECT_EQ(OpenMutexA(MUTEX_ALL_ACCESS, FALSE, ""), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(CreateMutexA(nullptr, FALSE, std::string(300, 'n').c_str()), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILENAME_EXCED_RANGE);
    EXPECT_FALSE(ReleaseMutex(reinterpret_cast<HANDLE>(0x12345)));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    // Created already owned (TRUE), so it can be released at once. After CloseHandle the value is
    // dead, and both a second close and a wait on it fail.
    const HANDLE unnamed = CreateMutexA(nullptr, TRUE, nullptr);
    ASSERT_NE(unnamed, nullptr);
    EXPECT_TRUE(ReleaseMutex(unnamed));
    EXPECT_TRUE(CloseHandle(unnamed));
    EXPECT_FALSE(CloseHandle(unnamed));
    EXPECT_EQ(WaitForSingleObject(unnamed, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

}  // namespace
