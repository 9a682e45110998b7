// Conversions between the system's ANSI code page and UTF-8, both through UTF-16.
#pragma once

#include <memory>

// Each converts exactly `nLength` bytes of `pBytes` (no terminator needed) and returns a new
// buffer of `nConvertedLength` bytes followed by a NUL. Invalid bytes and characters the target
// lacks become the conversion's substitutes. Empty input gives a buffer holding only the NUL.
std::unique_ptr<char[]> AnsiToUtf8(const char* pBytes, int nLength, int& nConvertedLength);
std::unique_ptr<char[]> Utf8ToAnsi(const char* pBytes, int nLength, int& nConvertedLength);
