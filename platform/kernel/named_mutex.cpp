/*
 * Implements the Windows mutex calls with flock locks on files named after the mutex in the
 * session folder. CreateMutexA and OpenMutexA go through JoinNamed to the process-wide Registry.
 * The Registry hands back the MutexObject already alive for that name, or joins the mutex across
 * processes while holding the ".guard" lock. Each handle is a MutexHandle sharing one MutexObject.
 * Its Acquire first settles ownership among this process's threads with a condition variable, then
 * takes the ".own" file lock; Release undoes both once the recursion count reaches zero. A mutex
 * with no name has no files and locks only within the process.
 */
#include "platform/kernel/named_mutex.h"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

#include "platform/kernel/last_error.h"
#include "platform/kernel/session_folder.h"
#include "platform/kernel/unique_fd.h"

namespace zelkar::platform {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t kMaxEncodedName = 200;

// Keeps letters, digits, '.', '_' and '-' and writes every other byte as three characters, so "a
// b" becomes "a%20b" and a '/' can never lead out of the session folder.
std::string EncodeName(const std::string& name) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) || c == '.' || c == '_' || c == '-') {
            encoded += c;
        } else {
            encoded += '%';
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 0xF];
        }
    }
    return encoded;
}

// Retries when a signal interrupts flock; any other failure returns false with errno left set for
// the caller.
bool Flock(int fd, int operation) {
    while (::flock(fd, operation) != 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    return true;
}

UniqueFd OpenLockFile(const std::string& path) {
    // Creates the file when missing, readable only by its owner; the close-on-exec flag keeps its
    // locks out of programs this process execs.
    return UniqueFd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
}

// True when some process keeps a shared lock on the file: an exclusive one cannot be had.
bool SomeoneHolds(const std::string& holdPath) {
    // No O_CREAT here: a missing ".hold" file means nobody holds the mutex. flock locks belong to
    // the open file description, so this fresh open conflicts with shared locks taken through any
    // other descriptor, this process's own included.
    UniqueFd probe(::open(holdPath.c_str(), O_RDWR | O_CLOEXEC));
    if (!probe.IsValid()) {
        return false;
    }
    if (::flock(probe.Get(), LOCK_EX | LOCK_NB) == 0) {
        return false;  // closing the probe drops the lock again
    }
    // Any failure other than "would block" counts as nobody holding it.
    return errno == EWOULDBLOCK;
}

// The mutex as this process sees it: one per name, shared by all of the process's handles.
class MutexObject {
public:
    MutexObject() = default;
    MutexObject(UniqueFd hold, UniqueFd own) : m_hold(std::move(hold)), m_own(std::move(own)) {}

    // Returns WAIT_OBJECT_0, WAIT_ABANDONED, WAIT_TIMEOUT or WAIT_FAILED. A thread that already
    // owns the mutex only raises the count and never touches the file.
    DWORD Acquire(DWORD milliseconds) {
        const auto me = std::this_thread::get_id();
        // INFINITE waits have no deadline: the latest time point stands for it.
        const Clock::time_point deadline =
            milliseconds == INFINITE ? Clock::time_point::max()
                                     : Clock::now() + std::chrono::milliseconds(milliseconds);
        std::unique_lock lock(m_state);
        if (m_owner == me) {
            ++m_count;
            return WAIT_OBJECT_0;
        }
        // Other threads of this process first; the file lock then settles it between processes.
        const auto free = [&] { return m_owner == std::thread::id(); };
        // The one deadline covers both stages: with 100 ms, time spent waiting on other threads is
        // taken from the file lock's polling.
        if (deadline == Clock::time_point::max()) {
            m_released.wait(lock, free);
        } else if (!m_released.wait_until(lock, deadline, free)) {
            return WAIT_TIMEOUT;
        }
        // Claimed before m_state is dropped, so other threads keep waiting on the condition while
        // this one blocks on the file lock without holding m_state.
        m_owner = me;
        lock.unlock();
        const std::optional<DWORD> result = LockAcrossProcesses(deadline);
        lock.lock();
        // On timeout or failure the in-process claim is given back and one waiter woken, which
        // would otherwise sleep until its own deadline.
        if (!result || *result == WAIT_TIMEOUT) {
            m_owner = std::thread::id();
            m_released.notify_one();
            return result ? WAIT_TIMEOUT : WAIT_FAILED;
        }
        m_count = 1;
        return *result;
    }

    // Each successful Acquire needs one Release on the same thread. A thread that acquired twice
    // frees the mutex only on its second Release: the count goes from 2 to 1, then to 0.
    bool Release() {
        std::lock_guard lock(m_state);
        if (m_owner != std::this_thread::get_id()) {
            return false;
        }
        if (--m_count == 0) {
            if (m_own.IsValid()) {
                // Clear the marker before unlocking: a marker left behind means abandoned.
                (void)::ftruncate(m_own.Get(), 0);
                Flock(m_own.Get(), LOCK_UN);
            }
            m_owner = std::thread::id();
            m_released.notify_one();
        }
        return true;
    }

private:
    // Takes the exclusive lock on ".own" before the deadline; WAIT_OBJECT_0, WAIT_ABANDONED,
    // WAIT_TIMEOUT, or nothing on failure.
    std::optional<DWORD> LockAcrossProcesses(Clock::time_point deadline) {
        // A mutex with no name has no file, so in-process ownership is the whole lock.
        if (!m_own.IsValid()) {
            return WAIT_OBJECT_0;
        }
        if (deadline == Clock::time_point::max()) {
            if (!Flock(m_own.Get(), LOCK_EX)) {
                SetLastErrorFromErrno();
                return std::nullopt;
            }
        } else {
            // flock has no timeout, so timed waits poll a non-blocking lock every millisecond and
            // may run past the deadline by about one sleep.
            while (::flock(m_own.Get(), LOCK_EX | LOCK_NB) != 0) {
                if (errno != EWOULDBLOCK && errno != EINTR) {
                    SetLastErrorFromErrno();
                    return std::nullopt;
                }
                if (Clock::now() >= deadline) {
                    return WAIT_TIMEOUT;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        // A byte at offset 0 survives only when the last owner wrote its "1" and never truncated,
        // i.e. it died or closed while owning. The kernel drops its flock, but the byte stays.
        char marker = 0;
        const bool abandoned = ::pread(m_own.Get(), &marker, 1, 0) == 1;
        (void)::pwrite(m_own.Get(), "1", 1, 0);
        return abandoned ? WAIT_ABANDONED : WAIT_OBJECT_0;
    }

    UniqueFd m_hold;  // the shared lock that says "this process holds a handle"
    // Held exclusively while owned; carries the one-byte marker.
    UniqueFd m_own;
    std::mutex m_state;
    std::condition_variable m_released;
    // A default id means free.
    std::thread::id m_owner;
    // Recursion depth, meaningful only while m_owner is set.
    int m_count = 0;
};

class MutexHandle : public KernelObject {
public:
    explicit MutexHandle(std::shared_ptr<MutexObject> mutex) : m_mutex(std::move(mutex)) {}
    DWORD Wait(DWORD milliseconds) override { return m_mutex->Acquire(milliseconds); }
    MutexObject& Mutex() { return *m_mutex; }

private:
    // Shared by all handles to the name; when the last goes, the descriptors close and the shared
    // ".hold" lock goes with them.
    std::shared_ptr<MutexObject> m_mutex;
};

enum class Disposition { openExisting, openOrCreate };

struct Joined {
    std::shared_ptr<MutexObject> mutex;
    // True when another handle, in this process or another, already had the mutex.
    bool existed = false;
};

// The process's objects by name, so that all handles to one name share one lock state.
class Registry {
public:
    // The lock is held across JoinAcrossProcesses, so threads joining any name go one at a time. A
    // failed join leaves an empty entry that the next call treats as absent.
    std::optional<Joined> Join(const std::string& name, Disposition disposition) {
        std::lock_guard lock(m_mutex);
        // A mutex already alive here reports existed, so CreateMutexA gives ERROR_ALREADY_EXISTS
        // and skips initial ownership.
        if (auto alive = m_byName[name].lock()) {
            return Joined{alive, true};
        }
        auto joined = JoinAcrossProcesses(name, disposition);
        if (joined) {
            m_byName[name] = joined->mutex;
        }
        return joined;
    }

private:
    static std::optional<Joined> JoinAcrossProcesses(const std::string& name,
                                                     Disposition disposition) {
        const auto folder = SessionFolder();
        if (!folder) {
            SetLastError(ERROR_PATH_NOT_FOUND);
            return std::nullopt;
        }
        const std::string base = *folder + "/mutex." + EncodeName(name);
        // The guard stays locked until this function returns and closes it. Checking for holders
        // and taking this process's shared lock is therefore one step to other processes joining
        // the same name.
        UniqueFd guard = OpenLockFile(base + ".guard");
        if (!guard.IsValid() || !Flock(guard.Get(), LOCK_EX)) {
            SetLastErrorFromErrno();
            return std::nullopt;
        }
        // Asked before this process takes its own shared lock, which would otherwise count as a
        // holder.
        const bool existed = SomeoneHolds(base + ".hold");
        if (!existed && disposition == Disposition::openExisting) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return std::nullopt;
        }
        UniqueFd hold = OpenLockFile(base + ".hold");
        UniqueFd own = OpenLockFile(base + ".own");
        if (!hold.IsValid() || !own.IsValid() || !Flock(hold.Get(), LOCK_SH)) {
            SetLastErrorFromErrno();
            return std::nullopt;
        }
        return Joined{std::make_shared<MutexObject>(std::move(hold), std::move(own)), existed};
    }

    std::mutex m_mutex;
    std::map<std::string, std::weak_ptr<MutexObject>> m_byName;
};

Registry& TheRegistry() {
    static auto* registry = new Registry();  // outlives every handle, also during exit
    return *registry;
}

std::optional<Joined> JoinNamed(LPCSTR lpName, Disposition disposition) {
    if (lpName == nullptr || lpName[0] == '\0') {
        SetLastError(ERROR_INVALID_PARAMETER);
        return std::nullopt;
    }
    // The limit applies to the encoded form: 100 spaces encode to 300 characters and are refused,
    // while 200 letters pass.
    if (EncodeName(lpName).size() > kMaxEncodedName) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return std::nullopt;
    }
    return TheRegistry().Join(lpName, disposition);
}

}  // namespace
}  // namespace zelkar::platform

