// The system's ANSI code page and conversions between code pages and UTF-16.
#pragma once

#include "platform/base/windef.h"

constexpr UINT CP_ACP = 0;
constexpr UINT CP_UTF8 = 65001;

// The ANSI code page: ZELKAR_ANSI_CODEPAGE when set to a number, else the character set of the
// user's locale (LC_ALL, LC_CTYPE, LANG). A locale without a character set of its own ("C",
// "POSIX") counts as UTF-8, the character set of file names on a usual system.
// Read on every call, so tests may change it.
UINT GetACP();

// True when `byte` opens a two-byte character in the ANSI code page (for example 0x81-0x9F and
// 0xE0-0xFC in code page 932). Single-byte code pages and UTF-8 have no lead bytes.
BOOL IsDBCSLeadByte(BYTE byte);
BOOL IsDBCSLeadByteEx(UINT codePage, BYTE byte);

// Converts `cbMultiByte` bytes of `lpMultiByteStr` (-1: up to and including its NUL) from
// `codePage` to UTF-16. With `cchWideChar` 0 only the number of units needed is returned.
// Bytes that are not valid in the code page become U+FFFD. Returns 0 on failure, last error set
// (ERROR_INSUFFICIENT_BUFFER, ERROR_INVALID_PARAMETER).
int MultiByteToWideChar(UINT codePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                        LPWSTR lpWideCharStr, int cchWideChar);

// Converts `cchWideChar` UTF-16 units (-1: up to and including the NUL) to `codePage`. With
// `cbMultiByte` 0 only the number of bytes needed is returned. Characters the code page lacks
// become `lpDefaultChar` ("?" when null; U+FFFD for UTF-8), and `*lpUsedDefaultChar` tells
// whether that happened.
int WideCharToMultiByte(UINT codePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                        LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar,
                        BOOL* lpUsedDefaultChar);
