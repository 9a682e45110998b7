#include "log/EscapeLogText.h"

#include <cstdio>
#include <string>

namespace {

bool IsControlByte(char ch) {
    const auto byte = static_cast<unsigned char>(ch);
    return byte < 0x20 || byte == 0x7F;
}

bool IsHexDigit(char ch) {
    return (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'F') || (ch >= 'a' && ch <= 'f');
}

// Whether the text at `p` reads as an escape: a backslash, "x", two hexadecimal digits. Stops at
// the terminating NUL, which is no hexadecimal digit.
bool ReadsAsEscape(const char* p) {
    return p[0] == '\\' && p[1] == 'x' && IsHexDigit(p[2]) && IsHexDigit(p[3]);
}

// The byte at `p` as it is logged: itself, or its escape.
std::string LoggedByte(const char* p) {
    if (IsControlByte(*p) || ReadsAsEscape(p)) {
        char hex[5];
        std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(*p));
        return hex;
    }
    return std::string(1, *p);
}

}  // namespace

CString EscapeLogText(LPCSTR lpszText) {
    if (lpszText == nullptr) {
        return "(null)";
    }
    std::string escaped;
    for (const char* p = lpszText; *p != '\0'; ++p) {
        const std::string logged = LoggedByte(p);
        if (escaped.size() + logged.size() > kLoggedTextLimit) {
            return escaped + kLoggedTextCutMark;
        }
        escaped += logged;
    }
    return escaped;
}
