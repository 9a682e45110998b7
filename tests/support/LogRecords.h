// Reads the records of a log file for tests.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace zelkar::test {

// One line of a log: the function text, line number and message of its record head
// "YYYYMMDD HHMMSS:Func=<function> Line=<line> <message>". A line without such a head (the second
// line of a message holding a line feed, say) has line -1, an empty function and the whole line
// as its message. `crlf` tells whether the line ended in CR LF.
struct LogRecord {
    std::string function;
    int line = -1;
    std::string message;
    bool crlf = true;
    bool operator==(const LogRecord&) const = default;
};

// How a failed comparison shows a record: its message cut to 200 bytes.
void PrintTo(const LogRecord& record, std::ostream* os);

// The records of the log at `path`; none when the file does not exist.
std::vector<LogRecord> ReadLogRecords(const std::string& path);

// Text from outside the program as a record holds it, read back: "\x" and two hexadecimal digits
// stand for the byte they give, every other byte for itself.
std::string ReadBackLoggedText(const std::string& logged);

}  // namespace zelkar::test
