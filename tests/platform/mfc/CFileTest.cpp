/*
 * Tests CFile and CStdioFile over real files in a TempDir. A failed Open reports both the Windows
 * error number and a CFileException cause. Reads, writes, seeks and lengths move the position and
 * size as the checks state. Calls that fail on a closed file, or a failing write, throw a
 * CFileException* that the catcher must Delete. In text mode CStdioFile stores LF as CR LF and
 * reads CR LF back as LF, while typeBinary leaves the bytes as they are.
 */
#include "platform/mfc/CFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "platform/kernel/last_error.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TempDir.h"

namespace {

using zelkar::test::FileExists;
using zelkar::test::ReadFileText;
using zelkar::test::TempDir;
using zelkar::test::WriteFileText;

constexpr UINT kLogOpen = 0x3042;  // create | no-truncate | read-write | share-deny-none

// Runs `operation`, which must throw a CFileException*; returns its Windows error number.
template <typename Operation>
LONG FileErrorOf(Operation operation) {
    // Exceptions are thrown as pointers. The code is copied out before Delete is called, and any
    // other exception type passes through to gtest.
    try {
        operation();
    } catch (CFileException* e) {
        const LONG code = e->m_lOsError;
        e->Delete();
        return code;
    }
    // Reached only when operation returns normally. The -1 matches no expected error, so the
    // caller's check fails too.
    ADD_FAILURE() << "no CFileException";
    return -1;
}

TEST(CFileTest, FailedOpenReportsTheWindowsNumber) {
    TempDir dir;
    ::mkdir((dir / "folder").c_str(), 0700);
    struct Case {
        std::string path;
        UINT flags;
        DWORD error;
        int cause;
    };
    // An empty path gives ERROR_INVALID_PARAMETER but only the generic cause, while each of the
    // other three has a cause of its own.
    const Case cases[] = {
        {dir / "missing.txt", CFile::modeRead, ERROR_FILE_NOT_FOUND, CFileException::fileNotFound},
        {dir / "no/such/x.txt", CFile::modeCreate | CFile::modeWrite, ERROR_PATH_NOT_FOUND,
         CFileException::badPath},
        {dir / "folder", CFile::modeRead, ERROR_ACCESS_DENIED, CFileException::accessDenied},
        {"", CFile::modeRead, ERROR_INVALID_PARAMETER, CFileException::genericException},
    };
    for (const auto& c : cases) {
        CFile file;
        CFileException error;
        SetLastError(0);
        EXPECT_FALSE(file.Open(c.path.c_str(), c.flags, &error)) << c.path;
        EXPECT_EQ(GetLastError(), c.error) << c.path;
        EXPECT_EQ(error.m_lOsError, static_cast<LONG>(c.error)) << c.path;
        EXPECT_EQ(error.m_cause, c.cause) << c.path;
        // A failed Open leaves the object closed, and with modeRead the missing file is never
        // created, as checked after the loop.
        EXPECT_FALSE(file.IsOpen());
    }
    EXPECT_FALSE(FileExists(dir / "missing.txt"));
}

TEST(CFileTest, BytesPositionsAndLength) {
    TempDir dir;
    const std::string path = dir / "data.bin";
    CFile file;
    ASSERT_TRUE(file.Open(path.c_str(), CFile::modeCreate | CFile::modeReadWrite));
    file.Write("ab\ncd", 5);
    EXPECT_EQ(file.GetPosition(), 5u);
    EXPECT_EQ(file.GetLength(), 5u);
    // Seek returns the new position. Reading 8 bytes from position 1 gets the 4 bytes left, and
    // the next read at the end returns 0 instead of throwing.
    EXPECT_EQ(file.Seek(1, CFile::begin), 1u);
    char buffer[8] = {};
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 4u);
    EXPECT_STREQ(buffer, "b\ncd");
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 0u);
    EXPECT_EQ(file.SeekToEnd(), 5u);
    // From position 5, a step of -10 would land at -5, so Seek throws with
    // ERROR_INVALID_PARAMETER.
    EXPECT_EQ(FileErrorOf([&] { file.Seek(-10, CFile::current); }), ERROR_INVALID_PARAMETER);
    file.Close();
    EXPECT_EQ(ReadFileText(path), "ab\ncd");
    // After Close, calls that need the file throw with ERROR_INVALID_HANDLE.
    EXPECT_EQ(FileErrorOf([&] { file.GetLength(); }), ERROR_INVALID_HANDLE);
    EXPECT_EQ(FileErrorOf([&] { file.SetLength(0); }), ERROR_INVALID_HANDLE);

    // SetLength cuts back or grows with zero bytes and leaves the position alone.
    ASSERT_TRUE(file.Open(path.c_str(), CFile::modeReadWrite));
    file.SeekToEnd();
    file.SetLength(2);
    EXPECT_EQ(file.GetLength(), 2u);
    EXPECT_EQ(file.GetPosition(), 5u);
    // With the length cut to 2, growing it to 4 fills bytes 2 and 3 with zeros, so the file reads
    // "ab" followed by two zero bytes.
    file.SetLength(4);
    file.Close();
    EXPECT_EQ(ReadFileText(path), std::string("ab\0\0", 4));
}

TEST(CFileTest, CreateTruncatesUnlessNoTruncate) {
    TempDir dir;
    const std::string path = dir / "keep.txt";
    WriteFileText(path, "old content");
    { CFile keep(path.c_str(), CFile::modeCreate | CFile::modeNoTruncate | CFile::modeWrite); }
    EXPECT_EQ(ReadFileText(path), "old content");
    { CFile cut(path.c_str(), CFile::modeCreate | CFile::modeWrite); }
    EXPECT_EQ(ReadFileText(path), "");
}

