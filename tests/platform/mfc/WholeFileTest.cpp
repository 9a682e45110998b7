// The whole-file writer: under a writer that is killed the output keeps what it held and no
// other name is left in its folder; the writer's own files and names are refused.
#include "platform/mfc/WholeFile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <set>
#include <string>

#include "platform/kernel/last_error.h"
#include "platform/kernel/unique_fd.h"
#include "tests/support/FileBytes.h"
#include "tests/support/SpecialFiles.h"
#include "tests/support/TempDir.h"

namespace {

using zelkar::platform::UniqueFd;
using zelkar::test::MakeFifo;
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

// Opens `path` for a whole new file; the last error when that is refused, else 0 (the file is
// then written and closed).
DWORD WriteWhole(const std::string& path, const std::string& content) {
    CWholeFile file;
    if (!file.Open(path.c_str(), CFile::modeCreate | CFile::modeWrite)) {
        return GetLastError();
    }
    file.Write(content.data(), static_cast<UINT>(content.size()));
    file.Close();
    return 0;
}

UniqueFd OpenOrFail(const std::string& path, int flags) {
    UniqueFd fd(::open(path.c_str(), flags | O_CLOEXEC));
    EXPECT_TRUE(fd.IsValid()) << path;
    return fd;
}

ino_t InodeOf(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

TEST(WholeFile, AFileThisProcessWritesIsInUse) {
    // Its place would go to the new file while the process goes on writing the old one, which
    // then has no name; a FIFO it writes would carry the output among its own bytes.
    TempDir folder;
    const std::string held = folder / "held.log";
    WriteFileText(held, "held");
    MakeFifo(folder / "fifo");
    const ino_t inode = InodeOf(held);
    {
        const UniqueFd writing = OpenOrFail(held, O_WRONLY | O_APPEND);
        const UniqueFd fifo = OpenOrFail(folder / "fifo", O_RDWR | O_NONBLOCK);
        std::filesystem::create_symlink("held.log", folder / "link.bmp");
        std::filesystem::create_hard_link(held, folder / "hard.bmp");
        for (const std::string& path :
             {held, folder / "link.bmp", folder / "hard.bmp", folder / "fifo"}) {
            EXPECT_EQ(WriteWhole(path, "new"), ERROR_SHARING_VIOLATION) << path;
        }
        EXPECT_EQ(InodeOf(held), inode);
        EXPECT_EQ(ReadFileText(held), "held");
        char byte = 0;
        EXPECT_EQ(::read(fifo.Get(), &byte, 1), -1) << "nothing went into the FIFO";
    }

    // Held for reading only, the file is replaced as any other; a device is written through,
    // whoever holds it.
    const UniqueFd reading = OpenOrFail(held, O_RDONLY);
    EXPECT_EQ(WriteWhole(held, "new"), 0U);
    EXPECT_EQ(ReadFileText(held), "new");
    const UniqueFd devNull = OpenOrFail("/dev/null", O_WRONLY);
    EXPECT_EQ(WriteWhole("/dev/null", "new"), 0U);
}

TEST(WholeFile, ANameThatLeadsIntoProcMayNotBeWritten) {
    // Such a name means the writing process's own file: here a file it reads, which another name
    // may still replace.
    TempDir folder;
    const std::string file = folder / "file.bmp";
    WriteFileText(file, "old");
    const ino_t inode = InodeOf(file);
    const UniqueFd reading = OpenOrFail(file, O_RDONLY);
    const std::string fd = std::to_string(reading.Get());
    std::filesystem::create_symlink("/dev/fd/" + fd, folder / "link.bmp");
    for (const std::string& path : {"/proc/self/fd/" + fd, "/dev/fd/" + fd, folder / "link.bmp"}) {
        EXPECT_EQ(WriteWhole(path, "new"), ERROR_ACCESS_DENIED) << path;
    }
    EXPECT_EQ(InodeOf(file), inode);
    EXPECT_EQ(ReadFileText(file), "old");
    EXPECT_EQ(NamesIn(folder.Path()), (std::set<std::string>{"file.bmp", "link.bmp"}));
}

}  // namespace
