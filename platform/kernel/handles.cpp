/*
 * A single process-wide table maps handle values to shared kernel objects, and inserts, lookups
 * and closes all go through it under one mutex. Lookup hands back a shared_ptr, so an object
 * closed during a wait stays alive until that wait returns. The process and thread pseudo-handles
 * never enter the table: CloseHandle accepts them without effect, and WaitForSingleObject treats
 * the thread one as a sleep.
 */
#include "platform/kernel/handles.h"

#include <chrono>
#include <map>
#include <mutex>
#include <thread>

#include "platform/kernel/last_error.h"

namespace zelkar::platform {
namespace {

class HandleTable {
public:
    HANDLE Insert(std::shared_ptr<KernelObject> object) {
        std::lock_guard lock(m_mutex);
        // Values grow by 4 from 0x1000, so the first handle is 0x1004 and a closed handle's value
        // is not handed out again.
        m_next += 4;
        m_objects.emplace(m_next, std::move(object));
        return reinterpret_cast<HANDLE>(m_next);
    }

    std::shared_ptr<KernelObject> Lookup(HANDLE handle) {
        std::lock_guard lock(m_mutex);
        const auto found = m_objects.find(reinterpret_cast<std::uintptr_t>(handle));
        return found == m_objects.end() ? nullptr : found->second;
    }

    bool Remove(HANDLE handle) {
        // Declared before the lock_guard, so it is destroyed after the lock is released and the
        // object's destructor runs without the table's mutex held.
        std::shared_ptr<KernelObject> removed;  // destroyed after the table's lock is released
        std::lock_guard lock(m_mutex);
        const auto found = m_objects.find(reinterpret_cast<std::uintptr_t>(handle));
        if (found == m_objects.end()) {
            return false;
        }
        removed = std::move(found->second);
        m_objects.erase(found);
        return true;
    }

private:
    std::mutex m_mutex;
    std::uintptr_t m_next = 0x1000;
    std::map<std::uintptr_t, std::shared_ptr<KernelObject>> m_objects;
};

HandleTable& Table() {
    // Never destroyed: handles stay valid for code that runs during exit.
    static auto* table = new HandleTable();
    return *table;
}

}  // namespace

HANDLE InsertHandle(std::shared_ptr<KernelObject> object) {
    return Table().Insert(std::move(object));
}

std::shared_ptr<KernelObject> LookupHandle(HANDLE handle) {
    auto object = Table().Lookup(handle);
    if (object == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
    }
    return object;
}

}  // namespace zelkar::platform

namespace {
// The values -1 and -2 as pointers, well above anything Insert hands out.
const HANDLE kCurrentProcess = reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1));
const HANDLE kCurrentThread = reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-2));
}  // namespace

BOOL CloseHandle(HANDLE hObject) {
    // Pseudo-handles have nothing to free, so closing them succeeds.
    if (hObject == kCurrentProcess || hObject == kCurrentThread) {
        return TRUE;
    }
    if (!zelkar::platform::Table().Remove(hObject)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

HANDLE GetCurrentProcess() {
    return kCurrentProcess;
}

HANDLE GetCurrentThread() {
    return kCurrentThread;
}

DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
    if (hHandle == kCurrentThread) {
        if (dwMilliseconds == INFINITE) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return WAIT_FAILED;
        }
        // A thread waiting on itself cannot be signalled, so a finite wait just sleeps out its
        // time.
        Sleep(dwMilliseconds);
        return WAIT_TIMEOUT;
    }
    const auto object = zelkar::platform::LookupHandle(hHandle);
    if (object == nullptr) {
        return WAIT_FAILED;
    }
    // The local shared_ptr keeps the object alive for the wait even if another thread closes the
    // handle meanwhile.
    return object->Wait(dwMilliseconds);
}

void Sleep(DWORD dwMilliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(dwMilliseconds));
}
