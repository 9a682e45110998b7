// Message boxes: answered at once by default; with ZELKAR_BOXES=wait a real window that another
// process reads and ends, while its modal loop goes on serving.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "platform/user/user.h"
#include "tests/platform/user/PeerMessages.h"
#include "tests/platform/user/PeerWindow.h"
#include "tests/support/TempDir.h"

namespace zelkar::test {
namespace {

using namespace zelkar::test::peer;

TEST(MessageBox, ByDefaultWritesCaptionAndTextAndAnswersWithTheDefaultButton) {
    const std::size_t windowsBefore = user::ListPublishedWindows().size();
    testing::internal::CaptureStderr();
    const int okAnswer =
        MessageBoxA(nullptr, "Encountered an improper argument.", "zelkar", MB_ICONSTOP | MB_OK);
    const int okCancelAnswer = MessageBoxA(nullptr, "Sure?", nullptr, MB_OKCANCEL);
    const std::string written = testing::internal::GetCapturedStderr();
    EXPECT_EQ(okAnswer, IDOK);
    EXPECT_EQ(okCancelAnswer, IDOK);
    EXPECT_EQ(written, "zelkar: Encountered an improper argument.\nError: Sure?\n");
    EXPECT_EQ(user::ListPublishedWindows().size(), windowsBefore);  // no window was made
}

struct EndCase {
    const char* name;
    void (*end)(HWND box);
};

void EndWithCommand(HWND box) {
    PostMessageA(box, WM_COMMAND, IDOK, 0);
}
void EndWithClose(HWND box) {
    SendMessageA(box, WM_CLOSE, 0, 0);
}
void EndWithClick(HWND box) {
    SendMessageA(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
}
void EndWithSystemClose(HWND box) {
    SendMessageA(box, WM_SYSCOMMAND, SC_CLOSE, 0);
}

class WaitingBox : public testing::TestWithParam<EndCase> {};

TEST_P(WaitingBox, StaysOpenServingUntilAnotherProcessEndsIt) {
    ScopedEnv boxes("ZELKAR_BOXES", "wait");
    PeerWindow peer("Box Owner");

    // A sender on another thread asks the peer to open its box and stays blocked in the call.
    std::atomic<bool> returned{false};
    LRESULT answer = -1;
    std::thread sender([&] {
        answer = SendMessageA(peer.Handle(), kOpenBox, 0, 0);
        returned = true;
    });

    HWND box = nullptr;
    // The box is shown once its controls exist; before that its entry lists none.
    std::optional<user::PublishedWindow> entry;
    ASSERT_TRUE(WaitUntil([&] {
        box = FindWindowA("#32770", kBoxCaption);
        entry = box != nullptr ? user::ReadPublishedWindow(box) : std::nullopt;
        return entry.has_value() && entry->visible;
    }));
    EXPECT_TRUE(entry->isMessageBox);
    EXPECT_EQ(entry->boxType, MB_OK | MB_ICONSTOP);
    EXPECT_EQ(entry->owner, peer.Handle());
    EXPECT_EQ(entry->pid, peer.Pid());

    // Its texts, read through WM_GETTEXT: the box's modal loop answers.
    char text[64] = {};
    EXPECT_EQ(GetWindowTextA(box, text, sizeof text), static_cast<int>(strlen(kBoxCaption)));
    EXPECT_STREQ(text, kBoxCaption);
    GetWindowTextA(GetDlgItem(box, 0xFFFF), text, sizeof text);
    EXPECT_STREQ(text, kBoxText);
    GetWindowTextA(GetDlgItem(box, IDOK), text, sizeof text);
    EXPECT_STREQ(text, "OK");

    // The box's loop delivers requests to the owner window meanwhile, in full.
    const std::string request = "served inside the box";
    COPYDATASTRUCT block{1, static_cast<DWORD>(request.size()), const_cast<char*>(request.data())};
    EXPECT_EQ(SendMessageA(peer.Handle(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&block)),
              BlockDigest(1, request.data(), block.cbData));
    PostMessageA(peer.Handle(), kPostedPing, 0, 0);
    EXPECT_TRUE(WaitUntil([&] { return peer.Ask(kQueryPostedCount) == 1; }));
    EXPECT_FALSE(returned);  // still blocked: the box is open

    GetParam().end(box);
    sender.join();
    EXPECT_EQ(answer, IDOK);
    EXPECT_EQ(peer.Ask(kQueryBoxResult), IDOK);
    EXPECT_FALSE(IsWindow(box));
    EXPECT_EQ(FindWindowA(nullptr, kBoxCaption), nullptr);
    EXPECT_TRUE(IsWindow(peer.Handle()));
}

INSTANTIATE_TEST_SUITE_P(Ends, WaitingBox,
                         testing::Values(EndCase{"CommandWithButtonId", EndWithCommand},
                                         EndCase{"Close", EndWithClose},
                                         EndCase{"ClickOfDefaultButton", EndWithClick},
                                         EndCase{"SystemClose", EndWithSystemClose}),
                         [](const testing::TestParamInfo<EndCase>& info) {
                             return std::string(info.param.name);
                         });

// A box asked for while one is open is answered at once with its default button, so boxes never
// pile up inside each other, each holding the message that opened it; the open box stays.
TEST(WaitingBox, OneIsOpenAtATimeAndAnyFurtherOneIsAnsweredAtOnce) {
    ScopedEnv boxes("ZELKAR_BOXES", "wait");
    PeerWindow peer("One Box Owner");
    ASSERT_TRUE(PostMessageA(peer.Handle(), kOpenBox, 0, 0));
    HWND box = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (box = FindWindowA(nullptr, kBoxCaption)) != nullptr; }));

    for (int further = 0; further < 3; ++further) {
        // On a thread of its own, left behind should the box open and keep it waiting.
        auto answer = std::make_shared<std::atomic<LRESULT>>(-1);
        std::thread([answer, peerWindow = peer.Handle()] {
            *answer = SendMessageA(peerWindow, kOpenBox, 0, 0);
        }).detach();
        ASSERT_TRUE(WaitUntil([&] { return *answer != -1; })) << "a further box was opened";
        EXPECT_EQ(*answer, IDOK);
    }
    EXPECT_TRUE(IsWindow(box));
    std::size_t boxesOfThePeer = 0;
    for (const auto& window : user::ListPublishedWindows()) {
        boxesOfThePeer += window.pid == peer.Pid() && window.isMessageBox ? 1 : 0;
    }
    EXPECT_EQ(boxesOfThePeer, 1u);

    SendMessageA(box, WM_CLOSE, 0, 0);
    EXPECT_TRUE(WaitUntil([&] { return !IsWindow(box); }));
    EXPECT_EQ(peer.Ask(kQueryBoxResult), IDOK);
}

TEST(WaitingBoxQuit, QuitMessageEndsTheBoxAndThenTheProgram) {
    ScopedEnv boxes("ZELKAR_BOXES", "wait");
    PeerWindow peer("Quitting Box Owner");
    ASSERT_TRUE(PostMessageA(peer.Handle(), kOpenBox, 0, 0));
    ASSERT_TRUE(WaitUntil([&] { return FindWindowA(nullptr, kBoxCaption) != nullptr; }));
    ASSERT_TRUE(PostMessageA(peer.Handle(), WM_QUIT, 4, 0));
    // The box's loop takes the quit, ends the box and posts the quit again for the main loop.
    EXPECT_EQ(peer.Process().ReadLine(), "quit 4");
    EXPECT_EQ(peer.Process().Wait(), 4);
}

}  // namespace
}  // namespace zelkar::test
