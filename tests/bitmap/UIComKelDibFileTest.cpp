// CUIComKelDibFile on real canvases of every display depth: the file's bytes against the layout
// of the BMP format, the rows bottom-up, replacing a file whole, links, devices and pipes as
// outputs, a path that cannot be created, a disk that fills up, and the files read back by
// FFmpeg's own BMP reader.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "bitmap/UIComKelDibFile.h"
#include "log/LogSetup.h"
#include "platform/gdi/gdi.h"
#include "platform/mfc/Exceptions.h"
#include "tests/support/CanvasPixels.h"
#include "tests/support/FileBytes.h"
#include "tests/support/LogRecords.h"
#include "tests/support/SmallFileSystem.h"
#include "tests/support/SpecialFiles.h"
#include "tests/support/TempDir.h"

namespace {

// The nothrow array allocations still to succeed before the next one fails; negative: none fails.
// The snapshot allocates its blocks this way, so a test can make memory run out part way.
std::atomic<int> g_arraysBeforeFailure{-1};

}  // namespace

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    const int left = g_arraysBeforeFailure.load();
    if (left == 0) {
        return nullptr;
    }
    if (left > 0) {
        g_arraysBeforeFailure.store(left - 1);
    }
    try {
        return ::operator new[](size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

namespace {

// Makes the nothrow array allocation after the next `succeeding` ones fail while it lives.
class ArrayAllocationFailure {
public:
    explicit ArrayAllocationFailure(int succeeding) { g_arraysBeforeFailure.store(succeeding); }
    ~ArrayAllocationFailure() { g_arraysBeforeFailure.store(-1); }
    ArrayAllocationFailure(const ArrayAllocationFailure&) = delete;
    ArrayAllocationFailure& operator=(const ArrayAllocationFailure&) = delete;
};

using zelkar::test::Bgr;
using zelkar::test::DecodeDibPixel;
using zelkar::test::DibStride;
using zelkar::test::LogRecord;
using zelkar::test::NamesIn;
using zelkar::test::ReadFileBytes;
using zelkar::test::ScopedEnv;
using zelkar::test::TempDir;
using zelkar::test::TestCanvas;

constexpr Bgr kBlack{0, 0, 0};
constexpr Bgr kWhite{255, 255, 255};
constexpr Bgr kRed{0, 0, 255};
constexpr Bgr kGreen{0, 255, 0};
constexpr Bgr kBlue{255, 0, 0};

// The picture painted into every test canvas: four quadrants (red, green over blue, white) and
// a black bottom row, so that up and down, left and right can all be told apart. These colours
// are kept exactly by every depth but 1 bit, which keeps white and turns the rest black.
Bgr PaintedColour(int x, int y, int width, int height) {
    if (y == height - 1) {
        return kBlack;
    }
    const bool left = x < width / 2;
    if (y < height / 2) {
        return left ? kRed : kGreen;
    }
    return left ? kBlue : kWhite;
}

Bgr AsStored(Bgr colour, int depth) {
    if (depth == 1) {
        return colour == kWhite ? kWhite : kBlack;
    }
    return colour;
}

// A canvas made as the thumbnail job makes it, painted with the test picture and taken out of
// its context again, ready for the snapshot.
class PaintedCanvas : public TestCanvas {
public:
    PaintedCanvas(int width, int height)
        : TestCanvas(width, height), m_width(width), m_height(height) {
        Fill(0, 0, width / 2, height / 2, kRed);
        Fill(width / 2, 0, width, height / 2, kGreen);
        Fill(0, height / 2, width / 2, height, kBlue);
        Fill(width / 2, height / 2, width, height, kWhite);
        Fill(0, height - 1, width, height, kBlack);
        Deselect();
    }

    void PaintWhite() {
        Select();
        Fill(0, 0, m_width, m_height, kWhite);
        Deselect();
    }

private:
    int m_width;
    int m_height;
};

std::uint32_t U32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
std::uint16_t U16(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

// Pixel (x, y) of a BMP file's bytes, y counted from the top of the picture, decoded as the
// format says.
Bgr FilePixel(const std::vector<std::uint8_t>& file, int x, int y) {
    const auto height = static_cast<int>(U32(file, 22));
    const int bitCount = U16(file, 28);
    const std::size_t stride = DibStride(bitCount, static_cast<int>(U32(file, 18)));
    const std::size_t row = U32(file, 10) + static_cast<std::size_t>(height - 1 - y) * stride;
    return DecodeDibPixel(bitCount, file.data() + row, x, file.data() + 54);
}

struct DepthRow {
    int depth;
    int bitCount;
    std::uint32_t palette;
    std::uint32_t stride;
    std::uint32_t imageSize;
    std::uint32_t offBits;
};

void PrintTo(const DepthRow& row, std::ostream* os) {
    *os << "depth " << row.depth;
}

const DepthRow kDepthRows[] = {
    {1, 1, 2, 16, 1600, 62},     {4, 4, 16, 52, 5200, 118},   {8, 8, 256, 100, 10000, 1078},
    {15, 16, 0, 200, 20000, 54}, {16, 16, 0, 200, 20000, 54}, {24, 24, 0, 300, 30000, 54},
    {32, 32, 0, 400, 40000, 54},
};

std::string DepthName(const testing::TestParamInfo<DepthRow>& info) {
    return "Depth" + std::to_string(info.param.depth);
}

class SizeTableTest : public testing::TestWithParam<DepthRow> {};

TEST_P(SizeTableTest, CanvasFileHasTheLayoutOfItsDepth) {
    const DepthRow& row = GetParam();
    ScopedEnv setting("ZELKAR_DISPLAY_DEPTH", std::to_string(row.depth));
    TempDir folder;
    PaintedCanvas canvas(100, 100);
    CUIComKelDibFile snapshot(canvas.Bitmap());
    ASSERT_EQ(snapshot.SaveFile((folder / "canvas.bmp").c_str()), 1);
    const std::vector<std::uint8_t> file = ReadFileBytes(folder / "canvas.bmp");

    ASSERT_EQ(file.size(), row.offBits + row.imageSize);
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    EXPECT_EQ(U32(file, 2), row.offBits + row.imageSize) << "bfSize";
    EXPECT_EQ(U32(file, 6), 0u) << "bfReserved1 and bfReserved2";
    EXPECT_EQ(U32(file, 10), row.offBits) << "bfOffBits";
    EXPECT_EQ(U32(file, 14), 40u) << "biSize";
    EXPECT_EQ(U32(file, 18), 100u) << "biWidth";
    EXPECT_EQ(U32(file, 22), 100u) << "biHeight";
    EXPECT_EQ(U16(file, 26), 1) << "biPlanes";
    EXPECT_EQ(U16(file, 28), row.bitCount) << "biBitCount";
    EXPECT_EQ(U32(file, 30), 0u) << "biCompression";
    EXPECT_EQ(U32(file, 34), row.imageSize) << "biSizeImage";
    EXPECT_EQ(U32(file, 38), 120u) << "biXPelsPerMeter";
    EXPECT_EQ(U32(file, 42), 120u) << "biYPelsPerMeter";
    EXPECT_EQ(U32(file, 46), row.palette) << "biClrUsed";
    EXPECT_EQ(U32(file, 50), row.palette) << "biClrImportant";
    EXPECT_EQ(54 + 4 * row.palette, row.offBits) << "colour table size";
    if (row.palette > 0) {
        // Filled by the bit reading: black first, white somewhere after it.
        bool hasWhite = false;
        for (std::uint32_t i = 0; i < row.palette; ++i) {
            hasWhite = hasWhite || U32(file, 54 + 4 * i) == 0x00FFFFFF;
        }
        EXPECT_EQ(U32(file, 54), 0u);
        EXPECT_TRUE(hasWhite);
    }
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 100; ++x) {
            ASSERT_EQ(FilePixel(file, x, y), AsStored(PaintedColour(x, y, 100, 100), row.depth))
                << x << "," << y;
        }
    }
    // The file's first pixel row is the canvas's bottom row (black); its last is the top row.
    const std::size_t firstRow = row.offBits;
    for (std::size_t i = 0; i < row.stride; ++i) {
        ASSERT_EQ(file[firstRow + i], 0) << "byte " << i << " of the first row";
    }
}

INSTANTIATE_TEST_SUITE_P(Snapshot, SizeTableTest, testing::ValuesIn(kDepthRows), DepthName);

class ForeignReaderTest : public testing::TestWithParam<DepthRow> {};

// FFmpeg's BMP reader, which no one here wrote, decodes the file to the painted picture.
TEST_P(ForeignReaderTest, FfmpegReadsThePaintedPicture) {
    const DepthRow& row = GetParam();
    ScopedEnv setting("ZELKAR_DISPLAY_DEPTH", std::to_string(row.depth));
    TempDir folder;
    const std::string path = folder / "canvas.bmp";
    {
        PaintedCanvas canvas(100, 100);
        CUIComKelDibFile snapshot(canvas.Bitmap());
        ASSERT_EQ(snapshot.SaveFile(path.c_str()), 1);
    }
    const std::string command =
        "ffmpeg -nostdin -v error -i '" + path + "' -f rawvideo -pix_fmt rgb24 -";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::vector<std::uint8_t> rgb;
    std::uint8_t buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0;) {
        rgb.insert(rgb.end(), buffer, buffer + n);
    }
    ASSERT_EQ(pclose(pipe), 0) << command;
    ASSERT_EQ(rgb.size(), 100u * 100u * 3u);
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 100; ++x) {
            const std::uint8_t* p = rgb.data() + (static_cast<std::size_t>(y) * 100 + x) * 3;
            ASSERT_EQ((Bgr{p[2], p[1], p[0]}), AsStored(PaintedColour(x, y, 100, 100), row.depth))
                << x << "," << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Snapshot, ForeignReaderTest, testing::ValuesIn(kDepthRows), DepthName);

TEST(SnapshotTest, RowsOfA101PixelWide24BitBitmapArePaddedTo304Bytes) {
    ScopedEnv setting("ZELKAR_DISPLAY_DEPTH", "24");
    TempDir folder;
    PaintedCanvas canvas(101, 3);
    CUIComKelDibFile snapshot(canvas.Bitmap());
    ASSERT_EQ(snapshot.SaveFile((folder / "wide.bmp").c_str()), 1);
    const std::vector<std::uint8_t> file = ReadFileBytes(folder / "wide.bmp");
    EXPECT_EQ(U16(file, 28), 24);
    EXPECT_EQ(U32(file, 34), 304u * 3u) << "biSizeImage counts the padding";
    EXPECT_EQ(U32(file, 2), 54u + 304u * 3u) << "bfSize counts the padding";
    ASSERT_EQ(file.size(), 54u + 304u * 3u);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 101; ++x) {
            ASSERT_EQ(FilePixel(file, x, y), PaintedColour(x, y, 101, 3)) << x << "," << y;
        }
        const std::size_t padding = 54 + static_cast<std::size_t>(2 - y) * 304 + 303;
        EXPECT_EQ(file[padding], 0) << "padding of row " << y;
    }
}

