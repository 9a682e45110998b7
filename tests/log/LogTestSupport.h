// Shared by the log tests: a fixture whose log settings point at a fresh folder and that
// gives the process's lock handle back afterwards, so every test starts as a new copy would.
// The records of a log are read with ReadLogRecords (tests/support/LogRecords.h).
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "tests/support/TempDir.h"

namespace zelkar::test {

// A log longer than this is rotated at start-up.
constexpr std::size_t kRotationThreshold = 10485760;

class LogFolderTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::string InfoLog() const { return m_dir / "aplimg.log"; }
    std::string ErrorLog() const { return m_dir / "errimg.log"; }

    TempDir m_dir;
};

// The file's size in bytes; 0 when it does not exist.
std::size_t FileSize(const std::string& path);

}  // namespace zelkar::test
