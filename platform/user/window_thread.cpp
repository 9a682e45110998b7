#include "platform/user/window_thread.h"

#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <mutex>

#include "platform/kernel/last_error.h"
#include "platform/kernel/unique_fd.h"

namespace zelkar::user {
namespace {

struct ThreadState {
    std::mutex mutex;
    pid_t process = 0;  // the process the state belongs to: a child after fork() starts afresh
    DWORD thread = 0;
    std::deque<MSG> posted;  // quit messages first, then the rest in the order they came
    bool queueFullReported = false;  // since the queue was last empty
    bool quitPending = false;
    int quitCode = 0;
    platform::UniqueFd wake;
};

ThreadState& State() {
    static auto* state = new ThreadState;  // never destroyed: the queue may be used at exit
    return *state;
}

DWORD CurrentThreadId() {
    return static_cast<DWORD>(::syscall(SYS_gettid));
}

// After fork() the child has its own, empty queue and no window thread yet.
void ResetForThisProcessLocked(ThreadState& state) {
    if (state.process == ::getpid()) {
        return;
    }
    state.process = ::getpid();
    state.thread = 0;
    state.posted.clear();
    state.queueFullReported = false;
    state.quitPending = false;
    state.quitCode = 0;
    // Closing the inherited descriptor here leaves the parent's own untouched.
    state.wake.Reset(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
}

// A quit message goes behind the quit messages already waiting and ahead of everything else, so
// that a full queue never keeps the thread from ending. Whether the message was queued: beyond
// the bound, the newest is refused, and the first refusal since the queue was last empty says so
// on standard error.
bool QueueLocked(ThreadState& state, const MSG& message) {
    if (message.message == WM_QUIT) {
        const auto firstOther = std::find_if(state.posted.begin(), state.posted.end(),
                                             [](const MSG& m) { return m.message != WM_QUIT; });
        state.posted.insert(firstOther, message);
        return true;
    }
    if (state.posted.size() >= kMaxPostedMessages) {
        if (!state.queueFullReported) {
            state.queueFullReported = true;
            std::fprintf(stderr,
                         "zelkar: %zu posted messages wait; newer ones are dropped until they "
                         "have been taken\n",
                         kMaxPostedMessages);
            std::fflush(stderr);
        }
        return false;
    }
    state.posted.push_back(message);
    return true;
}

void Wake() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(WakeFd(), &one, sizeof one);
}

}  // namespace

bool EnsureWindowThread() {
    ThreadState& state = State();
    std::lock_guard lock(state.mutex);
    ResetForThisProcessLocked(state);
    if (state.thread == 0) {
        state.thread = CurrentThreadId();
    }
    if (state.thread != CurrentThreadId()) {
        SetLastError(ERROR_WINDOW_OF_OTHER_THREAD);
        return false;
    }
    return true;
}

bool IsWindowThread() {
    ThreadState& state = State();
    std::lock_guard lock(state.mutex);
    return state.process == ::getpid() && state.thread == CurrentThreadId();
}

DWORD WindowThreadId() {
    ThreadState& state = State();
    std::lock_guard lock(state.mutex);
    return state.process == ::getpid() ? state.thread : 0;
}

bool QueuePostedMessage(const MSG& message) {
    ThreadState& state = State();
    bool queued = false;
    {
        std::lock_guard lock(state.mutex);
        ResetForThisProcessLocked(state);
        queued = QueueLocked(state, message);
    }
    if (queued) {
        Wake();
    }
    return queued;
}

void QueueQuitAhead(int exitCode) {
    MSG quit{};
    quit.message = WM_QUIT;
    quit.wParam = static_cast<WPARAM>(exitCode);
    quit.time = MessageTime();
    QueuePostedMessage(quit);
}

void QueueQuit(int exitCode) {
    ThreadState& state = State();
    {
        std::lock_guard lock(state.mutex);
        ResetForThisProcessLocked(state);
        state.quitPending = true;
        state.quitCode = exitCode;
    }
    Wake();
}

std::optional<MSG> TakePostedMessage(HWND hWnd, UINT filterMin, UINT filterMax, bool remove) {
    ThreadState& state = State();
    std::lock_guard lock(state.mutex);
    ResetForThisProcessLocked(state);
    const bool anyMessage = filterMin == 0 && filterMax == 0;
    for (auto it = state.posted.begin(); it != state.posted.end(); ++it) {
        const bool windowMatches = hWnd == nullptr || it->hwnd == hWnd;
        const bool rangeMatches =
            anyMessage || (it->message >= filterMin && it->message <= filterMax);
        if (windowMatches && rangeMatches) {
            MSG taken = *it;
            if (remove) {
                state.posted.erase(it);
                state.queueFullReported = state.queueFullReported && !state.posted.empty();
            }
            return taken;
        }
    }
    const bool quitMatches = anyMessage || (WM_QUIT >= filterMin && WM_QUIT <= filterMax);
    if (state.quitPending && quitMatches) {
        MSG quit{};
        quit.message = WM_QUIT;
        quit.wParam = static_cast<WPARAM>(state.quitCode);
        quit.time = MessageTime();
        if (remove) {
            state.quitPending = false;
        }
        return quit;
    }
    return std::nullopt;
}

int WakeFd() {
    ThreadState& state = State();
    std::lock_guard lock(state.mutex);
    ResetForThisProcessLocked(state);
    return state.wake.Get();
}

void DrainWake() {
    std::uint64_t count = 0;
    [[maybe_unused]] const auto read = ::read(WakeFd(), &count, sizeof count);
}

DWORD MessageTime() {
    static const auto start = std::chrono::steady_clock::now();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    return static_cast<DWORD>(
        std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

}  // namespace zelkar::user
