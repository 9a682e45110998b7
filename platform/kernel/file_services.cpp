#include "platform/kernel/file_services.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/kernel/fd_io.h"
#include "platform/kernel/last_error.h"
#include "platform/kernel/unique_fd.h"

namespace {

using zelkar::platform::SetLastErrorFromErrnoForPath;
using zelkar::platform::UniqueFd;
using zelkar::platform::WriteAll;

BOOL FailForPath(LPCSTR path) {
    SetLastErrorFromErrnoForPath(path);
    return FALSE;
}

BOOL FailWith(DWORD code) {
    SetLastError(code);
    return FALSE;
}

// Copies everything from `from` to `to`; false with errno set on the first failure.
bool CopyBytes(int from, int to) {
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(from, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return got == 0;
        }
        if (!WriteAll(to, buffer, static_cast<std::size_t>(got))) {
            return false;
        }
    }
}

}  // namespace

DWORD GetFileAttributesA(LPCSTR lpFileName) {
    struct stat info {};
    if (lpFileName == nullptr || ::stat(lpFileName, &info) != 0) {
        if (lpFileName == nullptr) {
            SetLastError(ERROR_INVALID_PARAMETER);
        } else {
            SetLastErrorFromErrnoForPath(lpFileName);
        }
        return INVALID_FILE_ATTRIBUTES;
    }
    if (S_ISDIR(info.st_mode)) {
        return FILE_ATTRIBUTE_DIRECTORY;
    }
    return (info.st_mode & S_IWUSR) == 0 ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL;
}

BOOL CreateDirectoryA(LPCSTR lpPathName, LPSECURITY_ATTRIBUTES /*lpSecurityAttributes*/) {
    if (lpPathName == nullptr || lpPathName[0] == '\0') {
        return FailWith(ERROR_PATH_NOT_FOUND);
    }
    if (::mkdir(lpPathName, 0777) != 0) {
        if (errno == ENOENT) {
            return FailWith(ERROR_PATH_NOT_FOUND);
        }
        return FailForPath(lpPathName);
    }
    return TRUE;
}

BOOL CopyFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, BOOL bFailIfExists) {
    if (lpExistingFileName == nullptr || lpNewFileName == nullptr) {
        return FailWith(ERROR_INVALID_PARAMETER);
    }
    UniqueFd source(::open(lpExistingFileName, O_RDONLY | O_CLOEXEC));
    if (!source.IsValid()) {
        return FailForPath(lpExistingFileName);
    }
    struct stat info {};
    if (::fstat(source.Get(), &info) != 0) {
        return FailForPath(lpExistingFileName);
    }
    if (S_ISDIR(info.st_mode)) {
        return FailWith(ERROR_ACCESS_DENIED);
    }
    const int exclusive = bFailIfExists ? O_EXCL : 0;
    // Opened without O_TRUNC: the target may turn out to be the source itself (the same name, or
    // another link to it), and truncating it would lose the very bytes to be copied.
    UniqueFd target(
        ::open(lpNewFileName, O_WRONLY | O_CREAT | O_CLOEXEC | exclusive, info.st_mode & 0777));
    if (!target.IsValid()) {
        return errno == EEXIST ? FailWith(ERROR_FILE_EXISTS) : FailForPath(lpNewFileName);
    }
    struct stat targetInfo {};
    const bool regularTarget =
        ::fstat(target.Get(), &targetInfo) == 0 && S_ISREG(targetInfo.st_mode);
    if (regularTarget && targetInfo.st_dev == info.st_dev && targetInfo.st_ino == info.st_ino) {
        return FailWith(ERROR_SHARING_VIOLATION);  // the source is open for reading
    }
    if ((regularTarget && ::ftruncate(target.Get(), 0) != 0) ||
        !CopyBytes(source.Get(), target.Get()) || ::close(target.Release()) != 0) {
        const DWORD code = zelkar::platform::SetLastErrorFromErrno();
        // Only a half-written regular file is ours to remove; never a device or anything else
        // that happened to stand at that name.
        if (regularTarget) {
            ::unlink(lpNewFileName);
        }
        return FailWith(code);
    }
    return TRUE;
}

BOOL DeleteFileA(LPCSTR lpFileName) {
    if (lpFileName == nullptr) {
        return FailWith(ERROR_INVALID_PARAMETER);
    }
    if (::unlink(lpFileName) != 0) {
        if (errno == EISDIR || errno == EPERM) {
            return FailWith(ERROR_ACCESS_DENIED);
        }
        return FailForPath(lpFileName);
    }
    return TRUE;
}
