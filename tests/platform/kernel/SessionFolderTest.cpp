// The session folder: made private when missing, and refused, with a reason a person can act
// on, when it exists but is not a private folder of the user.
#include "platform/kernel/session_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "tests/support/TempDir.h"

namespace zelkar::test {
namespace {

// ASSERT in a void helper returns only from the helper. The chmod gives the exact mode even where
// the umask cleared bits from the mode passed to mkdir.
void MakeFolder(const std::string& path, mode_t mode) {
    ASSERT_EQ(::mkdir(path.c_str(), mode), 0);
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);  // whatever the umask took away
}

TEST(SessionFolder, IsUsedWhenPrivateAndRefusedWithItsReasonOtherwise) {
    struct Case {
        const char* what;
        void (*make)(const std::string& runtime);  // prepares "<runtime>/zelkar"
        std::optional<std::string> refusal;
    };
    // Each case shapes <runtime>/zelkar and gives the refusal text it expects; std::nullopt means
    // the folder is accepted. Because 0710 is refused as well, any group bit counts, not only bits
    // for everyone.
    const Case cases[] = {
        {"missing: made private", [](const std::string&) {}, std::nullopt},
        {"private", [](const std::string& runtime) { MakeFolder(runtime + "/zelkar", 0700); },
         std::nullopt},
        {"open to everyone",
         [](const std::string& runtime) { MakeFolder(runtime + "/zelkar", 0755); },
         "the folder is open to other users (mode 0755)"},
        {"open to the group",
         [](const std::string& runtime) { MakeFolder(runtime + "/zelkar", 0710); },
         "the folder is open to other users (mode 0710)"},
        {"a symbolic link to a private folder",
         [](const std::string& runtime) {
             // The link points at a private folder yet is still refused for being a link, so the
             // target's mode doesn't decide.
             MakeFolder(runtime + "/real", 0700);
             ASSERT_EQ(::symlink("real", (runtime + "/zelkar").c_str()), 0);
         },
         "the folder is a symbolic link"},
        {"a file", [](const std::string& runtime) { std::ofstream(runtime + "/zelkar") << "x"; },
         "the folder is not a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh runtime folder for each case keeps one case's zelkar from reaching the next.
        TempDir runtime;
        c.make(runtime.Path());
        ScopedEnv env("XDG_RUNTIME_DIR", runtime.Path());
        const platform::SessionFolderCheck check = platform::CheckSessionFolder();
        // The checked path is always <XDG_RUNTIME_DIR>/zelkar, even when the folder is refused.
        EXPECT_EQ(check.path, runtime / "zelkar");
        EXPECT_EQ(check.refusal, c.refusal);
        // SessionFolder yields a value exactly when the check has no refusal.
        EXPECT_EQ(platform::SessionFolder().has_value(), !c.refusal.has_value());
        if (!c.refusal) {
            struct stat info {};
            ASSERT_EQ(::stat(check.path.c_str(), &info), 0);
            // Accepted folders, including the one made because it was missing, end with exactly
            // mode 0700 once the file-type bits are masked off.
            EXPECT_EQ(info.st_mode & 07777, 0700u);
        }
    }
}

TEST(SessionFolder, ThatCannotBeMadeIsRefusedWithTheCause) {
    TempDir runtime;
    // The runtime folder itself is missing, so zelkar can't be made in it, and the refusal carries
    // the system's message for that error.
    ScopedEnv env("XDG_RUNTIME_DIR", runtime / "missing");
    EXPECT_EQ(platform::CheckSessionFolder().refusal,
              "the folder cannot be created (No such file or directory)");
}

TEST(SessionFolder, OwnedByAnotherUserIsRefused) {
    // Only root can give the folder to uid 65534, so the test is skipped for other users.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root, to give the folder to another user (uid 65534)";
    }
    TempDir runtime;
    MakeFolder(runtime / "zelkar", 0700);
    ASSERT_EQ(::chown((runtime / "zelkar").c_str(), 65534, 65534), 0);
    ScopedEnv env("XDG_RUNTIME_DIR", runtime.Path());
    EXPECT_EQ(platform::CheckSessionFolder().refusal,
              "the folder is owned by another user (uid 65534)");
}

}  // namespace
}  // namespace zelkar::test
