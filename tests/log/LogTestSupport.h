// Shared by the log tests: a fixture whose log settings point at a fresh folder and that
// gives the process's lock handle back afterwards, so every test starts as a new copy would.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/TempDir.h"

namespace zelkar::test {

class LogFolderTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::string InfoLog() const { return m_dir / "aplimg.log"; }
    std::string ErrorLog() const { return m_dir / "errimg.log"; }

    TempDir m_dir;
};

// The file's lines, split at CR LF; a trailing piece without CR LF is returned as the last line
// with "<no CRLF>" in front.
std::vector<std::string> CrLfLines(const std::string& text);

// Whether `line` starts with a record head "YYYYMMDD HHMMSS:Func=<function> Line=<line> "; the
// rest of the line goes to `message`.
bool SplitRecord(const std::string& line, const std::string& function, int lineNumber,
                 std::string& message);

}  // namespace zelkar::test