TEST(SnapshotTest, IsFixedWhenConstructedAndWritesTheSameBytesEachTime) {
    TempDir folder;
    PaintedCanvas canvas(100, 100);
    CUIComKelDibFile snapshot(canvas.Bitmap());
    ASSERT_EQ(snapshot.SaveFile((folder / "first.bmp").c_str()), 1);
    canvas.PaintWhite();
    ASSERT_EQ(snapshot.SaveFile((folder / "second.bmp").c_str()), 1);
    const std::vector<std::uint8_t> first = ReadFileBytes(folder / "first.bmp");
    EXPECT_EQ(first, ReadFileBytes(folder / "second.bmp"));
    EXPECT_EQ(FilePixel(first, 0, 0), kRed);
}

TEST(SnapshotTest, ReplacesAnExistingFileWhole) {
    TempDir folder;
    const std::string path = folder / "old.bmp";
    zelkar::test::WriteFileText(path, std::string(100000, 'x'));
    ::chmod(path.c_str(), 0640);
    PaintedCanvas canvas(100, 100);
    CUIComKelDibFile snapshot(canvas.Bitmap());
    ASSERT_EQ(snapshot.SaveFile(path.c_str()), 1);
    ASSERT_EQ(snapshot.SaveFile((folder / "fresh.bmp").c_str()), 1);
    const std::vector<std::uint8_t> file = ReadFileBytes(path);
    EXPECT_EQ(file.size(), 40054u);
    EXPECT_EQ(file, ReadFileBytes(folder / "fresh.bmp"));
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u) << "the replaced file's permissions stay";
    EXPECT_EQ(NamesIn(folder.Path()), (std::set<std::string>{"fresh.bmp", "old.bmp"}))
        << "no temporary file is left";
}