using zelkar::platform::Disposition;
using zelkar::platform::InsertHandle;
using zelkar::platform::MutexHandle;
using zelkar::platform::MutexObject;

HANDLE OpenMutexA(DWORD /*dwDesiredAccess*/, BOOL /*bInheritHandle*/, LPCSTR lpName) {
    const auto joined = zelkar::platform::JoinNamed(lpName, Disposition::openExisting);
    if (!joined) {
        return nullptr;
    }
    SetLastError(ERROR_SUCCESS);
    return InsertHandle(std::make_shared<MutexHandle>(joined->mutex));
}

HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES /*lpMutexAttributes*/, BOOL bInitialOwner,
                    LPCSTR lpName) {
    // With no name: a fresh object with no files, never existing before, so bInitialOwner applies.
    zelkar::platform::Joined joined{std::make_shared<MutexObject>(), false};
    if (lpName != nullptr) {
        auto named = zelkar::platform::JoinNamed(lpName, Disposition::openOrCreate);
        if (!named) {
            return nullptr;
        }
        joined = std::move(*named);
    }
    auto handle = std::make_shared<MutexHandle>(joined.mutex);
    if (bInitialOwner && !joined.existed) {
        // Initial ownership goes through the same Acquire path, leaving the creating thread owner
        // with count 1.
        handle->Wait(INFINITE);
    }
    SetLastError(joined.existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return InsertHandle(std::move(handle));
}

BOOL ReleaseMutex(HANDLE hMutex) {
    const auto object = zelkar::platform::LookupHandle(hMutex);
    // A handle of any other kind fails the cast and is reported as ERROR_INVALID_HANDLE.
    auto* handle = dynamic_cast<MutexHandle*>(object.get());
    if (handle == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!handle->Mutex().Release()) {
        SetLastError(ERROR_NOT_OWNER);
        return FALSE;
    }
    return TRUE;
}
