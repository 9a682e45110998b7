// The shell's special folders. Only the roaming application-data folder exists on this
// machine: $XDG_DATA_HOME when it is set to an absolute path, else $HOME/.local/share (the
// home folder from the user database when HOME is unset).
#pragma once

#include "platform/base/windef.h"

constexpr int CSIDL_APPDATA = 0x001A;

// Writes the folder into the caller's buffer of MAX_PATH bytes. FALSE, with the buffer
// holding an empty string, for another folder, for no home folder, or for a path that does
// not fit with its NUL. The folder and its parents are created when missing, with or without
// fCreate: the program relies on the roaming folder existing, as it always does on Windows.
BOOL SHGetSpecialFolderPathA(HWND hwndOwner, LPSTR lpszPath, int csidl, BOOL fCreate);
