#include "platform/kernel/session_folder.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace zelkar::platform {
namespace {

std::string SessionFolderPath() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] != '\0') {
        return std::string(runtime) + "/zelkar";
    }
    return "/tmp/zelkar-" + std::to_string(::getuid());
}

bool IsPrivateFolderOfUser(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        return false;
    }
    return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() &&
           (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

}  // namespace

std::optional<std::string> SessionFolder() {
    std::string path = SessionFolderPath();
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        return std::nullopt;
    }
    if (!IsPrivateFolderOfUser(path)) {
        return std::nullopt;
    }
    return path;
}

}  // namespace zelkar::platform