// A link as the output name: the file it leads to is replaced (or made) and the link stays.
TEST(SnapshotTest, ALinkAsTheOutputIsWrittenThroughAndKept) {
    TempDir folder;
    std::filesystem::create_directory(folder / "real");
    zelkar::test::WriteFileText(folder / "real/existing.bmp", "old");
    std::filesystem::create_symlink("real/existing.bmp", folder / "link.bmp");
    std::filesystem::create_symlink("real/new.bmp", folder / "dangling.bmp");
    std::filesystem::create_symlink(folder / "real/chained.bmp", folder / "real/second.bmp");
    std::filesystem::create_symlink("real/second.bmp", folder / "chain.bmp");
    PaintedCanvas canvas(100, 100);
    CUIComKelDibFile snapshot(canvas.Bitmap());
    ASSERT_EQ(snapshot.SaveFile((folder / "reference.bmp").c_str()), 1);
    const std::vector<std::uint8_t> reference = ReadFileBytes(folder / "reference.bmp");

    struct Case {
        const char* link;
        const char* file;
    };
    for (const Case& c :
         {Case{"link.bmp", "real/existing.bmp"}, Case{"dangling.bmp", "real/new.bmp"},
          Case{"chain.bmp", "real/chained.bmp"}}) {
        SCOPED_TRACE(c.link);
        ASSERT_EQ(snapshot.SaveFile((folder / c.link).c_str()), 1);
        EXPECT_TRUE(std::filesystem::is_symlink(folder / c.link));
        EXPECT_FALSE(std::filesystem::is_symlink(folder / c.file));
        EXPECT_EQ(ReadFileBytes(folder / c.file), reference);
    }
    EXPECT_EQ(NamesIn(folder / "real"),
              (std::set<std::string>{"chained.bmp", "existing.bmp", "new.bmp", "second.bmp"}));
}

