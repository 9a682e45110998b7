// The kernel's file services the program uses: attributes, folders, copy and delete.
// Failures return the Windows result (INVALID_FILE_ATTRIBUTES or FALSE) and set the last error
// to the Windows number: 2 for a missing file, 3 for a missing folder on the way, 5 for access
// denied (a directory where a file is expected included), 112 for a full disk.
#pragma once

#include "platform/base/windef.h"

constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;
constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x01;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;

struct SECURITY_ATTRIBUTES;
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

// FILE_ATTRIBUTE_DIRECTORY for a folder; FILE_ATTRIBUTE_READONLY for a file its owner may not
// write; FILE_ATTRIBUTE_NORMAL for any other file.
DWORD GetFileAttributesA(LPCSTR lpFileName);

// Creates one folder level (mode 0777 less the umask). The security attributes are ignored.
BOOL CreateDirectoryA(LPCSTR lpPathName, LPSECURITY_ATTRIBUTES lpSecurityAttributes);

// Copies the file's bytes to the new name, replacing an existing file unless bFailIfExists.
// A copy that fails on the way leaves no partial file behind. A copy onto the file itself (by
// its own name or another link) fails with ERROR_SHARING_VIOLATION and leaves it untouched.
BOOL CopyFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, BOOL bFailIfExists);

// Removes a file; a folder is refused with ERROR_ACCESS_DENIED, as on Windows.
BOOL DeleteFileA(LPCSTR lpFileName);
