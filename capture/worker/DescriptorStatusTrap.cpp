#include "capture/worker/DescriptorStatusTrap.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace zelkar::capture {
namespace {

#if defined(__x86_64__)
constexpr bool kKnownArchitecture = true;
std::uintptr_t Argument(const ucontext_t& context, int index) {
    static constexpr int kRegisters[] = {REG_RDI, REG_RSI, REG_RDX, REG_R10};
    return static_cast<std::uintptr_t>(context.uc_mcontext.gregs[kRegisters[index]]);
}
void SetResult(ucontext_t& context, long result) {
    context.uc_mcontext.gregs[REG_RAX] = result;
}
#elif defined(__aarch64__)
constexpr bool kKnownArchitecture = true;
std::uintptr_t Argument(const ucontext_t& context, int index) {
    return static_cast<std::uintptr_t>(context.uc_mcontext.regs[index]);
}
void SetResult(ucontext_t& context, long result) {
    context.uc_mcontext.regs[0] = static_cast<unsigned long long>(result);
}
#else
constexpr bool kKnownArchitecture = false;
std::uintptr_t Argument(const ucontext_t&, int) {
    return 0;
}
void SetResult(ucontext_t&, long) {}
#endif

// fstatat(dirfd, path, buf, flags) as the kernel would answer it for the one case allowed: a
// descriptor's own status. A descriptor below 0 (AT_FDCWD: the working folder) or any path is
// refused; the path is read here, in the process, never handed to the kernel.
long AnswerStatus(const ucontext_t& context) {
    const auto dirfd = static_cast<int>(Argument(context, 0));
    const auto* path = reinterpret_cast<const char*>(Argument(context, 1));
    const auto flags = static_cast<int>(Argument(context, 3));
    if (dirfd < 0 || path == nullptr || path[0] != '\0' || (flags & AT_EMPTY_PATH) == 0) {
        return -EPERM;
    }
    const long result = ::syscall(SYS_fstat, dirfd, Argument(context, 2));
    return result < 0 ? -errno : result;
}

void OnTrappedCall(int, siginfo_t* info, void* contextPointer) {
    const int savedErrno = errno;
    auto& context = *static_cast<ucontext_t*>(contextPointer);
    SetResult(context, info->si_syscall == SYS_newfstatat ? AnswerStatus(context) : -EPERM);
    errno = savedErrno;
}

}  // namespace

bool InstallDescriptorStatusTrap() {
    if (!kKnownArchitecture) {
        return false;
    }
    struct sigaction action {};
    action.sa_sigaction = OnTrappedCall;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    return ::sigaction(SIGSYS, &action, nullptr) == 0;
}

}  // namespace zelkar::capture
