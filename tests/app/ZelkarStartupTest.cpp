// The built zelkar as a process: start-up records, the hidden request window, its system menu,
// system commands and the About box, closing, what other processes may not change, and the ways
// it ends.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <regex>

#include "platform/kernel/last_error.h"
#include "platform/user/window_thread.h"
#include "tests/support/FileBytes.h"
#include "tests/support/LogRecords.h"
#include "tests/support/ProcessStatus.h"
#include "tests/support/TempDir.h"
#include "tests/tools/support/WaitUntil.h"
#include "tests/tools/support/ZelkarHelper.h"

namespace zelkar::test {
namespace {

using zelkar::user::PublishedWindow;

class ZelkarProcess : public testing::Test {
protected:
    HelperOptions Options() const { return HelperOptions{m_data.Path(), {}, {}, false, {}}; }

    // A window of the helper other than the request window, titled `title`, once it is shown.
    static std::optional<PublishedWindow> WaitForWindow(ZelkarHelper& helper,
                                                        const std::string& title) {
        std::optional<PublishedWindow> found;
        WaitUntil([&] {
            for (auto& window : helper.OtherWindows()) {
                if (window.title == title && window.visible) {
                    found = std::move(window);
                    return true;
                }
            }
            return false;
        });
        return found;
    }

    TempDir m_data;
};

TEST_F(ZelkarProcess, StartsWithTheBannerThenTheCountAndAHiddenEmptyWindow) {
    ZelkarHelper helper(Options());
    ASSERT_TRUE(helper.Started()) << helper.Process().Stderr();

    const auto records = ReadLogRecords(helper.InfoLogPath());
    ASSERT_GE(records.size(), 2u);
    // The build date as the compiler gives it: "Dec 23 2011", or "Dec  3 2011" before the 10th.
    const std::regex banner(R"(Parvela Img Start-{48})"
                            R"(Date=[A-Z][a-z]{2} [ 1-3]\d \d{4} \d{2}:\d{2}:\d{2} Ver=1\.0)");
    EXPECT_EQ(records[0].function, "CZelkarApp::InitInstance");
    EXPECT_EQ(records[0].line, 112);
    EXPECT_TRUE(std::regex_match(records[0].message, banner)) << records[0].message;
    EXPECT_EQ(records[1], (LogRecord{"CZelkarApp::InitInstance", 125, "cmd cnt=1", true}));
    EXPECT_TRUE(ReadLogRecords(helper.ErrorLogPath()).empty());

    const auto entry = helper.PublishedEntry();
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->title, "ZelkarWnd");
    EXPECT_EQ(entry->className, "#32770");
    EXPECT_EQ(entry->rect.left, 0);
    EXPECT_EQ(entry->rect.top, 0);
    EXPECT_EQ(entry->rect.right, 0);
    EXPECT_EQ(entry->rect.bottom, 0);
    EXPECT_FALSE(entry->visible);
    EXPECT_FALSE(entry->taskbarButton);
    EXPECT_EQ(entry->owner, nullptr);
    EXPECT_EQ(entry->style & 0xFFFF0000u, 0x80080000u) << "WS_POPUP | WS_SYSMENU, now hidden";
    EXPECT_EQ(entry->exStyle, 0x00040000u);

