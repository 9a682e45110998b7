#include "capture/worker/WorkerLockDown.h"

#include <sched.h>
#include <seccomp.h>
#include <sys/prctl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>
#include <memory>

#include "capture/worker/DescriptorStatusTrap.h"
#include "capture/worker/DroppedCapabilities.h"

namespace zelkar::capture {
namespace {

struct ReleaseFilter {
    void operator()(void* filter) const { seccomp_release(filter); }
};
using Filter = std::unique_ptr<void, ReleaseFilter>;

// A condition on argument `index` of a call (libseccomp's SCMP_A0... macros are C compound
// literals).
scmp_arg_cmp ArgumentIs(unsigned int index, scmp_compare op, scmp_datum_t a, scmp_datum_t b = 0) {
    return scmp_arg_cmp{index, op, a, b};
}

bool SetLimit(int resource, rlim_t value) {
    const rlimit limit{value, value};
    return setrlimit(resource, &limit) == 0;
}

bool SetLimits() {
#ifdef ZELKAR_ADDRESS_SANITIZER
    return SetLimit(RLIMIT_CORE, 0);
#else
    return SetLimit(RLIMIT_CORE, 0) && SetLimit(RLIMIT_FSIZE, 0) &&
           SetLimit(RLIMIT_AS, kWorkerAddressSpaceBytes);
#endif
}

bool AddRules(scmp_filter_ctx filter, std::uint32_t action, std::initializer_list<int> calls) {
    for (const int call : calls) {
        if (seccomp_rule_add(filter, action, call, 0) != 0) {
            return false;
        }
    }
    return true;
}

// Calls allowed whatever their arguments.
bool AllowPlainCalls(scmp_filter_ctx filter) {
    return AddRules(filter, SCMP_ACT_ALLOW,
                    {
                        // reading what it holds
                        SCMP_SYS(read),
                        SCMP_SYS(pread64),
                        SCMP_SYS(readv),
                        SCMP_SYS(preadv),
                        SCMP_SYS(lseek),
                        SCMP_SYS(fstat),
                        SCMP_SYS(close),
                        // memory
                        SCMP_SYS(munmap),
                        SCMP_SYS(mremap),
                        SCMP_SYS(madvise),
                        SCMP_SYS(brk),
                        // threads and their synchronisation
                        SCMP_SYS(futex),
                        SCMP_SYS(set_robust_list),
                        SCMP_SYS(rseq),
                        SCMP_SYS(set_tid_address),
                        SCMP_SYS(sched_yield),
                        SCMP_SYS(sched_getaffinity),
                        SCMP_SYS(gettid),
                        SCMP_SYS(getpid),
                        // time
                        SCMP_SYS(clock_gettime),
                        SCMP_SYS(clock_getres),
                        SCMP_SYS(clock_nanosleep),
                        SCMP_SYS(nanosleep),
                        SCMP_SYS(gettimeofday),
                        // signals of its own
                        SCMP_SYS(rt_sigaction),
                        SCMP_SYS(rt_sigprocmask),
                        SCMP_SYS(rt_sigreturn),
                        SCMP_SYS(sigaltstack),
                        SCMP_SYS(getrandom),
                        SCMP_SYS(exit),
                        SCMP_SYS(exit_group),
                    });
}

// Calls allowed on one descriptor only (send and recv are sendto and recvfrom).
bool AllowOnDescriptor(scmp_filter_ctx filter, scmp_datum_t fd, std::initializer_list<int> calls) {
    for (const int call : calls) {
        if (seccomp_rule_add(filter, SCMP_ACT_ALLOW, call, 1, ArgumentIs(0, SCMP_CMP_EQ, fd)) !=
            0) {
            return false;
        }
    }
    return true;
}

// New mappings and protection changes, never executable ones: code planted in memory (or a
// video mapped as code) cannot be run. mremap keeps a mapping's protection; pkey_mprotect is
// not allowed at all.
bool AllowMemoryWithoutExecution(scmp_filter_ctx filter) {
    for (const int call : {SCMP_SYS(mmap), SCMP_SYS(mprotect)}) {
        if (seccomp_rule_add(filter, SCMP_ACT_ALLOW, call, 1,
                             ArgumentIs(2, SCMP_CMP_MASKED_EQ, PROT_EXEC, 0)) != 0) {
            return false;
        }
    }
    return true;
}

// Calls allowed only with the arguments the worker's own work gives them.
bool AllowNarrowCalls(scmp_filter_ctx filter, int socketFd) {
    const auto fd = static_cast<scmp_datum_t>(socketFd);
#ifdef ZELKAR_ADDRESS_SANITIZER
    // The sanitizers write their reports to standard error, read their executable's name for
    // them, and test whether memory can be read (before trusting an object's type, say) by
    // writing it into a pipe of their own.
    if (!AddRules(filter, SCMP_ACT_ALLOW,
                  {SCMP_SYS(write), SCMP_SYS(writev), SCMP_SYS(pipe), SCMP_SYS(pipe2),
                   SCMP_SYS(readlink)})) {
        return false;
    }
#endif
    return
        // A descriptor's own status, which the C library asks for as fstatat with an empty path:
        // answered by the trap's handler (DescriptorStatusTrap.h), as the filter cannot see paths.
        seccomp_rule_add(filter, SCMP_ACT_TRAP, SCMP_SYS(newfstatat), 0) == 0 &&
        AllowMemoryWithoutExecution(filter) &&
        AllowOnDescriptor(filter, fd,
                          {SCMP_SYS(write), SCMP_SYS(sendmsg), SCMP_SYS(sendto), SCMP_SYS(recvmsg),
                           SCMP_SYS(recvfrom)}) &&
        // Signals to itself only: abort() raises SIGABRT with tgkill.
        seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(tgkill), 1,
                         ArgumentIs(0, SCMP_CMP_EQ, static_cast<scmp_datum_t>(getpid()))) == 0 &&
        // New threads of this process, never new processes.
        seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(clone), 1,
                         ArgumentIs(0, SCMP_CMP_MASKED_EQ, CLONE_THREAD, CLONE_THREAD)) == 0 &&
        seccomp_rule_add(filter, SCMP_ACT_KILL_PROCESS, SCMP_SYS(clone), 1,
                         ArgumentIs(0, SCMP_CMP_MASKED_EQ, CLONE_THREAD, 0)) == 0;
}

