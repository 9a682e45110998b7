/*
 * Implements CString's members over the std::string m_str. Index access throws the
 * invalid-argument exception when out of range, while searches return -1 and Left, Mid and Right
 * clamp their arguments to the string. Case changes fold only bytes below 0x80, and trimming steps
 * over two-byte characters of the ANSI code page, so bytes of multibyte text are left as they are.
 */
#include "platform/mfc/CString.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "platform/mfc/CException.h"
#include "platform/text/codepage.h"

namespace {

using zelkar::platform::IsTrimSpace;

// Clamps a requested piece [first, first + count) to the string, as the class library does.
std::pair<std::size_t, std::size_t> ClampPiece(int first, int count, std::size_t size) {
    // Negative values count as 0 and both ends stay inside the string: first -3, count 5 on a
    // 4-byte string gives start 0, length 4; first 2, count 10 on "hello" gives start 2, length 3.
    const std::size_t start =
        std::min<std::size_t>(static_cast<std::size_t>(std::max(first, 0)), size);
    const std::size_t length =
        std::min<std::size_t>(static_cast<std::size_t>(std::max(count, 0)), size - start);
    return {start, length};
}

}  // namespace

char CString::GetAt(int index) const {
    if (index < 0 || index >= GetLength()) {
        AfxThrowInvalidArgException();
    }
    return m_str[static_cast<std::size_t>(index)];
}

void CString::SetAt(int index, char ch) {
    if (index < 0 || index >= GetLength()) {
        AfxThrowInvalidArgException();
    }
    m_str[static_cast<std::size_t>(index)] = ch;
}

void CString::Format(LPCSTR format, ...) {
    va_list args;
    va_start(args, format);
    FormatV(format, args);
    va_end(args);
}

void CString::FormatV(LPCSTR format, va_list args) {
    if (format == nullptr) {
        AfxThrowInvalidArgException();
    }
    va_list measure;
    va_copy(measure, args);
    // A copy does the measuring because a va_list can be read only once; the original is then
    // spent by the real formatting below.
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length < 0) {
        AfxThrowInvalidArgException();
    }
    std::string text(static_cast<std::size_t>(length), '\0');
    // The size passed includes one byte past the text, which lands on the string's own terminating
    // NUL.
    std::vsnprintf(text.data(), text.size() + 1, format, args);
    m_str = std::move(text);
}

void CString::AppendFormat(LPCSTR format, ...) {
    CString piece;
    va_list args;
    va_start(args, format);
    piece.FormatV(format, args);
    va_end(args);
    m_str += piece.m_str;
}

int CString::Compare(LPCSTR other) const {
    return std::strcmp(m_str.c_str(), other != nullptr ? other : "");
}

int CString::CompareNoCase(LPCSTR other) const {
    const auto* a = reinterpret_cast<const unsigned char*>(m_str.c_str());
    const auto* b = reinterpret_cast<const unsigned char*>(other != nullptr ? other : "");
    for (;; ++a, ++b) {
        // Bytes 0x80 and up are compared unchanged, so only ASCII letters fold; the loop ends at
        // the first difference or at the shared NUL.
        const int ca = *a < 0x80 ? std::tolower(*a) : *a;
        const int cb = *b < 0x80 ? std::tolower(*b) : *b;
        if (ca != cb || ca == 0) {
            return ca - cb;
        }
    }
}

