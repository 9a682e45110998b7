/*
 * Works out the ANSI code page from an explicit setting, else from the locale's character set,
 * else UTF-8, and answers lead-byte questions for the double-byte code pages.
 */
#include "platform/text/codepage.h"

#include <cstdlib>
#include <string>

#include "platform/text/charset_names.h"

namespace {

// The locale name the C library would use for character classification.
std::string LocaleName() {
    // The first non-empty of these wins: LC_ALL before LC_CTYPE before LANG.
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && value[0] != '\0') {
            return value;
        }
    }
    return {};
}

// "de_DE.ISO-8859-1@euro" -> "ISO-8859-1"; no character set -> empty.
std::string CharsetOfLocale(const std::string& locale) {
    const auto dot = locale.find('.');
    if (dot == std::string::npos) {
        return {};
    }
    const auto at = locale.find('@', dot);
    // For "de_DE.ISO-8859-1@euro" the dot is at 5 and '@' at 16, so the 10 characters from 6 are
    // taken.
    return locale.substr(dot + 1, at == std::string::npos ? std::string::npos : at - dot - 1);
}

std::optional<UINT> CodePageFromSetting() {
    const char* value = std::getenv("ZELKAR_ANSI_CODEPAGE");
    if (value == nullptr || value[0] == '\0') {
        return std::nullopt;
    }
    char* end = nullptr;
    const unsigned long number = std::strtoul(value, &end, 10);
    // Trailing text, 0 (the value of CP_ACP) and numbers above 65535 are ignored, and the locale
    // decides instead.
    if (*end != '\0' || number == 0 || number > 65535) {
        return std::nullopt;
    }
    return static_cast<UINT>(number);
}

}  // namespace

UINT GetACP() {
    if (const auto setting = CodePageFromSetting()) {
        return *setting;
    }
    const std::string charset = CharsetOfLocale(LocaleName());
    if (const auto codePage = zelkar::platform::CodePageOfCharset(charset)) {
        return *codePage;
    }
    return CP_UTF8;
}

BOOL IsDBCSLeadByteEx(UINT codePage, BYTE byte) {
    // CP_ACP resolves to the current ANSI code page before the table below is consulted.
    if (codePage == CP_ACP) {
        codePage = GetACP();
    }
    switch (codePage) {
        case 932:
            return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
        case 936:
        case 949:
        case 950:
            return byte >= 0x81 && byte <= 0xFE;
        default:
            return FALSE;
    }
}

BOOL IsDBCSLeadByte(BYTE byte) {
    return IsDBCSLeadByteEx(CP_ACP, byte);
}