    // The About entry closes the system menu, behind a separator.
    const auto& menu = entry->systemMenu;
    ASSERT_GE(menu.size(), 2u);
    EXPECT_EQ(menu[menu.size() - 2].flags & MF_SEPARATOR, MF_SEPARATOR);
    EXPECT_EQ(menu.back().id, 0x0010u);
    EXPECT_EQ(menu.back().text, "&About Zelkar...");
}

TEST_F(ZelkarProcess, CountsTheCommandLineArgumentsIntoTheLog) {
    TempDir folder;
    const std::string spaced = folder / "Program Files/zelkar";
    struct Case {
        const char* what;
        std::optional<std::string> argv0;
        std::vector<std::string> arguments;
        int count;
    };
    const Case cases[] = {
        {"the program path alone", {}, {}, 1},
        {"a quoted program path with spaces", spaced, {}, 1},
        {"the path and two arguments", spaced, {"one", "two"}, 3},
        {"an argument with a space is one", {}, {"one two"}, 2},
        {"an empty argument is one", {}, {""}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir data;
        ZelkarHelper helper({data.Path(), c.arguments, c.argv0, false, {}});
        ASSERT_TRUE(helper.Started());
        const auto records = ReadLogRecords(helper.InfoLogPath());
        ASSERT_GE(records.size(), 2u);
        EXPECT_EQ(records[1].message, "cmd cnt=" + std::to_string(c.count));
        EXPECT_EQ(helper.Quit(), 0);
    }
}

TEST_F(ZelkarProcess, TheAboutCommandsOpenTheAboutBoxCentredWithItsTextsUntilOk) {
    ZelkarHelper helper(Options());
    ASSERT_TRUE(helper.Started());
    for (const char* command : {"0x0010", "0x001F", "0x1001F"}) {
        SCOPED_TRACE(command);
        // Sent: the sender waits until the box is closed.
        auto sender = StartRequestTool({"--window", helper.WindowText(), "--syscommand", command});
        const auto about = WaitForWindow(helper, "About Zelkar");
        ASSERT_TRUE(about.has_value());
        EXPECT_EQ(about->owner, helper.Window());
        EXPECT_NEAR(about->rect.left + about->rect.right, ::GetSystemMetrics(SM_CXSCREEN), 1);
        EXPECT_NEAR(about->rect.top + about->rect.bottom, ::GetSystemMetrics(SM_CYSCREEN), 1);

        const auto texts = RunRequestTool({"--text-of", "About Zelkar"});
        EXPECT_EQ(texts.exitCode, 0);
        EXPECT_NE(texts.out.find("Zelkar, Version 1.0"), std::string::npos) << texts.out;
        EXPECT_NE(texts.out.find("\tOK\n"), std::string::npos) << texts.out;
        EXPECT_TRUE(sender->IsRunning());

        EXPECT_EQ(RunRequestTool({"--dismiss", "About Zelkar"}).exitCode, 0);
        EXPECT_EQ(sender->WaitExit(kPatience), 0);
        EXPECT_TRUE(WaitUntil([&] { return helper.OtherWindows().empty(); }));
    }
}

TEST_F(ZelkarProcess, OtherSystemCommandsAndClosingLeaveItServing) {
    ZelkarHelper helper(Options());
    ASSERT_TRUE(helper.Started());
    const std::vector<std::vector<std::string>> commands = {
        {"--syscommand", "0x0020"},
        {"--syscommand", "0xF060"},  // SC_CLOSE: becomes WM_CLOSE, then the cancel command
        {"--close"},
    };
    for (const auto& command : commands) {
        SCOPED_TRACE(command.back());
        // A sent command returns only after its handling, which would have waited for an About
        // box to close: the sender's return shows none was opened.
        EXPECT_EQ(helper.Request(command).exitCode, 0);
        EXPECT_TRUE(helper.OtherWindows().empty());
        const auto entry = helper.PublishedEntry();
        ASSERT_TRUE(entry.has_value());
        EXPECT_FALSE(entry->visible);
        EXPECT_TRUE(helper.Process().IsRunning());
        // Still serving: a request is answered.
        EXPECT_EQ(helper.Request({"--text", "no-video*" + m_data / "out.bmp"}).exitCode, 0);
    }
}

// Another process cannot tell the window that it is being destroyed: those messages are refused,
// sent or posted, and the window goes on as before. It serves; closing it only hides it, and a
// hidden window stays published, so requests and a quit message still reach it.
TEST_F(ZelkarProcess, MessagesThatWouldDestroyTheWindowAreRefusedFromOtherProcesses) {
    const std::string video = std::string(ZELKAR_FIXTURE_VIDEOS) + "/seconds_10.mp4";
    ZelkarHelper helper(Options());
    ASSERT_TRUE(helper.Started());
    for (const UINT message : {WM_DESTROY, WM_NCDESTROY}) {
        SCOPED_TRACE(message);
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(::SendMessageA(helper.Window(), message, 0, 0), 0);
        EXPECT_NE(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS)) << "answered";
        EXPECT_TRUE(::PostMessageA(helper.Window(), message, 0, 0));  // written, then dropped
    }
    EXPECT_EQ(helper.Request({video, m_data / "first.bmp"}).exitCode, 0);
    EXPECT_EQ(helper.Request({"--syscommand", "0xF060"}).exitCode, 0);  // SC_CLOSE
    const auto entry = helper.PublishedEntry();
    ASSERT_TRUE(entry.has_value()) << "closing unpublished the window";
    EXPECT_FALSE(entry->visible);
    EXPECT_EQ(helper.Request({video, m_data / "second.bmp"}).exitCode, 0);
    EXPECT_EQ(helper.Request({"--quit"}).exitCode, 0);
    EXPECT_EQ(helper.Process().WaitExit(kPatience), 0);
}

TEST_F(ZelkarProcess, AQuitMessageOrATerminationSignalEndsItWithExitCodeZero) {
    for (const bool bySignal : {false, true}) {
        SCOPED_TRACE(bySignal ? "SIGTERM" : "WM_QUIT");
        ZelkarHelper helper(Options());
        ASSERT_TRUE(helper.Started());
        const HWND hWnd = helper.Window();
        if (bySignal) {
            helper.Process().Signal(SIGTERM);
        } else {
            EXPECT_EQ(helper.Request({"--quit"}).exitCode, 0);
        }
        EXPECT_EQ(helper.Process().WaitExit(kPatience), 0) << helper.Process().Stderr();
        EXPECT_FALSE(zelkar::user::ReadPublishedWindow(hWnd).has_value());
        EXPECT_FALSE(::IsWindow(hWnd));
    }
}

// A flood of posted messages: the helper takes one each pass of its loop, so what waits is bounded
// (past the bound the newest are dropped, with one line on standard error), and a quit message or
// a termination signal goes ahead of them, where behind them it would wait minutes.
TEST_F(ZelkarProcess, AFloodOfPostedMessagesIsBoundedAndHoldsBackNoQuit) {
    // Enough that the queue reaches its bound although the helper takes some meanwhile.
    constexpr std::size_t kPosted = zelkar::user::kMaxPostedMessages + 1000;
    const std::string fullQueue = "posted messages wait; newer ones are dropped";
    for (const bool bySignal : {true, false}) {
        SCOPED_TRACE(bySignal ? "SIGTERM" : "WM_QUIT");
        ZelkarHelper helper(Options());
        ASSERT_TRUE(helper.Started());
        for (std::size_t i = 0; i < kPosted; ++i) {
            ASSERT_TRUE(::PostMessageA(helper.Window(), WM_SYSCOMMAND, 0x0020, 0)) << i;
        }
        // Went on after a failure: the quit below is a check of its own.
        EXPECT_TRUE(WaitUntil(
            [&] { return helper.Process().Stderr().find(fullQueue) != std::string::npos; }));
        if (bySignal) {
            helper.Process().Signal(SIGTERM);
        } else {
            ASSERT_TRUE(::PostMessageA(helper.Window(), WM_QUIT, 0, 0));
        }
        EXPECT_EQ(helper.Process().WaitExit(std::chrono::seconds(10)), 0)
            << "the quit waited behind the posted messages";
        const std::string stderrText = helper.Process().Stderr();
        EXPECT_EQ(stderrText.find(fullQueue), stderrText.rfind(fullQueue)) << "said once";
    }
}

// The window's title is how requesters find it, and its icon is the helper's own: no other
// process changes them, and the icon it gives away is a handle, not an address in its memory.
TEST_F(ZelkarProcess, NoOtherProcessRenamesItOrSetsItsIconAndItsIconIsNoAddress) {
    ZelkarHelper helper(Options());
    ASSERT_TRUE(helper.Started());
    const HWND hWnd = helper.Window();
    const LRESULT icon = ::SendMessageA(hWnd, WM_GETICON, ICON_BIG, 0);
    ASSERT_NE(icon, 0);
    for (const LRESULT answer : {icon, ::SendMessageA(hWnd, WM_GETICON, ICON_SMALL, 0),
                                 ::SendMessageA(hWnd, WM_QUERYDRAGICON, 0, 0)}) {
        EXPECT_FALSE(IsMappedIn(helper.Process().Pid(), static_cast<std::uintptr_t>(answer)))
            << std::hex << answer;
    }

    for (const std::string& title : {std::string("Renamed"), std::string(1 << 20, 't')}) {
        SetLastError(ERROR_SUCCESS);
        EXPECT_FALSE(::SetWindowTextA(hWnd, title.c_str()));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    }
    for (const WPARAM which : {ICON_BIG, ICON_SMALL}) {
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(::SendMessageA(hWnd, WM_SETICON, which, 0x1234), 0);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
        EXPECT_TRUE(::PostMessageA(hWnd, WM_SETICON, which, 0x1234));  // written, then dropped
    }
    EXPECT_EQ(helper.Request({"--text", "no-video*" + m_data / "out.bmp"}).exitCode, 0);

    EXPECT_EQ(::FindWindowA(nullptr, "ZelkarWnd"), hWnd);
    char title[16] = {};
    EXPECT_EQ(::GetWindowTextA(hWnd, title, sizeof title), 9);
    EXPECT_STREQ(title, "ZelkarWnd");
    EXPECT_EQ(::SendMessageA(hWnd, WM_GETICON, ICON_BIG, 0), icon);
    EXPECT_EQ(::SendMessageA(hWnd, WM_GETICON, ICON_SMALL, 0), icon);
    EXPECT_EQ(helper.Quit(), 0);
}

TEST_F(ZelkarProcess, ItsIconIsTheDragIconAndItPaintsWhileMinimised) {
    ZelkarHelper helper(Options());
    ASSERT_TRUE(helper.Started());
    const LRESULT bigIcon = ::SendMessageA(helper.Window(), WM_GETICON, ICON_BIG, 0);
    const LRESULT smallIcon = ::SendMessageA(helper.Window(), WM_GETICON, ICON_SMALL, 0);
    EXPECT_NE(bigIcon, 0);
    EXPECT_EQ(smallIcon, bigIcon);
    EXPECT_EQ(::SendMessageA(helper.Window(), WM_QUERYDRAGICON, 0, 0), bigIcon);

    EXPECT_EQ(helper.Request({"--syscommand", "0xF020"}).exitCode, 0);  // SC_MINIMIZE
    ASSERT_TRUE(WaitUntil([&] {
        const auto entry = helper.PublishedEntry();
        return entry && entry->iconic;
    }));
    EXPECT_EQ(::SendMessageA(helper.Window(), WM_PAINT, 0, 0), 0);
    EXPECT_EQ(helper.Request({"--text", "no-video*" + m_data / "out.bmp"}).exitCode, 0);
    EXPECT_EQ(helper.Quit(), 0);
}

TEST_F(ZelkarProcess, TheBoxCaptionIsTheExecutablesFileNameWithoutFolderAndExtension) {
    TempDir folder;
    const std::string renamed = folder / "Thumb Maker.bin";
    std::filesystem::copy_file(ZelkarPath(), renamed);
    std::filesystem::permissions(renamed, std::filesystem::perms::owner_exec,
                                 std::filesystem::perm_options::add);

    SpawnOptions spawn;
    spawn.argv0 = "something-else";
    spawn.environment["XDG_DATA_HOME"] = m_data.Path();
    spawn.environment["ZELKAR_BOXES"] = std::nullopt;
    SpawnedProcess process(renamed, spawn);
    HWND hWnd = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
        for (const auto& window : zelkar::user::ListPublishedWindows()) {
            if (window.pid == process.Pid() && window.title == "ZelkarWnd") {
                hWnd = window.handle;
            }
        }
        return hWnd != nullptr;
    }));
    const char text[] = "no separator";
    COPYDATASTRUCT copyData{0, sizeof text, const_cast<char*>(text)};
    EXPECT_EQ(::SendMessageA(hWnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copyData)), 0);
    ::PostMessageA(hWnd, WM_QUIT, 0, 0);
    EXPECT_EQ(process.WaitExit(kPatience), 0);
    EXPECT_EQ(process.Stderr(), "Thumb Maker: Encountered an improper argument.\n");
}

