/*
 * Whole-file helpers for tests: reading a file as text or bytes, replacing a file's content, and
 * listing a folder's entry names. ReadFileBytes is built on ReadFileText, so both read the file in
 * binary mode and throw when it cannot be opened.
 */
#include "tests/support/FileBytes.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace zelkar::test {

std::string ReadFileText(const std::string& path) {
    // Binary mode keeps CR LF and other bytes exactly as stored.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path);
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::uint8_t> ReadFileBytes(const std::string& path) {
    const std::string text = ReadFileText(path);
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

void WriteFileText(const std::string& path, const std::string& content) {
    // Truncates any existing file, so the content replaces it entirely.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
    out << content;
}

bool FileExists(const std::string& path) { return std::filesystem::exists(path); }

// Uses the throwing directory_iterator, so a missing folder raises an exception. The "." and ".."
// entries are not listed.
std::set<std::string> NamesIn(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

}  // namespace zelkar::test
