/*
 * Exercises a file class that writes text behind a leading mark and reads it back. Each test works
 * in a fresh temporary folder with the ANSI code page set to 1252. Written opens, writes and
 * closes one file and returns its raw bytes. The other tests write or read the bytes directly to
 * check where the mark goes, how non-ASCII bytes are converted and what Read counts.
 */
#include "textfile/KelUTF8File.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/FileBytes.h"
#include "tests/support/TempDir.h"

namespace {

using zelkar::test::ReadFileText;
using zelkar::test::ScopedEnv;
using zelkar::test::TempDir;
using zelkar::test::WriteFileText;

const std::string kBom = "\xEF\xBB\xBF";

class KelUTF8FileTest : public testing::Test {
protected:
    std::string Written(const char* text, UINT typeFlag) {
        const std::string path = m_dir / "written.txt";
        CKelUTF8File file;
        EXPECT_TRUE(file.Open(path.c_str(), CFile::modeCreate | CFile::modeWrite | typeFlag));
        file.WriteString(text);
        file.Close();
        return ReadFileText(path);
    }

    // Fixed to 1252 so a single high byte, as in the third case of the first test, converts to the
    // same two-byte sequence on every machine.
    ScopedEnv m_codePage{"ZELKAR_ANSI_CODEPAGE", "1252"};
    TempDir m_dir;
};

TEST_F(KelUTF8FileTest, WritingPutsTheMarkAtPositionZero) {
    EXPECT_EQ(Written("abc", CFile::typeBinary), kBom + "abc");
    EXPECT_EQ(Written("", CFile::typeBinary), kBom);
    // A byte above 0x7F in the written text becomes two bytes in the file.
    EXPECT_EQ(Written("caf\xE9\n", CFile::typeBinary), kBom + "caf\xC3\xA9\n");
    EXPECT_EQ(Written("a\nb", 0), kBom + "a\r\nb");  // text mode
}

TEST_F(KelUTF8FileTest, MarkIsWrittenAgainAfterMovingBackToZero) {
    const std::string path = m_dir / "again.txt";
    CKelUTF8File file;
    ASSERT_TRUE(
        file.Open(path.c_str(), CFile::modeCreate | CFile::modeReadWrite | CFile::typeBinary));
    file.WriteString("one");
    file.WriteString("two");
    file.SeekToBegin();
    file.WriteString("X");
    file.Close();
    // The mark takes bytes 0 to 2. After SeekToBegin the mark is written there again and X lands
    // at byte 3, over the o of "one", leaving "netwo" after it.
    EXPECT_EQ(ReadFileText(path), kBom + "Xnetwo");
}

TEST_F(KelUTF8FileTest, ReadStringSkipsTheMarkUnexamined) {
    const std::string path = m_dir / "lines.txt";
    WriteFileText(path, kBom + "caf\xC3\xA9\r\nsecond");
    CKelUTF8File file;
    ASSERT_TRUE(file.Open(path.c_str(), CFile::modeRead));
    CString line;
    ASSERT_TRUE(file.ReadString(line));
    EXPECT_EQ(line, CString("caf\xE9"));
    ASSERT_TRUE(file.ReadString(line));
    EXPECT_EQ(line, CString("second"));
    // At the end ReadString returns false and leaves the last line it read in place.
    EXPECT_FALSE(file.ReadString(line));
    EXPECT_EQ(line, CString("second"));

    WriteFileText(path, "abcdef\n");  // no mark: its first three bytes are lost
    CKelUTF8File plain;
    ASSERT_TRUE(plain.Open(path.c_str(), CFile::modeRead));
    ASSERT_TRUE(plain.ReadString(line));
    EXPECT_EQ(line, CString("def"));
}

TEST_F(KelUTF8FileTest, ReadReturnsTheBytesTakenFromTheFile) {
    const std::string path = m_dir / "block.txt";
    WriteFileText(path, kBom +
                            "\xC3\xA9\xC3\xA9"
                            "ab"
                            "a\xC3\xA9");
    CKelUTF8File file;
    ASSERT_TRUE(file.Open(path.c_str(), CFile::modeRead | CFile::typeBinary));
    char buffer[16] = {};
    // The first six bytes after the mark are two two-byte characters and "ab". Each two-byte
    // character becomes one byte, so four bytes land in the buffer while the return value counts
    // the six taken.
    EXPECT_EQ(file.Read(buffer, 6), 6u);  // six bytes read, four placed
    EXPECT_EQ(std::string(buffer, 4),
              "\xE9\xE9"
              "ab");
    // A character cut at the end of a block becomes two invalid pieces.
    std::fill(std::begin(buffer), std::end(buffer), '#');
    EXPECT_EQ(file.Read(buffer, 2), 2u);
    // Only two bytes were placed, so buffer[2] keeps its '#'; the second byte of the cut character
    // is read alone by the next call.
    EXPECT_EQ(std::string(buffer, 3), "a?#");
    EXPECT_EQ(file.Read(buffer, 2), 1u);
    EXPECT_EQ(buffer[0], '?');
    EXPECT_EQ(file.Read(buffer, 2), 0u);
}

TEST_F(KelUTF8FileTest, FailuresOfTheFileAreRaised) {
    CKelUTF8File file;
    try {
        file.WriteString("never open");
        FAIL() << "no exception";
    } catch (CFileException* e) {
        // The exception is caught by pointer and must be released with Delete.
        EXPECT_EQ(e->m_cause, CFileException::invalidFile);
        e->Delete();
    }

    const std::string path = m_dir / "text.txt";
    WriteFileText(path, kBom + "text");
    ASSERT_TRUE(file.Open(path.c_str(), CFile::modeRead));
    try {
        file.Read(nullptr, 4);  // as the base class does: no text goes through a null buffer
        FAIL() << "no exception";
    } catch (CInvalidArgException* e) {
        e->Delete();
    }
}

}  // namespace
