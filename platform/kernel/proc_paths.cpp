#include "platform/kernel/proc_paths.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <sys/vfs.h>

#include <cerrno>

#include "platform/kernel/path_names.h"
#include "platform/kernel/unique_fd.h"

namespace zelkar::platform {
namespace {

enum class Resolution {
    IntoProc,   // through a process's link, or to a file of the proc file system
    Elsewhere,  // to a file outside /proc
    Nowhere,    // to nothing: a missing name, a loop of links, a name that may not be looked up
};

bool IsProcFileSystem(const UniqueFd& fd) {
    struct statfs info {};
    return ::fstatfs(fd.Get(), &info) == 0 && info.f_type == PROC_SUPER_MAGIC;
}

// Where `path` leads by an open with `flags`, followed only as far as a process's link. Opened
// as a path alone (O_PATH): nothing is read, no device is opened, no FIFO waited on.
Resolution Resolve(const std::string& path, int flags) {
    open_how how{};
    how.flags = static_cast<__u64>(O_PATH | O_CLOEXEC | flags);
    how.resolve = RESOLVE_NO_MAGICLINKS;
    UniqueFd fd(static_cast<int>(::syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how)));
    if (!fd.IsValid() && (errno == ENOSYS || errno == EPERM)) {
        fd.Reset(::open(path.c_str(), O_PATH | O_CLOEXEC | flags));  // no such resolution here
    }
    if (fd.IsValid()) {
        return IsProcFileSystem(fd) ? Resolution::IntoProc : Resolution::Elsewhere;
    }
    if (errno != ELOOP) {
        return Resolution::Nowhere;
    }
    // Refused at a process's link, or a loop of links: only a loop stays one when every link may
    // be followed.
    const UniqueFd followed(::open(path.c_str(), O_PATH | O_CLOEXEC | flags));
    return followed.IsValid() || errno != ELOOP ? Resolution::IntoProc : Resolution::Nowhere;
}

}  // namespace

bool PathLeadsIntoProc(const std::string& path) {
    switch (Resolve(path, 0)) {
        case Resolution::IntoProc:
            return true;
        case Resolution::Elsewhere:
            return false;
        case Resolution::Nowhere:
            break;
    }
    // Nothing there yet: the file would be made in the folder of the name the links lead to.
    return Resolve(FolderOf(FileTheNameLeadsTo(path)), O_DIRECTORY) == Resolution::IntoProc;
}

}  // namespace zelkar::platform
