/*
 * Waits on the shared mutex, with a flag shared by every LogLock in the process turning later
 * waits into tries once one runs out; a lock that was not had leaves m_hMutex null, so the
 * destructor releases nothing.
 */
#include "log/LogLock.h"

#include <atomic>
#include <cstdio>

#include "platform/kernel/kernel.h"

namespace {

// Set when a wait ran out, cleared when the lock is had again.
std::atomic<bool> g_bLockStuck{false};

}  // namespace

LogLock::LogLock(HANDLE hMutex) : m_hMutex(hMutex) {
    if (m_hMutex == nullptr) {
        return;
    }
    const bool bStuck = g_bLockStuck.load();
    const DWORD result = WaitForSingleObject(m_hMutex, bStuck ? 0 : kLogLockWaitMs);
    if (result == WAIT_OBJECT_0 || result == WAIT_ABANDONED) {  // abandoned counts as acquired
        g_bLockStuck = false;
        return;
    }
    m_hMutex = nullptr;
    m_bMissed = true;
    // Only the wait that first sets the flag prints, so a stuck lock is reported once until it is
    // had again.
    if (!bStuck && !g_bLockStuck.exchange(true)) {
        std::fprintf(stderr,
                     "zelkar: the log lock has been held elsewhere for more than %u ms; records "
                     "are written without it until it is free again\n",
                     static_cast<unsigned>(kLogLockWaitMs));
    }
}

LogLock::~LogLock() {
    if (m_hMutex != nullptr) {
        ReleaseMutex(m_hMutex);
    }
}