TEST_F(ZelkarProcess, ServesWithoutALogFolder) {
    // The data folder is a file: the log folder cannot be made, and no record is written.
    const std::string notAFolder = m_data / "file";
    WriteFileText(notAFolder, "x");
    ZelkarHelper helper({notAFolder, {}, {}, false, {}});
    ASSERT_TRUE(helper.Started()) << helper.Process().Stderr();
    const std::string output = m_data / "out.bmp";
    EXPECT_EQ(helper.Request({"--text", m_data / "missing.mp4*" + output}).exitCode, 0);
    EXPECT_TRUE(std::filesystem::exists(output));
    EXPECT_EQ(helper.Quit(), 0);
}

// A helper that cannot publish its window, and so cannot be reached by a request or a quit
// message, names the reason and the folder in one line on standard error and ends with exit
// code 1 before its loop, after the banner and the count record, leaving nothing published.
struct UnpublishableCase {
    const char* name;
    const char* runtimeBelow;  // XDG_RUNTIME_DIR is this folder under a temporary one
    void (*make)(const std::string& runtime);  // prepares "<runtime>/zelkar"
    const char* reason;
    bool needsRoot;
};

void MakeFolder(const std::string& path, mode_t mode) {
    ASSERT_EQ(::mkdir(path.c_str(), mode), 0);
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);  // whatever the umask took away
}

