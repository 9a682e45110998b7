#include "tests/support/LogRecords.h"

#include <filesystem>
#include <regex>

#include "tests/support/FileBytes.h"

namespace zelkar::test {

namespace {

LogRecord ParseLine(const std::string& text, bool crlf) {
    static const std::regex head(R"(^\d{8} \d{6}:Func=(\S*) Line=(-?\d+) ([\s\S]*)$)");
    std::smatch match;
    if (!std::regex_match(text, match, head)) {
        return LogRecord{"", -1, text, crlf};
    }
    return LogRecord{match[1].str(), std::stoi(match[2].str()), match[3].str(), crlf};
}

}  // namespace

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

}  // namespace zelkar::test
