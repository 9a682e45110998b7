/*
 * Keeps the last error per thread and translates errno values into Windows error numbers. The path
 * variant looks at the parent folder to tell a missing file apart from a missing folder on the
 * way.
 */
#include "platform/kernel/last_error.h"

#include <cerrno>
#include <string>
#include <sys/stat.h>

namespace {
// thread_local, so each thread sees only the errors it set itself.
thread_local DWORD t_lastError = ERROR_SUCCESS;
}

DWORD GetLastError() {
    return t_lastError;
}

void SetLastError(DWORD code) {
    t_lastError = code;
}

namespace zelkar::platform {

DWORD WinErrorFromErrno(int error) {
    switch (error) {
        case 0:
            return ERROR_SUCCESS;
        case ENOENT:
            return ERROR_FILE_NOT_FOUND;
        case ENOTDIR:
            return ERROR_PATH_NOT_FOUND;
        case EACCES:
        case EPERM:
        case EISDIR:
        case EROFS:
            return ERROR_ACCESS_DENIED;
        case EMFILE:
        case ENFILE:
            return ERROR_TOO_MANY_OPEN_FILES;
        case EBADF:
            return ERROR_INVALID_HANDLE;
        case ENOMEM:
            return ERROR_NOT_ENOUGH_MEMORY;
        case EBUSY:
        case ETXTBSY:
            return ERROR_SHARING_VIOLATION;
        case EEXIST:
            return ERROR_ALREADY_EXISTS;
        case EINVAL:
            return ERROR_INVALID_PARAMETER;
        case EPIPE:
            return ERROR_BROKEN_PIPE;
        case ENOSPC:
        case EDQUOT:
            return ERROR_DISK_FULL;
        case ENAMETOOLONG:
            return ERROR_FILENAME_EXCED_RANGE;
        case ENOTEMPTY:
            return ERROR_DIR_NOT_EMPTY;
        case ETIMEDOUT:
            return ERROR_TIMEOUT;
        case ENOTSUP:
            return ERROR_NOT_SUPPORTED;
        default:
            // Any errno not listed above maps to ERROR_INVALID_FUNCTION.
            return ERROR_INVALID_FUNCTION;
    }
}

DWORD SetLastErrorFromErrno() {
    const DWORD code = WinErrorFromErrno(errno);
    SetLastError(code);
    return code;
}

DWORD SetLastErrorFromErrnoForPath(const char* path) {
    // errno is saved first because the stat call below may change it.
    const int error = errno;
    DWORD code = WinErrorFromErrno(error);
    if (error == ENOENT && path != nullptr) {
        std::string folder(path);
        const auto slash = folder.find_last_of('/');
        // Example: "a/b/c" checks "a/b", "/c" checks "/", and "c" checks ".".
        folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : folder.substr(0, slash));
        struct stat info {};
        // When the parent is missing or is not a folder, the failure is reported as a missing
        // folder on the way rather than a missing file.
        if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
            code = ERROR_PATH_NOT_FOUND;
        }
    }
    SetLastError(code);
    return code;
}

}  // namespace zelkar::platform
