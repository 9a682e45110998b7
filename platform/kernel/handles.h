// Kernel object handles: a process-wide table from HANDLE values to the objects they own.
// Handle values are never reused, so a stale handle is refused rather than mistaken for
// another object.
#pragma once

#include <memory>

#include "platform/base/windef.h"

constexpr DWORD WAIT_OBJECT_0 = 0x00000000;
constexpr DWORD WAIT_ABANDONED = 0x00000080;
constexpr DWORD WAIT_TIMEOUT = 0x00000102;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;
constexpr DWORD INFINITE = 0xFFFFFFFF;

namespace zelkar::platform {

// What a handle can stand for. Wait gives one of the WAIT_ results.
class KernelObject {
public:
    virtual ~KernelObject() = default;
    virtual DWORD Wait(DWORD milliseconds) = 0;
};

// Takes ownership of `object` and returns its new handle.
HANDLE InsertHandle(std::shared_ptr<KernelObject> object);

// The object behind `handle`, or null (last error ERROR_INVALID_HANDLE).
std::shared_ptr<KernelObject> LookupHandle(HANDLE handle);

}  // namespace zelkar::platform

// Frees the handle; the object goes when no call is using it any more.
BOOL CloseHandle(HANDLE hObject);

// Pseudo-handles: constants that stand for the calling process and thread.
HANDLE GetCurrentProcess();
HANDLE GetCurrentThread();

// Waits for the object. A wait on the current thread's pseudo-handle sleeps `dwMilliseconds`
// and returns WAIT_TIMEOUT (the thread cannot end while it waits for itself); with INFINITE it
// would never return, so it fails with ERROR_INVALID_PARAMETER instead.
DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);

void Sleep(DWORD dwMilliseconds);
