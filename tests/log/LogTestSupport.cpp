#include "tests/log/LogTestSupport.h"

#include <cctype>

#include "log/LogSettings.h"
#include "platform/kernel/handles.h"

namespace zelkar::test {

void LogFolderTest::SetUp() {
    g_strInfoLogName = "aplimg.log";
    g_strErrorLogName = "errimg.log";
    g_strLogFolder = m_dir.Path().c_str();
    g_hLogMutex = nullptr;
}

void LogFolderTest::TearDown() {
    if (g_hLogMutex != nullptr) {
        CloseHandle(g_hLogMutex);
        g_hLogMutex = nullptr;
    }
}

std::vector<std::string> CrLfLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string::size_type start = 0;
    while (start < text.size()) {
        const auto end = text.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back("<no CRLF>" + text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

bool SplitRecord(const std::string& line, const std::string& function, int lineNumber,
                 std::string& message) {
    // 8 date digits, a blank, 6 time digits.
    if (line.size() < 15 || line[8] != ' ') {
        return false;
    }
    for (int i = 0; i < 15; ++i) {
        if (i != 8 &&
            !std::isdigit(static_cast<unsigned char>(line[static_cast<std::size_t>(i)]))) {
            return false;
        }
    }
    const std::string rest = ":Func=" + function + " Line=" + std::to_string(lineNumber) + " ";
    if (line.compare(15, rest.size(), rest) != 0) {
        return false;
    }
    message = line.substr(15 + rest.size());
    return true;
}

}  // namespace zelkar::test
