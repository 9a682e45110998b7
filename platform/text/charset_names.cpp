#include "platform/text/charset_names.h"

#include <cctype>
#include <cstdlib>
#include <utility>

namespace zelkar::platform {
namespace {

// Locale character sets and their code pages; keys are upper case without punctuation.
// The plain C locale's ASCII is taken as UTF-8, the character set of file names on a usual
// system, so that no path byte is lost.
constexpr std::pair<const char*, UINT> kCharsets[] = {
    {"UTF8", 65001},     {"ANSIX341968", 65001}, {"ASCII", 65001},    {"USASCII", 65001},
    {"ISO88591", 28591}, {"ISO885915", 28605},   {"ISO88592", 28592}, {"ISO88595", 28595},
    {"ISO88597", 28597}, {"KOI8R", 20866},       {"SHIFTJIS", 932},   {"SJIS", 932},
    {"EUCJP", 20932},    {"GBK", 936},           {"GB2312", 936},     {"GB18030", 54936},
    {"EUCKR", 949},      {"BIG5", 950},          {"BIG5HKSCS", 950},
};

std::string Normalized(const std::string& name) {
    std::string result;
    for (const char c : name) {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            result += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
    }
    return result;
}

}  // namespace

std::string CharsetOfCodePage(UINT codePage) {
    switch (codePage) {
        case 65001:
            return "UTF-8";
        case 1200:
            return "UTF-16LE";
        case 20127:
            return "ASCII";
        case 20866:
            return "KOI8-R";
        case 20932:
            return "EUC-JP";
        case 54936:
            return "GB18030";
        default:
            break;
    }
    if (codePage >= 28591 && codePage <= 28606) {
        return "ISO-8859-" + std::to_string(codePage - 28590);
    }
    return "CP" + std::to_string(codePage);
}

std::optional<UINT> CodePageOfCharset(const std::string& charset) {
    const std::string key = Normalized(charset);
    if (key.empty()) {
        return std::nullopt;
    }
    for (const auto& [name, codePage] : kCharsets) {
        if (key == name) {
            return codePage;
        }
    }
    // "CP1252", "WINDOWS1252", "IBM437" name their number.
    for (const char* prefix : {"CP", "WINDOWS", "IBM"}) {
        const std::string p(prefix);
        if (key.rfind(p, 0) == 0 && key.size() > p.size()) {
            char* end = nullptr;
            const unsigned long number = std::strtoul(key.c_str() + p.size(), &end, 10);
            if (*end == '\0' && number > 0 && number < 65536) {
                return static_cast<UINT>(number);
            }
        }
    }
    return std::nullopt;
}

}  // namespace zelkar::platform
