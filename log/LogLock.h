// The log lock shared by all running copies, waited for a bounded time only.
//
// A copy that holds the lock and does not let go (stopped with SIGSTOP while writing, or any
// process of the user holding the lock's file) must not freeze the others: a copy waits at most
// kLogLockWaitMs for it, and then goes on without it (see WriteLog for what a record does then).
// Once a wait has run out, the copy's later waits only try the lock, without waiting, until
// it is had again: no copy waits more than the bound for as long as the lock stays held.
#pragma once

#include "platform/base/windef.h"

// Long enough for any real holder (a record, or the copy of a full log into its backup),
// short enough that a stuck holder costs one request a few seconds once.
constexpr DWORD kLogLockWaitMs = 3000;

// Holds the lock `hMutex` (null: there is none) for the owner's lifetime, when it could be had.
class LogLock {
public:
    explicit LogLock(HANDLE hMutex);
    ~LogLock();
    LogLock(const LogLock&) = delete;
    LogLock& operator=(const LogLock&) = delete;

    // True when another holder kept the lock past the bound: the owner goes on without it.
    bool Missed() const { return m_bMissed; }

private:
    HANDLE m_hMutex;
    bool m_bMissed = false;
};
