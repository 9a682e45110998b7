/*
 * Keeps this process's windows in one map from handle to shared WindowObject, guarded by a mutex,
 * and mints handles that carry the owning process id above a 24-bit counter. Lookups reject
 * handles of other processes before taking the lock and hide entries already marked destroyed;
 * CallWindowProcedure goes through the same lookup.
 */
#include "platform/user/window_registry.h"

#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>

namespace zelkar::user {
namespace {

constexpr int kCounterBits = 24;
constexpr ULONG_PTR kCounterMask = (ULONG_PTR{1} << kCounterBits) - 1;

// The mutex guards only the map; the counter is atomic so handles can be minted without taking it.
struct Registry {
    std::mutex mutex;
    std::map<HWND, WindowPtr>
        windows;  // handles grow with creation, so map order is creation order
    std::atomic<ULONG_PTR> counter{0};
};

Registry& TheRegistry() {
    static auto* registry = new Registry;  // never destroyed: windows may outlive static objects
    return *registry;
}

}  // namespace

HWND NewWindowHandle() {
    // The count runs from 1 to kCounterMask and is never 0, so no handle is null: counter 0 gives
    // 1, counter 16777214 gives 16777215, and counter 16777215 wraps back to 1.
    const ULONG_PTR count = (TheRegistry().counter.fetch_add(1) % kCounterMask) + 1;
    const auto pid = static_cast<ULONG_PTR>(::getpid());
    return reinterpret_cast<HWND>((pid << kCounterBits) | count);
}

pid_t ProcessOfHandle(HWND hWnd) {
    // Undoes the shift of NewWindowHandle: pid 5 with count 3 is 0x05000003, and 0x05000003 >> 24
    // is 5.
    return static_cast<pid_t>(reinterpret_cast<ULONG_PTR>(hWnd) >> kCounterBits);
}

bool IsHandleOfThisProcess(HWND hWnd) {
    return hWnd != nullptr && ProcessOfHandle(hWnd) == ::getpid();
}

void AddWindow(const WindowPtr& window) {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    registry.windows[window->handle] = window;
}

void RemoveWindow(HWND hWnd) {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    registry.windows.erase(hWnd);
}

WindowPtr FindLocalWindow(HWND hWnd) {
    if (!IsHandleOfThisProcess(hWnd)) {
        return nullptr;
    }
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    const auto found = registry.windows.find(hWnd);
    // An entry marked destroyed but not yet erased counts as absent.
    if (found == registry.windows.end() || found->second->destroyed) {
        return nullptr;
    }
    return found->second;
}

std::vector<WindowPtr> AllLocalWindows() {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    std::vector<WindowPtr> result;
    for (const auto& [handle, window] : registry.windows) {
        if (!window->destroyed) {
            result.push_back(window);
        }
    }
    return result;
}

WindowPtr TopLevelAncestor(const WindowPtr& window) {
    WindowPtr current = window;
    while (current != nullptr && current->IsChild()) {
        WindowPtr parent = FindLocalWindow(current->parent);
        // A child whose parent chain breaks yields null, not the last window reached.
        if (parent == nullptr) {
            return nullptr;
        }
        current = parent;
    }
    return current;
}

LRESULT CallWindowProcedure(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // The shared pointer held here keeps the object alive even if the procedure's own
    // DestroyWindow erases it from the map.
    const WindowPtr window = FindLocalWindow(hWnd);
    if (window == nullptr || window->wndProc == nullptr) {
        return 0;
    }
    return window->wndProc(hWnd, message, wParam, lParam);
}

}  // namespace zelkar::user