TEST(CFileTest, ThrowingConstructorAndRemove) {
    TempDir dir;
    // The opening constructor throws where Open would return false.
    EXPECT_EQ(FileErrorOf([&] { CFile file((dir / "nope").c_str(), CFile::modeRead); }),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(FileErrorOf([&] { CFile::Remove((dir / "nope").c_str()); }), ERROR_FILE_NOT_FOUND);
    ::mkdir((dir / "folder").c_str(), 0700);
    // Remove refuses a folder with ERROR_ACCESS_DENIED, the same error DeleteFileA gives.
    EXPECT_EQ(FileErrorOf([&] { CFile::Remove((dir / "folder").c_str()); }), ERROR_ACCESS_DENIED);
    WriteFileText(dir / "gone", "x");
    CFile::Remove((dir / "gone").c_str());
    EXPECT_FALSE(FileExists(dir / "gone"));
}

TEST(CFileTest, FailedWriteRaisesTheDiskFullError) {
    if (!FileExists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full, whose every write fails with a full disk";
    }
    CFile file;
    ASSERT_TRUE(file.Open("/dev/full", CFile::modeWrite));  // no create: the device is kept
    try {
        file.Write("x", 1);
        FAIL() << "no exception";
    } catch (CFileException* e) {
        // The exception carries the Windows number, the matching cause and the file name given to
        // Open.
        EXPECT_EQ(e->m_lOsError, static_cast<LONG>(ERROR_DISK_FULL));
        EXPECT_EQ(e->m_cause, CFileException::diskFull);
        EXPECT_EQ(e->m_strFileName, CString("/dev/full"));
        e->Delete();
    }
}

TEST(CStdioFileTest, TextModeStoresLineFeedsAsCrLf) {
    TempDir dir;
    const std::string text = dir / "text.txt";
    const std::string binary = dir / "binary.txt";
    {
        CStdioFile file(text.c_str(), CFile::modeCreate | CFile::modeWrite);
        // Every LF, including the one that makes the empty line, becomes CR LF. The last piece has
        // no line end and gets none.
        file.WriteString("one\ntwo\n\nthree");
        CStdioFile raw(binary.c_str(), CFile::modeCreate | CFile::modeWrite | CFile::typeBinary);
        raw.WriteString("one\ntwo\n");
    }
    EXPECT_EQ(ReadFileText(text), "one\r\ntwo\r\n\r\nthree");
    EXPECT_EQ(ReadFileText(binary), "one\ntwo\n");

    CStdioFile file(text.c_str(), CFile::modeRead);
    CString line;
    const char* expected[] = {"one", "two", "", "three"};
    for (const char* want : expected) {
        ASSERT_TRUE(file.ReadString(line));
        EXPECT_EQ(line, CString(want));
    }
    EXPECT_FALSE(file.ReadString(line));
    EXPECT_EQ(line, CString("three"));  // unchanged at the end
}

TEST(CStdioFileTest, ReadStringHandlesLongLinesAndBinaryMode) {
    TempDir dir;
    const std::string path = dir / "long.txt";
    const std::string longLine(5000, 'q');
    WriteFileText(path, longLine + "\r\nnext\r\n");
    CStdioFile text(path.c_str(), CFile::modeRead);
    CString line;
    ASSERT_TRUE(text.ReadString(line));
    // The whole 5000-byte line comes back in one ReadString call.
    EXPECT_EQ(line.GetLength(), 5000);
    ASSERT_TRUE(text.ReadString(line));
    EXPECT_EQ(line, CString("next"));
    EXPECT_FALSE(text.ReadString(line));

    CStdioFile binary(path.c_str(), CFile::modeRead | CFile::typeBinary);
    // In binary mode nothing is collapsed, so reading from the CR returns it as the line, which
    // ends at the LF.
    binary.Seek(5000, CFile::begin);
    ASSERT_TRUE(binary.ReadString(line));
    EXPECT_EQ(line, CString("\r"));
}

TEST(CStdioFileTest, TextReadCollapsesCrLfAlsoAcrossBlocks) {
    TempDir dir;
    const std::string path = dir / "t.txt";
    WriteFileText(path, "ab\r\ncd\rx");
    CStdioFile file(path.c_str(), CFile::modeRead);
    char buffer[16] = {};
    // A read of 3 bytes ends on the CR; the LF after it belongs to the same line end.
    EXPECT_EQ(file.Read(buffer, 3), 3u);
    EXPECT_EQ(std::string(buffer, 3), "ab\n");
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 4u);
    EXPECT_EQ(std::string(buffer, 4), "cd\rx");  // a CR alone stays
}

TEST(CStdioFileTest, LogOpenCreatesKeepsAndAppends) {
    TempDir dir;
    const std::string path = dir / "log.txt";
    {
        CStdioFile file;
        // kLogOpen creates the missing file with nothing in it.
        ASSERT_TRUE(file.Open(path.c_str(), kLogOpen));
        EXPECT_EQ(file.GetLength(), 0u);
    }
    EXPECT_TRUE(FileExists(path));
    WriteFileText(path, "first\r\n");
    CStdioFile file;
    ASSERT_TRUE(file.Open(path.c_str(), kLogOpen));
    // kLogOpen has no typeBinary flag, so the file opens in text mode.
    EXPECT_TRUE(file.IsTextMode());
    file.SeekToBegin();
    file.WriteString("second\n");  // lands at the end whatever the position
    file.Close();
    // The appended LF is stored as CR LF, so the file ends with two CR LF line ends.
    EXPECT_EQ(ReadFileText(path), "first\r\nsecond\r\n");
}

}  // namespace
