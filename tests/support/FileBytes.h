// Whole-file reads and writes for tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zelkar::test {

std::string ReadFileText(const std::string& path);
std::vector<std::uint8_t> ReadFileBytes(const std::string& path);
void WriteFileText(const std::string& path, const std::string& content);
bool FileExists(const std::string& path);

}  // namespace zelkar::test
