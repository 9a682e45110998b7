#include "capture/decode/VideoFile.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>

#include <algorithm>
#include <cerrno>
#include <iterator>

using zelkar::platform::UniqueFd;

namespace {

// The kernel's file systems whose "regular files" hold no stored bytes but what the kernel makes
// at each read: the state of processes and of the kernel itself, and switches that act when
// read or written. A read of one may give memory (/proc/PID/mem, /proc/kcore), wait for events
// that may never come (/proc/kmsg, tracefs's trace_pipe) or have effects, and the size they
// report is not what a read gives. No video lives there, so their files are refused as devices
// are. The numbers that <linux/magic.h> lacks are the kernel's own.
constexpr long kConfigFsMagic = 0x62656570;
constexpr long kFuseControlMagic = 0x65735543;
constexpr long kMessageQueueMagic = 0x19800202;
constexpr long kRpcPipeFsMagic = 0x67596969;
constexpr long kNfsdMagic = 0x6e667364;

constexpr long kPseudoFileSystems[] = {
    PROC_SUPER_MAGIC,       // proc
    SYSFS_MAGIC,            // sysfs
    DEBUGFS_MAGIC,          // debugfs
    TRACEFS_MAGIC,          // tracefs
    SECURITYFS_MAGIC,       // securityfs
    SELINUX_MAGIC,          // selinuxfs
    SMACK_MAGIC,            // smackfs
    CGROUP_SUPER_MAGIC,     // cgroup
    CGROUP2_SUPER_MAGIC,    // cgroup2
    RDTGROUP_SUPER_MAGIC,   // resctrl
    kConfigFsMagic,         // configfs
    BPF_FS_MAGIC,           // bpf
    EFIVARFS_MAGIC,         // efivarfs
    PSTOREFS_MAGIC,         // pstore
    BINFMTFS_MAGIC,         // binfmt_misc
    kFuseControlMagic,      // fusectl
    NSFS_MAGIC,             // nsfs (/proc/PID/ns/*)
    kMessageQueueMagic,     // mqueue
    kRpcPipeFsMagic,        // rpc_pipefs
    kNfsdMagic,             // nfsd
    XENFS_SUPER_MAGIC,      // xenfs
    OPENPROM_SUPER_MAGIC,   // openpromfs
    USBDEVICE_SUPER_MAGIC,  // usbfs
};

bool IsOnPseudoFileSystem(int fd) {
    struct statfs info {};
    if (::fstatfs(fd, &info) != 0) {
        return true;  // a file whose file system cannot be told is not taken as a video
    }
    const long magic = static_cast<long>(info.f_type);
    return std::find(std::begin(kPseudoFileSystems), std::end(kPseudoFileSystems), magic) !=
           std::end(kPseudoFileSystems);
}

// 0 when the open descriptor is a regular file on a file system that stores files, else the
// error that refuses it.
int RefusalOf(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        return errno;
    }
    if (!S_ISREG(info.st_mode)) {
        return S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    }
    return IsOnPseudoFileSystem(fd) ? EINVAL : 0;
}

}  // namespace

UniqueFd OpenVideoFile(const char* lpszPath) {
    // O_NONBLOCK keeps the open itself from waiting for a FIFO's writer; O_NOCTTY keeps a
    // terminal from becoming the helper's. Reads of a regular file do not heed O_NONBLOCK.
    UniqueFd fd(::open(lpszPath, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!fd.IsValid()) {
        return fd;
    }
    if (const int error = RefusalOf(fd.Get()); error != 0) {
        fd.Reset();
        errno = error;
    }
    return fd;
}
