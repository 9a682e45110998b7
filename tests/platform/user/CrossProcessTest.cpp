// Windows of one process reached from another: finding, sending, posting, quitting, dying.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include "platform/kernel/last_error.h"
#include "platform/user/user.h"
#include "platform/user/message_record.h"
#include "tests/platform/user/PeerMessages.h"
#include "tests/platform/user/PeerWindow.h"

namespace zelkar::test {
namespace {

using namespace zelkar::test::peer;

// The published entry of a window is a file named by its handle in 16 lowercase hex digits plus
// .wnd. For example, handle 0x1234 gives 0000000000001234.wnd, in the folder that
// user::PublishedWindowsFolder returns.
bool EntryExists(HWND hWnd) {
    char name[32];
    std::snprintf(name, sizeof name, "%016llx.wnd",
                  static_cast<unsigned long long>(reinterpret_cast<ULONG_PTR>(hWnd)));
    struct stat info {};
    return ::stat((user::PublishedWindowsFolder() + "/" + name).c_str(), &info) == 0;
}

// The tests expect this socket file to be gone once its process has ended.
bool SocketExists(pid_t pid) {
    struct stat info {};
    return ::stat(user::MessageSocketPath(pid).c_str(), &info) == 0;
}

TEST(CrossProcess, FindsThePeerWindowByTitleAndClassAndReadsItsEntry) {
    PeerWindow peer("Find Me");
    // Both class and title may be given or left null. Title matching ignores case, as the "find
    // ME" search shows, but a trailing space makes a different title.
    EXPECT_EQ(FindWindowA(nullptr, "Find Me"), peer.Handle());
    EXPECT_EQ(FindWindowA("#32770", "Find Me"), peer.Handle());
    EXPECT_EQ(FindWindowA("#32770", nullptr) != nullptr, true);
    EXPECT_EQ(FindWindowA("Button", "Find Me"), nullptr);
    EXPECT_EQ(FindWindowA(nullptr, "find ME"), peer.Handle());  // case does not matter
    EXPECT_EQ(FindWindowA(nullptr, "Find Me "), nullptr);
    // A search that finds nothing sets ERROR_FILE_NOT_FOUND.
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

    const auto entry = user::ReadPublishedWindow(peer.Handle());
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->pid, peer.Pid());
    EXPECT_EQ(entry->title, "Find Me");
    EXPECT_EQ(entry->className, "#32770");
    EXPECT_TRUE(entry->visible);
    EXPECT_TRUE(entry->taskbarButton);  // visible and unowned
    // Template 10, 10, 120 x 40 dialog units.
    EXPECT_EQ(entry->rect.left, 15);
    // The numbers show the dialog-unit scaling: horizontally 10 becomes 15 and 120 becomes 180, a
    // factor of 1.5. Vertically 10 becomes 16 and 40 becomes 65.
    EXPECT_EQ(entry->rect.top, 16);
    EXPECT_EQ(entry->rect.right - entry->rect.left, 180);
    EXPECT_EQ(entry->rect.bottom - entry->rect.top, 65);
    DWORD pid = 0;
    EXPECT_NE(GetWindowThreadProcessId(peer.Handle(), &pid), 0u);
    // The pid is the peer's, read from its entry, not the caller's.
    EXPECT_EQ(pid, static_cast<DWORD>(peer.Pid()));
    EXPECT_TRUE(IsWindow(peer.Handle()));
    EXPECT_TRUE(IsWindowVisible(peer.Handle()));
}

TEST(CrossProcess, SystemMenuEndsWithSeparatorAndAboutItem) {
    PeerWindow peer("Menu Peer");
    const auto entry = user::ReadPublishedWindow(peer.Handle());
    ASSERT_TRUE(entry.has_value());
    const auto& menu = entry->systemMenu;
    ASSERT_GE(menu.size(), 2u);
    // The menu is checked from its end. A separator and the About item follow the default items,
    // and the last of those is SC_CLOSE.
    EXPECT_EQ(menu[menu.size() - 2].flags, MF_SEPARATOR);
    EXPECT_EQ(menu.back().flags, MF_STRING);
    EXPECT_EQ(menu.back().id, kAboutCommand);
    EXPECT_EQ(menu.back().text, kAboutItem);
    EXPECT_EQ(menu[menu.size() - 3].id, SC_CLOSE);  // the default items come first
}

// Texts are read from another process; its window's title, by which others find it, is its own
// to set.
TEST(CrossProcess, TextsOfWindowAndControlsAreReadAcrossButNotWritten) {
    PeerWindow peer("Texts Peer");
    char text[64] = {};
    // The return is the copied length without the NUL: 10 for "Texts Peer". With a 6-byte buffer,
    // 5 characters plus the NUL fit.
    EXPECT_EQ(GetWindowTextA(peer.Handle(), text, sizeof text), 10);
    EXPECT_STREQ(text, "Texts Peer");
    EXPECT_EQ(GetWindowTextA(peer.Handle(), text, 6), 5);  // cut to the buffer
    EXPECT_STREQ(text, "Texts");

    const HWND control = GetDlgItem(peer.Handle(), kTextControlId);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(GetWindowTextA(control, text, sizeof text), static_cast<int>(strlen(kControlText)));
    EXPECT_STREQ(text, kControlText);

    SetLastError(ERROR_SUCCESS);
    // Setting the text of another process's window fails with ERROR_ACCESS_DENIED. The title stays
    // unchanged, so the search by the old title still works.
    EXPECT_FALSE(SetWindowTextA(peer.Handle(), "Renamed"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_FALSE(SetWindowTextA(control, "Renamed"));
    EXPECT_EQ(FindWindowA(nullptr, "Texts Peer"), peer.Handle());
    EXPECT_EQ(GetWindowTextLengthA(control), static_cast<int>(strlen(kControlText)));

    // The peer renames itself: the new title is what others see.
    EXPECT_EQ(SendMessageA(peer.Handle(), kRetitle, 3, 0), TRUE);
    EXPECT_EQ(FindWindowA(nullptr, "ttt"), peer.Handle());
    EXPECT_EQ(FindWindowA(nullptr, "Texts Peer"), nullptr);
}

struct CopyCase {
    const char* name;
    DWORD size;
    ULONG_PTR dwData;
};

class CopyDataRoundTrip : public testing::TestWithParam<CopyCase> {
protected:
    // One peer serves the whole suite, so each test reads the counters before and after instead of
    // assuming zero.
    static void SetUpTestSuite() { s_peer = std::make_unique<PeerWindow>("Copy Peer"); }
    static void TearDownTestSuite() { s_peer.reset(); }
    static std::unique_ptr<PeerWindow> s_peer;
};
std::unique_ptr<PeerWindow> CopyDataRoundTrip::s_peer;

TEST_P(CopyDataRoundTrip, HandlerSeesTheBytesAndItsAnswerComesBack) {
    PeerWindow& peer = *s_peer;
    const CopyCase& c = GetParam();
    std::vector<char> bytes(c.size);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // (i*131+7)%251 lies in 0..250, so adding 1 keeps each byte in 1..251. For example, i = 0
        // gives 8.
        bytes[i] = static_cast<char>((i * 131 + 7) % 251 + 1);  // no zero byte inside
    }
    const LRESULT before = peer.Ask(kQueryCopyCount);
    // An empty block passes a null data pointer.
    COPYDATASTRUCT block{c.dwData, c.size, c.size != 0 ? bytes.data() : nullptr};
    const LRESULT answer =
        SendMessageA(peer.Handle(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&block));
    // The answer is the handler's digest of what it received: the call returned after the
    // handler had run on exactly these bytes.
    EXPECT_EQ(answer, BlockDigest(c.dwData, bytes.data(), c.size));
    EXPECT_EQ(peer.Ask(kQueryCopyCount), before + 1);
    EXPECT_EQ(peer.Ask(kQueryLastSize), static_cast<LRESULT>(c.size));
    EXPECT_EQ(peer.Ask(kQueryBadBlocks), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, CopyDataRoundTrip,
    testing::Values(CopyCase{"Empty", 0, 0}, CopyCase{"OneByte", 1, 0x12345678},
                    CopyCase{"OverOneReadChunk", 65536 + 3, ~ULONG_PTR{0}},
                    CopyCase{"FourMebibytes", 4u * 1024 * 1024, 42},
                    CopyCase{"AtTheLimit", static_cast<DWORD>(user::kMaxMessagePayload), 7}),
    [](const testing::TestParamInfo<CopyCase>& info) { return std::string(info.param.name); });

TEST(CrossProcess, BlockOverTheLimitIsRefusedBySender) {
    PeerWindow peer("Limit Peer");
    // cbData is one past the limit. The peer's copy count stays 0, so nothing reached it.
    COPYDATASTRUCT block{0, static_cast<DWORD>(user::kMaxMessagePayload + 1), &block};
    SetLastError(0);
    EXPECT_EQ(SendMessageA(peer.Handle(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&block)), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(peer.Ask(kQueryCopyCount), 0);
}

TEST(CrossProcess, PostedMessagesArriveInOrderAndQuitEndsThePeer) {
    PeerWindow peer("Post Peer");
    constexpr int kPings = 50;
    for (int i = 0; i < kPings; ++i) {
        ASSERT_TRUE(PostMessageA(peer.Handle(), kPostedPing, static_cast<WPARAM>(i), 0));
    }
    // WM_COPYDATA cannot be posted: the call fails with ERROR_MESSAGE_SYNC_ONLY.
    EXPECT_FALSE(PostMessageA(peer.Handle(), WM_COPYDATA, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_MESSAGE_SYNC_ONLY);
    // PostMessageA returns before the peer handles the ping, so the test waits until all 50 are
    // counted. kQueryPingOrder must then answer 1.
    ASSERT_TRUE(WaitUntil([&] { return peer.Ask(kQueryPostedCount) == kPings; }));
    EXPECT_EQ(peer.Ask(kQueryPingOrder), 1);

    // WM_QUIT's wParam 7 becomes the peer's exit code. On the way out the peer removes its entry
    // and its socket.
    ASSERT_TRUE(PostMessageA(peer.Handle(), WM_QUIT, 7, 0));
    EXPECT_EQ(peer.Process().ReadLine(), "quit 7");
    EXPECT_EQ(peer.Process().Wait(), 7);
    EXPECT_FALSE(EntryExists(peer.Handle()));
    EXPECT_FALSE(SocketExists(peer.Pid()));
    EXPECT_EQ(FindWindowA(nullptr, "Post Peer"), nullptr);
}

TEST(CrossProcess, TerminationSignalsPostQuitWithExitCodeZero) {
    // SIGTERM and SIGINT each end the peer through a quit with code 0, so it cleans up like a
    // normal quit.
    for (const int signal : {SIGTERM, SIGINT}) {
        PeerWindow peer("Signal Peer");
        ASSERT_EQ(::kill(peer.Pid(), signal), 0);
        EXPECT_EQ(peer.Process().ReadLine(), "quit 0");
        EXPECT_EQ(peer.Process().Wait(), 0) << "signal " << signal;
        EXPECT_FALSE(EntryExists(peer.Handle()));
    }
}

TEST(CrossProcess, EntriesOfADeadProcessAreIgnoredAndCleaned) {
    PeerWindow peer("Doomed Peer");
    const HWND hWnd = peer.Handle();
    peer.Process().Kill(SIGKILL);
    peer.Process().Wait();
    ASSERT_TRUE(EntryExists(hWnd));  // nobody removed it: the process had no chance
    // The search finds the entry's process dead, skips the entry, and removes it along with the
    // socket, as the next checks show.
    EXPECT_EQ(FindWindowA(nullptr, "Doomed Peer"), nullptr);
    EXPECT_FALSE(EntryExists(hWnd));
    EXPECT_FALSE(SocketExists(peer.Pid()));
    EXPECT_FALSE(IsWindow(hWnd));

    SetLastError(0);
    // Sending or posting to a dead process's window fails with ERROR_INVALID_WINDOW_HANDLE.
    EXPECT_EQ(SendMessageA(hWnd, kQueryCopyCount, 0, 0), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_FALSE(PostMessageA(hWnd, kPostedPing, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

// A child made by fork() without exec is a process of its own: its windows carry its own start
// time, so readers do not take them for the entries of a dead process.
TEST(CrossProcess, WindowOfAForkedChildIsFoundFromTheParent) {
    const HWND own = CreateWindowExA(0, WC_DIALOG, "Fork Parent", WS_POPUP, 0, 0, 10, 10, nullptr,
                                     nullptr, nullptr, nullptr);
    ASSERT_NE(own, nullptr);  // the parent has published before it forks
    // The created pipe tells the parent that the child's window exists. The release pipe keeps the
    // child, and its window, alive until the parent has looked it up.
    int created[2];
    int release[2];
    ASSERT_EQ(::pipe(created), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t child = ::fork();
    // The child leaves through _exit, so it never returns into the test runner; exit code 2
    // reports a failed pipe call.
    if (child == 0) {
        const HWND hWnd = CreateWindowExA(0, WC_DIALOG, "Forked Child", WS_POPUP, 0, 0, 10, 10,
                                          nullptr, nullptr, nullptr, nullptr);
        const char made = hWnd != nullptr ? 1 : 0;
        char go = 0;
        if (::write(created[1], &made, 1) != 1 || ::read(release[0], &go, 1) < 0) {
            ::_exit(2);
        }
        DestroyWindow(hWnd);
        ::_exit(0);
    }
    ASSERT_GT(child, 0);
    char made = 0;
    ASSERT_EQ(::read(created[0], &made, 1), 1);
    EXPECT_EQ(made, 1);
    const HWND found = FindWindowA(nullptr, "Forked Child");
    EXPECT_NE(found, nullptr);
    DWORD pid = 0;
    GetWindowThreadProcessId(found, &pid);
    // The entry records the child's pid, not the parent's, even though the child started as a copy
    // of the parent.
    EXPECT_EQ(pid, static_cast<DWORD>(child));
    ASSERT_EQ(::write(release[1], "x", 1), 1);
    int status = -1;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    // Status 0 means the child got through both pipe calls and exited normally.
    EXPECT_EQ(status, 0);
    for (const int fd : {created[0], created[1], release[0], release[1]}) {
        ::close(fd);
    }
    DestroyWindow(own);
}

TEST(CrossProcess, ProcessEndingWithoutDestroyingItsWindowTakesTheEntryAlong) {
    PeerWindow peer("Exiting Peer");
    // kExitNow makes the peer exit with code 5 without destroying its window, and its entry and
    // socket are still gone afterwards.
    ASSERT_TRUE(PostMessageA(peer.Handle(), kExitNow, 0, 0));
    EXPECT_EQ(peer.Process().Wait(), 5);
    EXPECT_FALSE(EntryExists(peer.Handle()));
    EXPECT_FALSE(SocketExists(peer.Pid()));
}

TEST(CrossProcess, PostingToAWindowThatIsGoneFails) {
    PeerWindow peer("Posting Peer");
    const HWND control = GetDlgItem(peer.Handle(), kTextControlId);
    // A child control's handle also accepts posted messages.
    EXPECT_TRUE(PostMessageA(control, WM_NULL, 0, 0));  // children are reachable too
    // A handle offset 1000 from the peer's, on which the test expects no window.
    const auto bogus = reinterpret_cast<HWND>(reinterpret_cast<ULONG_PTR>(peer.Handle()) + 1000);
    SetLastError(0);
    EXPECT_FALSE(PostMessageA(bogus, kPostedPing, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST(CrossProcess, SenderWhoseTargetDiesDuringTheCallGetsZeroAndAnError) {
    PeerWindow peer("Dying Peer");
    SetLastError(0);
    // The peer dies while handling kDieNow, with exit code 3. The blocked sender gets 0 and
    // ERROR_INVALID_WINDOW_HANDLE instead of waiting forever.
    EXPECT_EQ(SendMessageA(peer.Handle(), kDieNow, 0, 0), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_EQ(peer.Process().Wait(), 3);
}

TEST(CrossProcess, UnknownWindowOfALiveProcessIsReportedAsSuch) {
    PeerWindow peer("Live Peer");
    const auto bogus = reinterpret_cast<HWND>(reinterpret_cast<ULONG_PTR>(peer.Handle()) + 1000);
    SetLastError(0);
    // The owning process is alive, yet an unknown handle gives the same error as a handle of a
    // dead process.
    EXPECT_EQ(SendMessageA(bogus, kQueryCopyCount, 0, 0), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_EQ(peer.Ask(kQueryCopyCount), 0);  // the peer still serves
}

}  // namespace
}  // namespace zelkar::test
