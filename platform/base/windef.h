// Basic types, handles and constants shared by every service of the platform layer.
// Only what the program uses is defined here.
#pragma once

#include <cstddef>
#include <cstdint>

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using LONGLONG = std::int64_t;
using ULONGLONG = std::uint64_t;
using UINT = unsigned int;
using INT = int;
using BOOL = int;
using CHAR = char;
using WCHAR = char16_t;
using LPSTR = char*;
using LPCSTR = const char*;
using LPWSTR = WCHAR*;
using LPCWSTR = const WCHAR*;
using LPVOID = void*;
using LPCVOID = const void*;
using PVOID = void*;
using UINT_PTR = std::uintptr_t;
using LONG_PTR = std::intptr_t;
using INT_PTR = std::intptr_t;
using ULONG_PTR = std::uintptr_t;
using DWORD_PTR = std::uintptr_t;
using WPARAM = UINT_PTR;
using LPARAM = LONG_PTR;
using LRESULT = LONG_PTR;
using COLORREF = DWORD;
using ATOM = WORD;

// BOOL is a plain int. The functions shown return TRUE (1) for success and FALSE (0) for failure.
constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;
// Path buffer length in characters, terminator included, as in the Windows API.
constexpr UINT MAX_PATH = 260;

// Opaque handle types: each kind is its own pointer type, so that handles of different kinds
// cannot be mixed up by accident.
#define ZELKAR_DECLARE_HANDLE(name) \
    struct name##__;                \
    using name = name##__*
// Each handle kind is a pointer to its own incomplete struct. HWND and HDC therefore never convert
// into each other, but any of them converts implicitly to the void* types HANDLE and HGDIOBJ.
// Going back, for example HGDIOBJ to HBITMAP, needs a static_cast.
ZELKAR_DECLARE_HANDLE(HWND);
ZELKAR_DECLARE_HANDLE(HDC);
ZELKAR_DECLARE_HANDLE(HBITMAP);
ZELKAR_DECLARE_HANDLE(HICON);
ZELKAR_DECLARE_HANDLE(HMENU);
ZELKAR_DECLARE_HANDLE(HINSTANCE);
#undef ZELKAR_DECLARE_HANDLE
using HANDLE = void*;
using HGDIOBJ = void*;
using HMODULE = HINSTANCE;
using HCURSOR = HICON;

// All bits set, so it differs from nullptr. It is inline const rather than constexpr because a
// reinterpret_cast cannot appear in a constant expression.
inline const HANDLE INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1));

struct POINT {
    LONG x;
    LONG y;
};

struct SIZE {
    LONG cx;
    LONG cy;
};

// Widths are right - left and heights bottom - top, as ExtTextOutA computes them. Either may be
// zero or negative.
struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};
using LPRECT = RECT*;

// Only the low 32 bits matter. For example, 0x00340012 gives LOWORD 0x0012 and HIWORD 0x0034.
constexpr WORD LOWORD(DWORD_PTR value) { return static_cast<WORD>(value & 0xFFFF); }
constexpr WORD HIWORD(DWORD_PTR value) { return static_cast<WORD>((value >> 16) & 0xFFFF); }
// Red goes in the low byte. For example, RGB(0x12, 0x34, 0x56) is 0x00563412, and GetRValue,
// GetGValue and GetBValue take the bytes back out in the same order.
constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) {
    return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) |
           (static_cast<COLORREF>(b) << 16);
}
constexpr BYTE GetRValue(COLORREF c) { return static_cast<BYTE>(c & 0xFF); }
constexpr BYTE GetGValue(COLORREF c) { return static_cast<BYTE>((c >> 8) & 0xFF); }
constexpr BYTE GetBValue(COLORREF c) { return static_cast<BYTE>((c >> 16) & 0xFF); }