// Tests that read the error log: it is set up once per program in a folder of its own, and each
// test starts without it.
const std::string& LogFolder() {
    static const TempDir folder;
    static const bool initialised =
        (InitLog("aplimg.log", "errimg.log", folder.Path().c_str(), "Parvela Img Log"), true);
    (void)initialised;
    return folder.Path();
}

class SnapshotLogTest : public testing::Test {
protected:
    void SetUp() override { std::filesystem::remove(LogFolder() + "/errimg.log"); }
    static std::vector<LogRecord> ErrorRecords() {
        return zelkar::test::ReadLogRecords(LogFolder() + "/errimg.log");
    }
    static LogRecord SaveFileRecord(int line, const std::string& message) {
        return LogRecord{"CUIComKelDibFile::SaveFile", line, message, true};
    }
};

// An output that cannot be replaced (a device, a FIFO) is written through, and never waited on.
TEST_F(SnapshotLogTest, DevicesAndPipesAreWrittenThroughWithoutWaiting) {
    TempDir folder;
    PaintedCanvas canvas(100, 100);
    CUIComKelDibFile snapshot(canvas.Bitmap());
    EXPECT_EQ(snapshot.SaveFile("/dev/null"), 1);

    const std::string fifo = folder / "fifo.bmp";
    zelkar::test::MakeFifo(fifo);
    EXPECT_EQ(snapshot.SaveFile(fifo.c_str()), 0) << "nobody reads the FIFO";
    EXPECT_EQ(ErrorRecords(),
              std::vector<LogRecord>{SaveFileRecord(120, "File Open Fail 1 " + fifo)});

    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(snapshot.SaveFile(fifo.c_str()), 1);
    std::vector<std::uint8_t> got(50000);
    const ssize_t n = ::read(reader, got.data(), got.size());
    ::close(reader);
    ASSERT_EQ(n, 40054);
    ASSERT_EQ(snapshot.SaveFile((folder / "reference.bmp").c_str()), 1);
    got.resize(static_cast<std::size_t>(n));
    EXPECT_EQ(got, ReadFileBytes(folder / "reference.bmp"));
}

// A write that fails (a full disk) logs its record and passes the file error on; the output
// keeps what it held, a new output is not made, and no temporary file stays.
TEST_F(SnapshotLogTest, AFailedWriteLeavesTheOutputAsItWasLogsAndThrows) {
    PaintedCanvas canvas(100, 100);
    CUIComKelDibFile snapshot(canvas.Bitmap());
    const auto expectDiskFull = [&](const std::string& path) {
        SetUp();
        bool thrown = false;
        try {
            snapshot.SaveFile(path.c_str());
        } catch (CFileException* e) {
            thrown = true;
            EXPECT_EQ(e->m_lOsError, 112);
            EXPECT_EQ(e->m_cause, CFileException::diskFull);
            e->Delete();
        }
        EXPECT_TRUE(thrown);
        EXPECT_EQ(ErrorRecords(),
                  std::vector<LogRecord>{SaveFileRecord(126, "File Write Fail 112 " + path)});
    };
    {
        SCOPED_TRACE("/dev/full");
        expectDiskFull("/dev/full");
    }

    zelkar::test::SmallFileSystem disk(256 * 1024);
    if (!disk.Mounted()) {
        GTEST_SKIP() << disk.Why();
    }
    zelkar::test::WriteFileText(disk / "old.bmp", "old");
    disk.FillLeaving(8192);
    for (const char* name : {"old.bmp", "new.bmp"}) {
        SCOPED_TRACE(name);
        expectDiskFull(disk / name);
    }
    EXPECT_EQ(zelkar::test::ReadFileText(disk / "old.bmp"), "old");
    EXPECT_EQ(NamesIn(disk.Path()),
              (std::set<std::string>{"old.bmp", zelkar::test::SmallFileSystem::kFillerName}));
}