class UnpublishableWindow : public testing::TestWithParam<UnpublishableCase> {};

TEST_P(UnpublishableWindow, EndsTheHelperBeforeItsLoopWithOneLineNamingReasonAndFolder) {
    const UnpublishableCase& c = GetParam();
    if (c.needsRoot && ::geteuid() != 0) {
        GTEST_SKIP() << "needs root, to give the folder to another user (uid 65534)";
    }
    TempDir temporary;
    const std::string runtime = temporary.Path() + c.runtimeBelow;
    if (runtime != temporary.Path()) {
        MakeFolder(runtime, 0700);
    }
    c.make(runtime);
    TempDir data;
    SpawnOptions spawn;
    spawn.environment["XDG_RUNTIME_DIR"] = runtime;
    spawn.environment["XDG_DATA_HOME"] = data.Path();
    spawn.environment["ZELKAR_BOXES"] = std::nullopt;
    SpawnedProcess helper(ZelkarPath(), spawn);

    EXPECT_EQ(helper.WaitExit(kPatience), 1);
    EXPECT_EQ(helper.Stderr(), "zelkar: cannot publish the request window in " + runtime +
                                   "/zelkar: " + c.reason + "\n");
    const auto records = ReadLogRecords(data / "Parvela/aplimg.log");
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].line, 112);
    EXPECT_EQ(records[1].message, "cmd cnt=1");
    for (const auto& item : std::filesystem::recursive_directory_iterator(temporary.Path())) {
        const std::string name = item.path().filename();
        EXPECT_FALSE(name.ends_with(".sock") || name.ends_with(".wnd")) << item.path();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Folders, UnpublishableWindow,
    testing::Values(
        UnpublishableCase{"OpenToOthers", "",
                          [](const std::string& runtime) { MakeFolder(runtime + "/zelkar", 0755); },
                          "the folder is open to other users (mode 0755)", false},
        UnpublishableCase{"SymbolicLinkToAGoodFolder", "",
                          [](const std::string& runtime) {
                              MakeFolder(runtime + "/real", 0700);
                              ASSERT_EQ(::symlink("real", (runtime + "/zelkar").c_str()), 0);
                          },
                          "the folder is a symbolic link", false},
        UnpublishableCase{"OwnedByAnotherUser", "",
                          [](const std::string& runtime) {
                              MakeFolder(runtime + "/zelkar", 0700);
                              ASSERT_EQ(::chown((runtime + "/zelkar").c_str(), 65534, 65534), 0);
                          },
                          "the folder is owned by another user (uid 65534)", true},
        UnpublishableCase{"SocketPathTooLong",
                          "/a-runtime-folder-whose-name-is-so-long-that-no-socket-address-can-"
                          "hold-a-path-inside-it",
                          [](const std::string&) {},
                          "the path of the message socket would be longer than 107 bytes", false}),
    [](const testing::TestParamInfo<UnpublishableCase>& info) {
        return std::string(info.param.name);
    });

}  // namespace
}  // namespace zelkar::test
