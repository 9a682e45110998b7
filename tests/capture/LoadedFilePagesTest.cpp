// A worker's unwritten file pages go from its resident set while every page it wrote stays: a
// read-only mapping whose pages were written before it was made read-only (as the loader does
// with relocated data) would, if dropped, read back the file's bytes or zeros.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "capture/worker/LoadedFilePages.h"
#include "platform/kernel/unique_fd.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TempDir.h"

namespace zelkar::test {
namespace {

using zelkar::platform::UniqueFd;

constexpr std::size_t kLength = 4 * 4096;

// Whether the page at `address` is in this process's resident set.
bool IsResident(const void* address) {
    const UniqueFd pagemap(::open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC));
    std::uint64_t entry = 0;
    const auto offset = static_cast<off_t>(reinterpret_cast<std::uintptr_t>(address) / 4096 * 8);
    EXPECT_EQ(::pread(pagemap.Get(), &entry, sizeof(entry), offset), 8);
    return (entry >> 63) != 0;
}

struct MappingCase {
    const char* name;
    bool ofFile;
    bool written;  // written, then made read-only
    bool dropped;
};

TEST(LoadedFilePages, DropsOnlyReadOnlyFilePagesThatWereNeverWritten) {
    TempDir dir;
    const std::string path = dir / "library.bin";
    WriteFileText(path, std::string(kLength, 'f'));
    const MappingCase cases[] = {
        {"file, only read", true, false, true},
        {"file, written then read-only", true, true, false},
        {"anonymous, written then read-only", false, true, false},
    };
    for (const MappingCase& c : cases) {
        SCOPED_TRACE(c.name);
        const UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        const int protection = c.written ? PROT_READ | PROT_WRITE : PROT_READ;
        void* mapped =
            c.ofFile ? ::mmap(nullptr, kLength, protection, MAP_PRIVATE, file.Get(), 0)
                     : ::mmap(nullptr, kLength, protection, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(mapped, MAP_FAILED);
        auto* bytes = static_cast<char*>(mapped);
        if (c.written) {
            std::memset(bytes, 'w', kLength);
            ASSERT_EQ(::mprotect(mapped, kLength, PROT_READ), 0);
        }
        const char expected = c.written ? 'w' : 'f';
        ASSERT_EQ(bytes[kLength - 1], expected);

        zelkar::capture::ReleaseUnwrittenFilePages();

        EXPECT_EQ(IsResident(bytes + kLength - 1), !c.dropped);
        EXPECT_EQ(std::string(bytes, kLength), std::string(kLength, expected));
        ::munmap(mapped, kLength);
    }
}

TEST(LoadedFilePages, TakesPrivateReadOnlyMappingsOfFilesFromTheMapsText) {
    const std::string maps =
        "7f0000000000-7f0000004000 r--p 00000000 08:01 1234    /usr/lib/libx.so\n"
        "7f0000004000-7f0000010000 r-xp 00004000 08:01 1234    /usr/lib/libx.so\n"
        "7f0000010000-7f0000011000 rw-p 00010000 08:01 1234    /usr/lib/libx.so\n"
        "7f0000011000-7f0000012000 r--s 00000000 08:01 99      /dev/shm/shared\n"
        "7f0000012000-7f0000013000 r--p 00000000 00:00 0 \n"
        "7ffc00000000-7ffc00002000 r-xp 00000000 00:00 0       [vdso]\n";
    const auto ranges = zelkar::capture::PrivateReadOnlyFileMappings(maps);
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_EQ(ranges[0].start, 0x7f0000000000u);
    EXPECT_EQ(ranges[0].length, 0x4000u);
    EXPECT_EQ(ranges[1].start, 0x7f0000004000u);
    EXPECT_EQ(ranges[1].length, 0xc000u);
}

}  // namespace
}  // namespace zelkar::test
