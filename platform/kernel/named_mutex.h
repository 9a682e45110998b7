// The kernel's mutex, named within the user's session (the session folder).
//
// A named mutex exists while some live process holds a handle to it and disappears with the
// last handle, also when that process dies. Waiting blocks; a holder that dies (or closes its
// last handle) while owning it leaves it free, and the next wait returns WAIT_ABANDONED, which
// counts as acquired. Ownership is per thread and recursive, as on Windows.
//
// On disk, each name has three files in the session folder, "mutex.<name>.hold", ".own" and
// ".guard" (characters other than letters, digits, '.', '_' and '-' written as %XX):
//  - every process holding a handle keeps a shared flock on ".hold"; the mutex "exists" while
//    an exclusive flock on it cannot be had;
//  - the owner keeps an exclusive flock on ".own" and a one-byte marker in it, cleared on
//    release; a marker found on acquiring tells that the last owner went without releasing;
//  - ".guard" serializes opening and creating, so that two copies creating at once agree on
//    who came first.
// The files stay when the mutex goes away; a file nobody locks means no mutex. A process that
// forks without exec shares its parent's locks until it execs (the descriptors are close-on-exec).
#pragma once

#include "platform/base/windef.h"
#include "platform/kernel/handles.h"

constexpr DWORD SYNCHRONIZE = 0x00100000;
constexpr DWORD MUTEX_MODIFY_STATE = 0x0001;
constexpr DWORD MUTEX_ALL_ACCESS = 0x001F0001;

struct SECURITY_ATTRIBUTES;
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

// Opens an existing mutex; null with ERROR_FILE_NOT_FOUND when no process holds one of that
// name. The access and inheritance arguments are accepted; handles are never inherited.
HANDLE OpenMutexA(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCSTR lpName);

// Creates the mutex, or opens it when it exists (last error ERROR_ALREADY_EXISTS, and
// bInitialOwner ignored, as on Windows). A null name gives a mutex of this process alone.
// Names longer than 200 characters once written as a file name are refused
// (ERROR_FILENAME_EXCED_RANGE).
HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES lpMutexAttributes, BOOL bInitialOwner, LPCSTR lpName);

// Gives up one level of the calling thread's ownership; FALSE with ERROR_NOT_OWNER when the
// thread does not own the mutex.
BOOL ReleaseMutex(HANDLE hMutex);
