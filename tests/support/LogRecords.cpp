/*
 * Splits a log file into records at CR LF pairs and parses each record's head into function, line
 * and message. Lines without a well-formed head are kept whole with line -1. ReadBackLoggedText
 * undoes the \xHH escaping of logged text, and PrintTo shortens messages for gtest's failure
 * output.
 */
#include "tests/support/LogRecords.h"

#include <cctype>
#include <filesystem>

#include "tests/support/FileBytes.h"

namespace zelkar::test {

namespace {

// Returns false when the range runs past the end, so short lines fail the head check.
bool AllDigits(const std::string& text, std::size_t from, std::size_t count) {
    if (from + count > text.size()) {
        return false;
    }
    for (std::size_t i = from; i < from + count; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
    }
    return true;
}

// Parses "YYYYMMDD HHMMSS:Func=<function> Line=<line> <message>" by hand: the record head has a
// fixed shape, and std::regex trips a false uninitialised-use warning in sanitizer builds.
LogRecord ParseLine(const std::string& text, bool crlf) {
    const LogRecord unparsed{"", -1, text, crlf};
    static const std::string kFunc = ":Func=";
    static const std::string kLine = " Line=";
    // The head needs 8 digits, a space at 8, six digits at 9 to 14, and ":Func=" at 15, so the
    // function starts at 21.
    if (!AllDigits(text, 0, 8) || text.size() < 15 || text[8] != ' ' || !AllDigits(text, 9, 6) ||
        text.compare(15, kFunc.size(), kFunc) != 0) {
        return unparsed;
    }
    const std::size_t functionStart = 15 + kFunc.size();
    const std::size_t lineLabel = text.find(kLine, functionStart);
    if (lineLabel == std::string::npos ||
        text.find_first_of(" \t", functionStart) < lineLabel) {
        return unparsed;
    }
    std::size_t numberStart = lineLabel + kLine.size();
    // An optional minus sign comes before the digits.
    std::size_t numberEnd = numberStart + (numberStart < text.size() && text[numberStart] == '-');
    while (numberEnd < text.size() && text[numberEnd] >= '0' && text[numberEnd] <= '9') {
        ++numberEnd;
    }
    const bool hasDigits = numberEnd > numberStart + (text[numberStart] == '-');
    // A space must follow the number. "Line=12" at the very end is left unparsed, while "Line=12 "
    // gives an empty message.
    if (!hasDigits || numberEnd >= text.size() || text[numberEnd] != ' ') {
        return unparsed;
    }
    return LogRecord{text.substr(functionStart, lineLabel - functionStart),
                     std::stoi(text.substr(numberStart, numberEnd - numberStart)),
                     text.substr(numberEnd + 1), crlf};
}

}  // namespace

// Only CR LF ends a record, so a bare line feed stays inside its text. A final piece without CR LF
// gets crlf false, and a file ending in CR LF adds no empty record.
std::vector<LogRecord> ReadLogRecords(const std::string& path) {
    std::vector<LogRecord> records;
    if (!std::filesystem::exists(path)) {
        return records;
    }
    const std::string text = ReadFileText(path);
    std::string::size_type start = 0;
    while (start < text.size()) {
        const auto end = text.find("\r\n", start);
        if (end == std::string::npos) {
            records.push_back(ParseLine(text.substr(start), false));
            break;
        }
        records.push_back(ParseLine(text.substr(start, end - start), true));
        start = end + 2;
    }
    return records;
}

// For example, "a\x0Ab" gives a, byte 10, then b. A "\x" without two hex digits after it, such as
// "\x4" at the end, is kept as it is.
std::string ReadBackLoggedText(const std::string& logged) {
    std::string text;
    for (std::size_t i = 0; i < logged.size(); ++i) {
        if (logged.compare(i, 2, "\\x") == 0 && i + 3 < logged.size() &&
            std::isxdigit(static_cast<unsigned char>(logged[i + 2])) != 0 &&
            std::isxdigit(static_cast<unsigned char>(logged[i + 3])) != 0) {
            text += static_cast<char>(std::stoi(logged.substr(i + 2, 2), nullptr, 16));
            i += 3;
        } else {
            text += logged[i];
        }
    }
    return text;
}

// gtest finds this through argument-dependent lookup when it prints a LogRecord.
void PrintTo(const LogRecord& record, std::ostream* os) {
    *os << "{\"" << record.function << "\", " << record.line << ", \""
        << record.message.substr(0, 200) << (record.message.size() > 200 ? "...\"" : "\"")
        << (record.crlf ? "" : ", no CR LF") << "}";
}

}  // namespace zelkar::test
