// The lock-down of the capture worker, made before it reads any video: whatever a video makes
// of the decoder, the process can only read the descriptors it is handed, compute, and talk to
// its helper over the one socket it has. Each worker decodes one video and is then ended, so that
// nothing a video planted stays to read the next one (CaptureWorker.h).
#pragma once

#include <sys/resource.h>

// AddressSanitizer reserves terabytes of address space for its shadow memory and writes its
// reports to standard error: a build with it keeps both.
#if defined(__SANITIZE_ADDRESS__)
#define ZELKAR_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZELKAR_ADDRESS_SANITIZER 1
#endif
#endif

namespace zelkar::capture {

// The worker's address space: 2 GiB, more than five times the peak of a 4K HEVC request (about
// 360 MB of address space, most of it the libraries' mappings; 130 MB resident) and room for an
// 8K picture, while a video that asks for absurd buffers cannot take the machine's memory.
constexpr rlim_t kWorkerAddressSpaceBytes = rlim_t{2} << 30;

// Locks this process down; `socketFd` is its socket to the helper, the only descriptor it may
// write (a sanitizer build also writes its reports to standard error, and pipes of its own). Sets
// the limits (no core file, no file growth, the address space above; a sanitizer build only the
// first), gives up every capability (DroppedCapabilities.h: a worker of a helper run by root has
// them all), no new privileges, and the system call filter:
//
// - allowed: reading and seeking any descriptor it holds, memory (mmap, mprotect, brk, ...)
//   but never executable memory (mmap and mprotect with PROT_EXEC fail with EPERM, as does
//   pkey_mprotect: no code can be planted and run), futexes, clocks and sleeps, signals to
//   itself, new threads (clone with CLONE_THREAD only), writing, sending and receiving on the
//   socket, closing, exiting;
// - trapped and answered in the process: fstatat (newfstatat), which gives the status of a
//   descriptor it holds for an empty path with AT_EMPTY_PATH and fails with EPERM for every
//   path and for the working folder, so that nothing can be learnt about any file by name
//   (DescriptorStatusTrap.h); fstat itself is allowed;
// - refused with EACCES: every open (no file of the user's can be reached by name);
// - refused with ENOSYS: clone3, so that the C library falls back to clone, whose flags the
//   filter can see;
// - the process is killed for: creating or connecting a socket, execve and execveat, ptrace,
//   fork, vfork and clone without CLONE_THREAD, reading or writing another process's memory;
// - anything else fails with EPERM (statx, access, readlink and every other call that takes a
//   path among them; a sanitizer build allows readlink, for the sanitizers' reports).
//
// Returns false when a step could not be made; the process must then not go on.
bool LockDownWorker(int socketFd);

}  // namespace zelkar::capture
