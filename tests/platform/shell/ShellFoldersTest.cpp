/*
 * Checks SHGetSpecialFolderPathA for CSIDL_APPDATA. An absolute XDG_DATA_HOME is used as the
 * folder. Otherwise the folder is HOME plus .local/share, and the call makes it if it is missing.
 * ScopedEnv sets a variable for one scope, and TempDir supplies a fresh folder to point the
 * variables at.
 */
#include "platform/shell/shell_folders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/FileBytes.h"
#include "tests/support/TempDir.h"

namespace {

using zelkar::test::ScopedEnv;
using zelkar::test::TempDir;

// The buffer is returned whether the call succeeds or not. The failing cases below expect an empty
// string, so the function must clear the buffer when it fails.
std::string AppData(BOOL create, BOOL* ok = nullptr) {
    char path[MAX_PATH];
    const BOOL result = SHGetSpecialFolderPathA(nullptr, path, CSIDL_APPDATA, create);
    if (ok != nullptr) {
        *ok = result;
    }
    return path;
}

TEST(ShellFoldersTest, DataFolderFromTheEnvironment) {
    TempDir dir;
    {
        ScopedEnv data("XDG_DATA_HOME", dir.Path());
        EXPECT_EQ(AppData(FALSE), dir.Path());
    }
    // A relative XDG_DATA_HOME is not taken, so the result falls back to HOME plus .local/share.
    ScopedEnv data("XDG_DATA_HOME", "relative/ignored");
    ScopedEnv home("HOME", dir.Path());
    BOOL ok = FALSE;
    EXPECT_EQ(AppData(TRUE, &ok), dir / ".local/share");
    EXPECT_TRUE(ok);
    EXPECT_TRUE(zelkar::test::FileExists(dir / ".local/share"));
}

TEST(ShellFoldersTest, AMissingDataFolderIsMadeAsTheRoamingFolderAlwaysExists) {
    TempDir dir;
    // This folder does not exist yet. Even with create FALSE it is made, with permissions
    // owner_all only.
    ScopedEnv data("XDG_DATA_HOME", dir / "fresh/share");
    BOOL ok = FALSE;
    EXPECT_EQ(AppData(FALSE, &ok), dir / "fresh/share");
    EXPECT_TRUE(ok);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "fresh/share"));
    EXPECT_EQ(std::filesystem::status(dir / "fresh/share").permissions(),
              std::filesystem::perms::owner_all);
}

TEST(ShellFoldersTest, RefusesWhatDoesNotFit) {
    // One slash plus MAX_PATH characters, plus the NUL, is two more than a MAX_PATH buffer holds,
    // so the call fails.
    ScopedEnv data("XDG_DATA_HOME", "/" + std::string(MAX_PATH, 'd'));
    BOOL ok = TRUE;
    EXPECT_EQ(AppData(FALSE, &ok), "");
    EXPECT_FALSE(ok);
    char path[MAX_PATH] = "x";
    // For an id it does not serve, the function returns FALSE and overwrites the "x" with an empty
    // string.
    EXPECT_FALSE(SHGetSpecialFolderPathA(nullptr, path, 0x0005, FALSE));
    EXPECT_STREQ(path, "");
}

}  // namespace
