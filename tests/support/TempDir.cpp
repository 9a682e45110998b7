/*
 * Makes a uniquely named folder under the system temporary directory and removes it recursively on
 * destruction. It also swaps an environment variable for a scope, then restores the earlier value,
 * or unsets the variable if it had none.
 */
#include "tests/support/TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace zelkar::test {

TempDir::TempDir() {
    // mkdtemp rewrites the trailing XXXXXX in place, so the string's own buffer holds the final
    // name afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "zelkar-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    m_path = pattern;
}

TempDir::~TempDir() {
    // The error_code overload makes a failed removal return quietly instead of throwing out of the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

ScopedEnv::ScopedEnv(const char* name, const std::string& value) : m_name(name) {
    const char* old = std::getenv(name);
    m_hadValue = old != nullptr;
    if (m_hadValue) {
        m_oldValue = old;
    }
    ::setenv(name, value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
    if (m_hadValue) {
        ::setenv(m_name.c_str(), m_oldValue.c_str(), 1);
    } else {
        ::unsetenv(m_name.c_str());
    }
}

}  // namespace zelkar::test