bool RefuseCalls(scmp_filter_ctx filter) {
    return AddRules(filter, SCMP_ACT_ERRNO(EACCES),
                    {SCMP_SYS(open), SCMP_SYS(openat), SCMP_SYS(openat2), SCMP_SYS(creat)}) &&
           AddRules(filter, SCMP_ACT_ERRNO(ENOSYS), {SCMP_SYS(clone3)}) &&
           AddRules(filter, SCMP_ACT_KILL_PROCESS,
                    {SCMP_SYS(socket), SCMP_SYS(socketpair), SCMP_SYS(connect), SCMP_SYS(bind),
                     SCMP_SYS(listen), SCMP_SYS(accept), SCMP_SYS(accept4), SCMP_SYS(execve),
                     SCMP_SYS(execveat), SCMP_SYS(ptrace), SCMP_SYS(fork), SCMP_SYS(vfork),
                     SCMP_SYS(process_vm_readv), SCMP_SYS(process_vm_writev)});
}

bool LoadFilter(int socketFd) {
    Filter filter(seccomp_init(SCMP_ACT_ERRNO(EPERM)));
    // TSYNC: the filter (and no new privileges) applies to every thread of the process, the ones
    // made before it included.
    if (!filter || seccomp_attr_set(filter.get(), SCMP_FLTATR_CTL_TSYNC, 1) != 0) {
        return false;
    }
    return AllowPlainCalls(filter.get()) && AllowNarrowCalls(filter.get(), socketFd) &&
           RefuseCalls(filter.get()) && seccomp_load(filter.get()) == 0;
}

}  // namespace

bool LockDownWorker(int socketFd) {
    // The capabilities go before the filter, which refuses capset and prctl.
    return SetLimits() && DropCapabilities() && InstallDescriptorStatusTrap() &&
           prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && LoadFilter(socketFd);
}

}  // namespace zelkar::capture
