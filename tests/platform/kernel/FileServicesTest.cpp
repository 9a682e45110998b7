/*
 * Checks the Windows-style file calls against a real folder. SetUp runs before each test body and
 * gives it a fresh TempDir holding a file named "file" with the text "content" and an empty
 * subfolder named "folder". Each check reads GetLastError right after the call it belongs to,
 * because a later call may change the error. The tests cover attributes, one-level directory
 * creation, copying with and without overwrite, and deletion of files but not folders.
 */
#include "platform/kernel/file_services.h"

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

class FileServicesTest : public testing::Test {
protected:
    // Runs before every test, so each test starts from the same two entries. The results of
    // WriteFileText and mkdir aren't checked here, so a failure shows up only as failures in the
    // tests.
    void SetUp() override {
        WriteFileText(m_dir / "file", "content");
        ::mkdir((m_dir / "folder").c_str(), 0700);
    }
    TempDir m_dir;
};

TEST_F(FileServicesTest, Attributes) {
    struct Case {
        std::string path;
        DWORD attributes;
        DWORD error;
    };
    // A missing last component gives ERROR_FILE_NOT_FOUND, while a missing folder earlier in the
    // path gives ERROR_PATH_NOT_FOUND. A plain file reports FILE_ATTRIBUTE_NORMAL and nothing
    // else.
    const Case cases[] = {
        {m_dir / "file", FILE_ATTRIBUTE_NORMAL, 0},
        {m_dir / "folder", FILE_ATTRIBUTE_DIRECTORY, 0},
        {m_dir / "missing", INVALID_FILE_ATTRIBUTES, ERROR_FILE_NOT_FOUND},
        {m_dir / "missing/deeper", INVALID_FILE_ATTRIBUTES, ERROR_PATH_NOT_FOUND},
    };
    for (const auto& c : cases) {
        // The error is cleared first, so the 0 expected for existing entries proves the call left
        // it alone rather than inheriting it from the previous case.
        SetLastError(0);
        EXPECT_EQ(GetFileAttributesA(c.path.c_str()), c.attributes) << c.path;
        EXPECT_EQ(GetLastError(), c.error) << c.path;
    }
}

TEST_F(FileServicesTest, CreateDirectoryMakesOneLevel) {
    EXPECT_TRUE(CreateDirectoryA((m_dir / "new").c_str(), nullptr));
    EXPECT_EQ(GetFileAttributesA((m_dir / "new").c_str()), FILE_ATTRIBUTE_DIRECTORY);
    // Creating over an existing name fails with ERROR_ALREADY_EXISTS, whether that name is a
    // folder or a file.
    EXPECT_FALSE(CreateDirectoryA((m_dir / "new").c_str(), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_FALSE(CreateDirectoryA((m_dir / "file").c_str(), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    // Only one level is made. Because "a" is missing, "a/b" fails with ERROR_PATH_NOT_FOUND
    // instead of creating both folders.
    EXPECT_FALSE(CreateDirectoryA((m_dir / "a/b").c_str(), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST_F(FileServicesTest, CopyReplacesOrRefuses) {
    // The target starts longer than "content", so reading back exactly "content" shows that the
    // copy truncates the target rather than writing over its start.
    WriteFileText(m_dir / "target", "a much longer old text");
    EXPECT_TRUE(CopyFileA((m_dir / "file").c_str(), (m_dir / "target").c_str(), FALSE));
    EXPECT_EQ(ReadFileText(m_dir / "target"), "content");
    WriteFileText(m_dir / "file", "changed");
    // With the fail-if-exists flag set to TRUE, the copy is refused with ERROR_FILE_EXISTS. The
    // target keeps the earlier "content", not the source's new "changed".
    EXPECT_FALSE(CopyFileA((m_dir / "file").c_str(), (m_dir / "target").c_str(), TRUE));
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
    EXPECT_EQ(ReadFileText(m_dir / "target"), "content");

    struct Failure {
        std::string from;
        std::string to;
        DWORD error;
    };
    // Copying onto a folder or from a folder gives ERROR_ACCESS_DENIED. Copying a file onto
    // itself, even when spelled "./file", gives ERROR_SHARING_VIOLATION, so the check compares the
    // files and not the path text.
    const Failure failures[] = {
        {m_dir / "missing", m_dir / "x", ERROR_FILE_NOT_FOUND},
        {m_dir / "file", m_dir / "folder", ERROR_ACCESS_DENIED},
        {m_dir / "file", m_dir / "nowhere/x", ERROR_PATH_NOT_FOUND},
        {m_dir / "folder", m_dir / "x", ERROR_ACCESS_DENIED},
        {m_dir / "file", m_dir / "file", ERROR_SHARING_VIOLATION},
        {m_dir / "file", m_dir / "./file", ERROR_SHARING_VIOLATION},
    };
    for (const auto& f : failures) {
        EXPECT_FALSE(CopyFileA(f.from.c_str(), f.to.c_str(), FALSE)) << f.from << " " << f.to;
        EXPECT_EQ(GetLastError(), f.error) << f.from << " " << f.to;
    }
    // None of the failed copies, including the one from a missing source, may leave a partial "x"
    // behind.
    EXPECT_FALSE(FileExists(m_dir / "x"));
    EXPECT_EQ(ReadFileText(m_dir / "file"), "changed");  // a copy onto itself loses nothing
}

TEST_F(FileServicesTest, DeleteRemovesFilesOnly) {
    EXPECT_TRUE(DeleteFileA((m_dir / "file").c_str()));
    EXPECT_FALSE(FileExists(m_dir / "file"));
    EXPECT_FALSE(DeleteFileA((m_dir / "file").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    // A folder is not deleted: the call fails with ERROR_ACCESS_DENIED and the folder stays.
    EXPECT_FALSE(DeleteFileA((m_dir / "folder").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(FileExists(m_dir / "folder"));
}

}  // namespace
