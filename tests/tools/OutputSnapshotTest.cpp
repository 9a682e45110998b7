#include "tools/OutputSnapshot.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "tests/support/FileBytes.h"
#include "tests/support/TempDir.h"

namespace zelkar::tools {
namespace {

using test::TempDir;
using test::WriteFileText;

// Sets the file's modification time to a fixed moment, so a rewrite is visible whatever the
// clock's resolution.
void BackdateFile(const std::string& path) {
    if (!test::FileExists(path)) {
        return;
    }
    const timespec times[2] = {{1000, 0}, {1000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST(OutputSnapshot, AMissingFileIsNotThere) {
    TempDir dir;
    EXPECT_FALSE(TakeOutputSnapshot(dir / "none.bmp").exists);
    EXPECT_FALSE(TakeOutputSnapshot(dir.Path()).exists) << "a folder is not an output file";
}

TEST(OutputSnapshot, TellsWhetherTheFileWasWrittenInBetween) {
    TempDir dir;
    const std::string path = dir / "out.bmp";

    struct Step {
        const char* what;
        void (*change)(const std::string& path, const std::string& other);
        bool written;
    };
    const Step steps[] = {
        {"created", [](const std::string& p, const std::string&) { WriteFileText(p, "1234"); },
         true},
        {"left alone", [](const std::string&, const std::string&) {}, false},
        {"rewritten with the same size",
         [](const std::string& p, const std::string&) { WriteFileText(p, "abcd"); }, true},
        {"rewritten longer",
         [](const std::string& p, const std::string&) { WriteFileText(p, "abcdef"); }, true},
        {"replaced by another file",
         [](const std::string& p, const std::string& other) {
             WriteFileText(other, "abcdef");
             BackdateFile(other);
             std::rename(other.c_str(), p.c_str());
         },
         true},
        {"removed", [](const std::string& p, const std::string&) { std::remove(p.c_str()); },
         false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        BackdateFile(path);
        const OutputSnapshot before = TakeOutputSnapshot(path);
        step.change(path, dir / "other.bmp");
        EXPECT_EQ(WasWrittenBetween(before, TakeOutputSnapshot(path)), step.written);
    }
}

}  // namespace
}  // namespace zelkar::tools
