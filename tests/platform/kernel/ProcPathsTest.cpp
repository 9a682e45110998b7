// Which names lead into /proc, as the kernel resolves them: through a process's links (and the
// links that lead there, /dev/stdout, /dev/fd/N and links of one's own to them), or into the proc
// file system; and which lead elsewhere, whatever their text says.
#include "platform/kernel/proc_paths.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>

#include "platform/kernel/unique_fd.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TempDir.h"

namespace {

using zelkar::platform::PathLeadsIntoProc;
using zelkar::platform::UniqueFd;
using zelkar::test::TempDir;
using zelkar::test::WriteFileText;

TEST(ProcPaths, NamesThatMeanTheOpeningProcessLeadIntoProc) {
    TempDir dir;
    WriteFileText(dir / "file", "content");
    const UniqueFd open(::open((dir / "file").c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(open.IsValid());
    const std::string fd = std::to_string(open.Get());
    const std::string pid = std::to_string(::getpid());
    const std::string unusedFd = "987654";
    for (const auto& [link, target] : {
             std::pair<const char*, std::string>{"stderr", "/dev/stderr"},
             {"cwd", "/proc/self/cwd"},
             {"new-in-cwd", "/proc/self/cwd/new.bmp"},
             {"unused-fd", "/dev/fd/" + unusedFd},
             {"loop", "loop"},
         }) {
        std::filesystem::create_symlink(target, dir / link);
    }

    const struct {
        std::string path;
        bool intoProc;
    } cases[] = {
        // The links of this process: standard streams, descriptors, working folder.
        {"/dev/stdin", true},
        {"/dev/stdout", true},
        {"/dev/stderr", true},
        {"/dev/fd/" + fd, true},
        {"/proc/self/fd/" + fd, true},
        {"/dev/fd/" + unusedFd, true},
        {"/proc/self/cwd", true},
        {"/proc/self/cwd/new.bmp", true},
        {"/proc/thread-self/cwd/new.bmp", true},
        {"/proc/" + pid + "/cwd/new.bmp", true},
        {"/proc/self/root" + dir.Path() + "/file", true},
        // Files of the proc file system.
        {"/proc/self/comm", true},
        {"/proc/thread-self/comm", true},
        {"/proc/cpuinfo", true},
        {"/proc/self/no-such-file", true},
        // Links of one's own that lead there, to files or to nothing yet.
        {dir / "stderr", true},
        {dir / "new-in-cwd", true},
        {dir / "cwd/new.bmp", true},
        {dir / "unused-fd", true},
        // Files elsewhere, whatever the way there.
        {dir / "file", false},
        {dir / "missing", false},
        {dir / "no-folder/missing", false},
        {dir / "loop", false},
        {"/proc/.." + dir.Path() + "/file", false},
        {"/dev/null", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PathLeadsIntoProc(c.path), c.intoProc) << c.path;
    }
}

}  // namespace
