#include "platform/shell/shell_folders.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <pwd.h>
#include <string>
#include <unistd.h>

namespace {

std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') {
        return home;
    }
    const passwd* user = ::getpwuid(::getuid());
    return user != nullptr && user->pw_dir != nullptr ? user->pw_dir : "";
}

std::string ApplicationDataFolder() {
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data != nullptr && data[0] == '/') {
        return data;
    }
    const std::string home = HomeFolder();
    return home.empty() ? "" : home + "/.local/share";
}

bool EnsureFolder(const std::string& folder) {
    std::error_code error;
    if (std::filesystem::create_directories(folder, error)) {
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace, error);
    }
    return !error && std::filesystem::is_directory(folder, error);
}

}  // namespace

BOOL SHGetSpecialFolderPathA(HWND /*hwndOwner*/, LPSTR lpszPath, int csidl, BOOL /*fCreate*/) {
    if (lpszPath == nullptr) {
        return FALSE;
    }
    lpszPath[0] = '\0';
    if (csidl != CSIDL_APPDATA) {
        return FALSE;
    }
    const std::string folder = ApplicationDataFolder();
    if (folder.empty() || folder.size() >= MAX_PATH) {
        return FALSE;
    }
    // The roaming data folder always exists on the platform this layer stands in for, so callers
    // ask for it without creation; on a fresh account here it may be missing, and without it the
    // product's own folder below it could never be made. It is made, private to the user,
    // whatever fCreate says.
    if (!EnsureFolder(folder)) {
        return FALSE;
    }
    std::memcpy(lpszPath, folder.c_str(), folder.size() + 1);
    return TRUE;
}
