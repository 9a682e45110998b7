/*
 * Checks TakeOutputSnapshot and WasWrittenBetween. A snapshot records whether a path names an
 * existing output file (a folder or a FIFO does not count) and whether its bytes form a whole BMP.
 * Two snapshots taken around a change tell whether the file was written. Each step backdates the
 * file before its first snapshot, so a rewrite within the same clock tick still shows.
 */
#include "tools/OutputSnapshot.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "tests/support/FileBytes.h"
#include "tests/support/SpecialFiles.h"
#include "tests/support/TempDir.h"

namespace zelkar::tools {
namespace {

using test::TempDir;
using test::WriteFileText;

// Sets the file's modification time to a fixed moment, so a rewrite is visible whatever the
// clock's resolution.
void BackdateFile(const std::string& path) {
    // A missing file, as before the first step or after removal, has no time to set.
    if (!test::FileExists(path)) {
        return;
    }
    // Both the access and the modification time are set to 1000 seconds past the epoch.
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
             // The replacement gets the same size and the same backdated time as the file it
             // replaces, so neither size nor time alone can reveal the change.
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

// A BMP file header's type and file size, then `rest`.
std::string BmpHead(std::uint32_t fileSize, const std::string& rest) {
    // The size follows the type in four bytes, least significant first: 16 gives 0x10 0 0 0, and a
    // whole file of that size then needs ten more bytes.
    std::string head = "BM";
    for (int shift = 0; shift < 32; shift += 8) {
        head += static_cast<char>(fileSize >> shift & 0xFF);
    }
    return head + rest;
}

TEST(OutputSnapshot, AWholeBmpIsAsLongAsItsHeaderSays) {
    TempDir dir;
    test::MakeFifo(dir / "fifo.bmp");
    struct Case {
        const char* what;
        std::string content;
        bool complete;
    };
    // Only the first case has exactly the 16 bytes its header states: 2 type bytes, 4 size bytes
    // and 10 more. One byte fewer or one more is not complete.
    const Case cases[] = {
        {"whole", BmpHead(16, std::string(10, 'p')), true},
        {"cut short", BmpHead(16, std::string(9, 'p')), false},
        {"longer than it says", BmpHead(16, std::string(11, 'p')), false},
        {"not a BMP", "MB" + BmpHead(16, std::string(8, 'p')).substr(2), false},
        {"only the type", "BM", false},
        {"empty", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFileText(dir / "out.bmp", c.content);
        const OutputSnapshot snapshot = TakeOutputSnapshot(dir / "out.bmp");
        EXPECT_TRUE(snapshot.exists);
        EXPECT_EQ(snapshot.completeBmp, c.complete);
    }
    // A FIFO is no output file, and looking at it never waits for a writer.
    EXPECT_FALSE(TakeOutputSnapshot(dir / "fifo.bmp").exists);
}

}  // namespace
}  // namespace zelkar::tools
