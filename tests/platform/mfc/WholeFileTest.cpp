// The whole-file writer under a writer that is killed: the output keeps what it held and no
// other name is left in its folder.
#include "platform/mfc/WholeFile.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <set>
#include <string>

#include "tests/support/FileBytes.h"
#include "tests/support/TempDir.h"

namespace {

using zelkar::test::NamesIn;
using zelkar::test::ReadFileText;
using zelkar::test::TempDir;
using zelkar::test::WriteFileText;

// Writes `path` through CWholeFile in a child that is killed after writing, before Close.
int KilledWhileWriting(const std::string& path) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        CWholeFile file;
        if (!file.Open(path.c_str(), CFile::modeCreate | CFile::modeWrite)) {
            ::_exit(1);
        }
        const std::string bytes(40054, 'n');
        file.Write(bytes.data(), static_cast<UINT>(bytes.size()));
        ::raise(SIGKILL);
        ::_exit(2);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFSIGNALED(status) ? WTERMSIG(status) : -WEXITSTATUS(status);
}

TEST(WholeFile, AWriterKilledBeforeCloseLeavesNothingBehind) {
    const struct {
        const char* what;
        const char* before;  // the output's content before, or none
    } cases[] = {
        {"a new output", nullptr},
        {"an output replaced", "old"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir folder;
        const std::string path = folder / "out.bmp";
        std::set<std::string> names;
        if (c.before != nullptr) {
            WriteFileText(path, c.before);
            names.insert("out.bmp");
        }
        EXPECT_EQ(KilledWhileWriting(path), SIGKILL);
        EXPECT_EQ(NamesIn(folder.Path()), names);
        if (c.before != nullptr) {
            EXPECT_EQ(ReadFileText(path), c.before);
        }
    }
}

TEST(WholeFile, CloseNamesTheOutputWholeAndOnlyIt) {
    for (const bool replaces : {false, true}) {
        SCOPED_TRACE(replaces ? "replaced" : "new");
        TempDir folder;
        const std::string path = folder / "out.bmp";
        if (replaces) {
            WriteFileText(path, "old");
        }
        CWholeFile file;
        ASSERT_TRUE(file.Open(path.c_str(), CFile::modeCreate | CFile::modeWrite));
        file.Write("new", 3);
        EXPECT_EQ(NamesIn(folder.Path()),
                  replaces ? std::set<std::string>{"out.bmp"} : std::set<std::string>{})
            << "nothing named while it is written";
        file.Close();
        EXPECT_EQ(ReadFileText(path), "new");
        EXPECT_EQ(NamesIn(folder.Path()), std::set<std::string>{"out.bmp"});
    }
}

}  // namespace
