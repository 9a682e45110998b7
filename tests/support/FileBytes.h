// Whole-file reads and writes for tests.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace zelkar::test {

std::string ReadFileText(const std::string& path);
std::vector<std::uint8_t> ReadFileBytes(const std::string& path);
void WriteFileText(const std::string& path, const std::string& content);
bool FileExists(const std::string& path);
// The names of the entries of a folder.
std::set<std::string> NamesIn(const std::string& folder);

}  // namespace zelkar::test
