// A full disk for tests: a tmpfs of a few pages mounted on a temporary folder for the owner's
// lifetime, and filled up on request. Mounting needs root and the right to mount; where that is
// missing, Mounted() is false and Why() says why, for the test to skip with.
#pragma once

#include <cstddef>
#include <string>

#include "tests/support/TempDir.h"

namespace zelkar::test {

class SmallFileSystem {
public:
    explicit SmallFileSystem(std::size_t bytes);
    ~SmallFileSystem();
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool Mounted() const { return m_mounted; }
    const std::string& Why() const { return m_why; }
    const std::string& Path() const { return m_folder.Path(); }
    std::string operator/(const std::string& name) const { return m_folder / name; }

    // Fills it with the file kFillerName until at most `freeBytes` stay free.
    void FillLeaving(std::size_t freeBytes);

    static constexpr const char* kFillerName = "filler";

private:
    TempDir m_folder;
    bool m_mounted = false;
    std::string m_why;
};

}  // namespace zelkar::test
