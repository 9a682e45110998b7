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

}  // namespace

BOOL SHGetSpecialFolderPathA(HWND /*hwndOwner*/, LPSTR lpszPath, int csidl, BOOL fCreate) {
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
    if (fCreate) {
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        if (error) {
            return FALSE;
        }
    }
    std::memcpy(lpszPath, folder.c_str(), folder.size() + 1);
    return TRUE;
}