// A bitmap that cannot be read (here: still selected into its context) is written black, never
// with whatever memory the pixel buffer happened to hold.
TEST(SnapshotTest, AFailedReadingWritesBlackRows) {
    TempDir folder;
    PaintedCanvas canvas(100, 100);
    canvas.Select();
    {
        // Leaves freed memory of the pixel buffer's size full of non-zero bytes, which a new
        // buffer would likely be given.
        std::vector<std::uint8_t> used(40000, 0xAB);
        volatile std::uint8_t sink = used[39999];
        (void)sink;
    }
    CUIComKelDibFile snapshot(canvas.Bitmap());
    canvas.Deselect();
    ASSERT_EQ(snapshot.SaveFile((folder / "black.bmp").c_str()), 1);
    const std::vector<std::uint8_t> file = ReadFileBytes(folder / "black.bmp");
    ASSERT_EQ(file.size(), 40054u);
    for (std::size_t i = 54; i < file.size(); ++i) {
        ASSERT_EQ(file[i], 0) << "byte " << i;
    }
}

TEST_F(SnapshotLogTest, APathInAMissingFolderGivesNoFileAnErrorRecordAndZero) {
    TempDir folder;
    const std::string path = folder / "missing/thumb.bmp";
    PaintedCanvas canvas(100, 100);
    CUIComKelDibFile snapshot(canvas.Bitmap());
    EXPECT_EQ(snapshot.SaveFile(path.c_str()), 0);
    EXPECT_FALSE(zelkar::test::FileExists(path));
    EXPECT_FALSE(zelkar::test::FileExists(folder / "missing"));
    EXPECT_EQ(ErrorRecords(),
              std::vector<LogRecord>{SaveFileRecord(120, "File Open Fail 3 " + path)});
}

TEST(SnapshotTest, WithoutAHeaderBlockNothingIsWritten) {
    TempDir folder;
    PaintedCanvas canvas(4, 4);
    CUIComKelDibFile snapshot(canvas.Bitmap());
    snapshot.m_pInfo.reset();
    EXPECT_EQ(snapshot.SaveFile((folder / "none.bmp").c_str()), 0);
    EXPECT_FALSE(zelkar::test::FileExists(folder / "none.bmp"));
}

// Rebuilding the header for a larger picture after the snapshot writes the larger layout with
// black rows, never bytes from beyond the pixel buffer.
TEST(SnapshotTest, AHeaderRebuiltLargerWritesBlackBeyondTheSnapshot) {
    ScopedEnv setting("ZELKAR_DISPLAY_DEPTH", "32");
    TempDir folder;
    PaintedCanvas canvas(4, 4);
    CUIComKelDibFile snapshot(canvas.Bitmap());
    snapshot.BuildInfoHeader(32, 4, 8);
    ASSERT_EQ(snapshot.SaveFile((folder / "taller.bmp").c_str()), 1);
    const std::vector<std::uint8_t> file = ReadFileBytes(folder / "taller.bmp");
    ASSERT_EQ(file.size(), 54u + 4u * 4u * 8u);
    for (std::size_t i = 54 + 64; i < file.size(); ++i) {
        ASSERT_EQ(file[i], 0) << "byte " << i;
    }
}

// Memory that runs out for the header block, or for the pixel buffer once the header block is
// had, gives the class library's memory failure; what was had by then goes with the snapshot
// that was never made (the leak checker of the sanitizer build sees to that).
TEST(SnapshotTest, MemoryThatRunsOutGivesTheMemoryFailureAndKeepsNothing) {
    PaintedCanvas canvas(100, 100);
    for (const int succeeding : {0, 1}) {
        SCOPED_TRACE(succeeding);
        bool thrown = false;
        {
            const ArrayAllocationFailure failure(succeeding);
            try {
                CUIComKelDibFile snapshot(canvas.Bitmap());
            } catch (CMemoryException* e) {
                thrown = true;
                e->Delete();
            }
        }
        EXPECT_TRUE(thrown);
    }
}

}  // namespace