int CString::Find(char ch, int start) const {
    // A start at or past the length returns -1, since no character can lie there.
    if (start < 0 || start >= GetLength()) {
        return -1;
    }
    const auto at = m_str.find(ch, static_cast<std::size_t>(start));
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

int CString::Find(LPCSTR sub, int start) const {
    // Unlike the character search, a start equal to the length is allowed; only an empty substring
    // is found there.
    if (sub == nullptr || start < 0 || start > GetLength()) {
        return -1;
    }
    const auto at = m_str.find(sub, static_cast<std::size_t>(start));
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

int CString::ReverseFind(char ch) const {
    const auto at = m_str.rfind(ch);
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

CString CString::Left(int count) const {
    const auto [start, length] = ClampPiece(0, count, m_str.size());
    return CString(m_str.substr(start, length));
}

CString CString::Mid(int first) const {
    // Passing the whole length as the count takes everything from first on, since ClampPiece cuts
    // it to what remains.
    return Mid(first, GetLength());
}

CString CString::Mid(int first, int count) const {
    const auto [start, length] = ClampPiece(first, count, m_str.size());
    return CString(m_str.substr(start, length));
}

CString CString::Right(int count) const {
    // For example count 3 on "hello" keeps 3 and starts at 5 - 3 = 2, giving "llo"; a count above
    // the length returns the whole string.
    const int keep = std::clamp(count, 0, GetLength());
    return CString(m_str.substr(m_str.size() - static_cast<std::size_t>(keep)));
}

CString& CString::TrimLeft() {
    // White space is below 0x80, so no lead byte and no character starting the text is one.
    std::size_t start = 0;
    while (start < m_str.size() && IsTrimSpace(m_str[start])) {
        ++start;
    }
    m_str.erase(0, start);
    return *this;
}

CString& CString::TrimRight() {
    // Walk forward a character at a time, so that the end found never splits a two-byte
    // character whose trail byte happens to look like white space. The code page is looked up
    // once (from the environment), not for every byte.
    const UINT codePage = GetACP();
    std::size_t end = 0;
    std::size_t at = 0;
    while (at < m_str.size()) {
        const auto byte = static_cast<BYTE>(m_str[at]);
        // A lead byte as the final byte has no trail, so it is taken alone; a full two-byte
        // character always moves the end past itself.
        if (IsDBCSLeadByteEx(codePage, byte) && at + 1 < m_str.size()) {
            at += 2;
            end = at;
        } else {
            ++at;
            if (!IsTrimSpace(static_cast<char>(byte))) {
                end = at;
            }
        }
    }
    m_str.resize(end);
    return *this;
}

CString& CString::Trim() {
    // Trimming the right end first leaves fewer bytes for TrimLeft's erase to shift.
    return TrimRight().TrimLeft();
}

CString& CString::MakeUpper() {
    for (char& ch : m_str) {
        if (static_cast<BYTE>(ch) < 0x80) {
            ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        }
    }
    return *this;
}

CString& CString::MakeLower() {
    for (char& ch : m_str) {
        if (static_cast<BYTE>(ch) < 0x80) {
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        }
    }
    return *this;
}

LPSTR CString::GetBuffer(int minLength) {
    if (minLength > GetLength()) {
        // The buffer only grows; a smaller minLength leaves the text as it is.
        m_str.resize(static_cast<std::size_t>(minLength));
    }
    return m_str.data();
}

LPSTR CString::GetBufferSetLength(int length) {
    m_str.resize(static_cast<std::size_t>(std::max(length, 0)));
    return m_str.data();
}

void CString::ReleaseBuffer(int newLength) {
    if (newLength < 0) {
        // -1 takes the length up to the first NUL written into the buffer; a length beyond the
        // buffer is cut to it.
        newLength = static_cast<int>(std::strlen(m_str.c_str()));
    }
    m_str.resize(std::min(static_cast<std::size_t>(newLength), m_str.size()));
}

CString& CString::operator=(LPCSTR text) {
    m_str = text != nullptr ? text : "";
    return *this;
}

CString& CString::operator+=(const CString& other) {
    m_str += other.m_str;
    return *this;
}

CString& CString::operator+=(LPCSTR text) {
    if (text != nullptr) {
        m_str += text;
    }
    return *this;
}

CString& CString::operator+=(char ch) {
    m_str += ch;
    return *this;
}

CString operator+(const CString& a, const CString& b) {
    return CString(a.m_str + b.m_str);
}

CString operator+(const CString& a, LPCSTR b) {
    CString result(a);
    result += b;
    return result;
}

CString operator+(LPCSTR a, const CString& b) {
    CString result(a);
    result += b;
    return result;
}

CString operator+(const CString& a, char b) {
    return CString(a.m_str + b);
}
