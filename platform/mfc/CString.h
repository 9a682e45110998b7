// The class library's 8-bit string: text in the system's ANSI code page, any bytes but NUL
// significant. The text is kept in a std::string that always ends in a NUL.
#pragma once

#include <cstdarg>
#include <string>

#include "platform/base/windef.h"

class CString {
public:
    CString() = default;
    CString(LPCSTR text) : m_str(text != nullptr ? text : "") {}  // NOLINT: implicit by design
    CString(LPCSTR text, int length) : m_str(text, static_cast<std::size_t>(length)) {}
    CString(char ch, int repeat = 1) : m_str(static_cast<std::size_t>(repeat), ch) {}
    CString(const std::string& text) : m_str(text) {}  // NOLINT: implicit by design

    int GetLength() const { return static_cast<int>(m_str.size()); }
    BOOL IsEmpty() const { return m_str.empty() ? TRUE : FALSE; }
    void Empty() { m_str.clear(); }
    char GetAt(int index) const;
    void SetAt(int index, char ch);
    char operator[](int index) const { return GetAt(index); }
    operator LPCSTR() const { return m_str.c_str(); }
    const std::string& Str() const { return m_str; }

    // printf-style formatting into a string that grows to whatever the text needs.
    void Format(LPCSTR format, ...) __attribute__((format(printf, 2, 3)));
    void FormatV(LPCSTR format, va_list args);
    void AppendFormat(LPCSTR format, ...) __attribute__((format(printf, 2, 3)));

    // Byte-wise comparison: <0, 0 or >0, as strcmp; CompareNoCase folds ASCII letters only.
    int Compare(LPCSTR other) const;
    int CompareNoCase(LPCSTR other) const;

    // Position of the first occurrence at or after `start`, or -1.
    int Find(char ch, int start = 0) const;
    int Find(LPCSTR sub, int start = 0) const;
    int ReverseFind(char ch) const;

    CString Left(int count) const;
    CString Mid(int first) const;
    CString Mid(int first, int count) const;
    CString Right(int count) const;

    // Trimming removes the white-space bytes 0x09-0x0D and 0x20. It steps over a two-byte
    // character of the ANSI code page as one unit, so a trail byte is never taken for white
    // space, and returns the string.
    CString& TrimLeft();
    CString& TrimRight();
    CString& Trim();

    CString& MakeUpper();
    CString& MakeLower();

    // Direct access to the characters: room for at least `minLength` bytes plus a NUL. After
    // writing, ReleaseBuffer sets the length (-1: up to the first NUL).
    LPSTR GetBuffer(int minLength = 0);
    LPSTR GetBufferSetLength(int length);
    void ReleaseBuffer(int newLength = -1);

    CString& operator=(LPCSTR text);
    CString& operator+=(const CString& other);
    CString& operator+=(LPCSTR text);
    CString& operator+=(char ch);

    friend CString operator+(const CString& a, const CString& b);
    friend CString operator+(const CString& a, LPCSTR b);
    friend CString operator+(LPCSTR a, const CString& b);
    friend CString operator+(const CString& a, char b);

    friend bool operator==(const CString& a, const CString& b) { return a.m_str == b.m_str; }
    friend bool operator==(const CString& a, LPCSTR b) { return a.Compare(b) == 0; }
    friend bool operator!=(const CString& a, const CString& b) { return !(a == b); }
    friend bool operator!=(const CString& a, LPCSTR b) { return !(a == b); }
    friend bool operator==(LPCSTR a, const CString& b) { return b == a; }
    friend bool operator!=(LPCSTR a, const CString& b) { return !(b == a); }
    friend bool operator<(const CString& a, const CString& b) { return a.m_str < b.m_str; }

private:
    std::string m_str;
};

namespace zelkar::platform {
// True for the bytes that trimming removes: 0x09-0x0D and 0x20.
constexpr bool IsTrimSpace(char ch) {
    return ch == ' ' || (ch >= '\t' && ch <= '\r');
}
}  // namespace zelkar::platform
