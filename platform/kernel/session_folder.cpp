/*
 * Picks the per-user folder path from XDG_RUNTIME_DIR or the user id and creates the folder when
 * it is missing. It then inspects whatever is at that path without following a link.
 * CheckSessionFolder reports the path with a readable refusal, while SessionFolder keeps only the
 * path and gives none on any refusal.
 */
#include "platform/kernel/session_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zelkar::platform {
namespace {

std::string SessionFolderPath() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // An empty XDG_RUNTIME_DIR counts as unset, so the fallback under /tmp is used.
    if (runtime != nullptr && runtime[0] != '\0') {
        return std::string(runtime) + "/zelkar";
    }
    return "/tmp/zelkar-" + std::to_string(::getuid());
}

std::string WithCause(const char* what, int error) {
    return std::string(what) + " (" + std::strerror(error) + ")";
}

// Why the folder at `path` is not a private folder of the user, or none when it is.
std::optional<std::string> RefusalOf(const std::string& path) {
    struct stat info {};
    // lstat, not stat, so a symbolic link is seen as itself rather than as the folder it points
    // at.
    if (::lstat(path.c_str(), &info) != 0) {
        return WithCause("the folder cannot be examined", errno);
    }
    if (S_ISLNK(info.st_mode)) {
        return "the folder is a symbolic link";
    }
    if (!S_ISDIR(info.st_mode)) {
        return "the folder is not a directory";
    }
    if (info.st_uid != ::getuid()) {
        return "the folder is owned by another user (uid " + std::to_string(info.st_uid) + ")";
    }
    // Any group or other permission bit refuses: mode 0750 fails and 0700 passes.
    if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
        return std::string("the folder is open to other users (mode ") + mode + ")";
    }
    return std::nullopt;
}

}  // namespace

SessionFolderCheck CheckSessionFolder() {
    SessionFolderCheck check{SessionFolderPath(), std::nullopt};
    // An existing path is not an error here; RefusalOf then judges it, which catches a file or
    // link already sitting at the path.
    if (::mkdir(check.path.c_str(), 0700) != 0 && errno != EEXIST) {
        check.refusal = WithCause("the folder cannot be created", errno);
        return check;
    }
    check.refusal = RefusalOf(check.path);
    return check;
}

std::optional<std::string> SessionFolder() {
    SessionFolderCheck check = CheckSessionFolder();
    if (check.refusal) {
        return std::nullopt;
    }
    return std::move(check.path);
}

}  // namespace zelkar::platform
