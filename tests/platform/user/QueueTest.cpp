// The thread's queue: posted messages, filters, the quit message, dispatch, and messages sent
// from another thread, which run on the window thread only while it pumps.
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "platform/kernel/last_error.h"
#include "platform/user/user.h"
#include "platform/user/window_thread.h"

namespace zelkar::test {
namespace {

// These are private to this file's own dialogs: RecordProc counts each kNote and stops the
// threaded test's pump on kDone.
constexpr UINT kNote = WM_USER + 20;
constexpr UINT kDone = WM_USER + 21;

// Records what RecordProc saw, shared by the handler and the tests. Only the threaded test resets
// it and reads the WM_COPYDATA fields.
struct Record {
    int notes = 0;
    long handlerThread = 0;
    std::string copied;
    bool done = false;
};
Record g_record;

// Handled messages return TRUE. A dialog procedure's own result goes through DWLP_MSGRESULT, so a
// WM_COPYDATA with dwData 41 should answer the sender with 42.
INT_PTR RecordProc(HWND hDlg, UINT message, WPARAM, LPARAM lParam) {
    switch (message) {
        case kNote:
            ++g_record.notes;
            return TRUE;
        case kDone:
            g_record.done = true;
            return TRUE;
        case WM_COPYDATA: {
            const auto* block = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
            // Keeps the kernel thread id of the handler, so the test can tell whether it ran on
            // the window thread or on the sender's.
            g_record.handlerThread = ::syscall(SYS_gettid);
            g_record.copied.assign(static_cast<const char*>(block->lpData), block->cbData);
            SetWindowLongPtrA(hDlg, DWLP_MSGRESULT, static_cast<LONG_PTR>(block->dwData) + 1);
            return TRUE;
        }
        default:
            return FALSE;
    }
}

// Creates a modeless popup dialog with no WS_VISIBLE style, driven by RecordProc. The title is set
// afterwards so FindWindowA can find the dialog by it. The last test expects nullptr when this is
// called from a thread other than the window thread.
HWND MakeWindow(const char* title) {
    static const DLGTEMPLATEDATA dialogTemplate{
        WS_POPUP, 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, 8, 0, 0, 1, "MS Shell Dlg", {}};
    const HWND hWnd = CreateDialogIndirectParamA(nullptr, &dialogTemplate, nullptr, RecordProc, 0);
    SetWindowTextA(hWnd, title);
    return hWnd;
}

// Takes out whatever earlier tests left, quit messages included, so that order checks start from
// an empty queue.
void EmptyQueue() {
    MSG message{};
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    }
}

TEST(Queue, PostedMessagesComeInOrderWithFiltersAndQuitLast) {
    EmptyQueue();
    const HWND first = MakeWindow("Queue One");
    const HWND second = MakeWindow("Queue Two");
    PostQuitMessage(9);  // taken only once nothing else waits
    ASSERT_TRUE(PostMessageA(first, kNote, 1, 0));
    ASSERT_TRUE(PostMessageA(second, kNote, 2, 0));
    ASSERT_TRUE(PostMessageA(nullptr, kDone, 3, 0));  // a thread message
    ASSERT_TRUE(PostMessageA(first, WM_USER + 30, 4, 0));

    MSG message{};
    // PM_NOREMOVE with a window filter only looks at the second window's note. The note stays
    // queued and still arrives in order in the loop below.
    ASSERT_TRUE(PeekMessageA(&message, second, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(message.wParam, 2u);
    // A message range filter removes the WM_USER + 30 message out of turn, which is why 4 is
    // missing from the order below.
    ASSERT_TRUE(PeekMessageA(&message, nullptr, WM_USER + 30, WM_USER + 30, PM_REMOVE));
    EXPECT_EQ(message.wParam, 4u);
    EXPECT_EQ(message.hwnd, first);

    std::vector<WPARAM> order;
    // GetMessageA returns 0 for WM_QUIT, so the loop ends with the quit message still held in
    // message. The thread message kDone counts in the order like the window messages.
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        order.push_back(message.wParam);
        DispatchMessageA(&message);
    }
    EXPECT_EQ(order, (std::vector<WPARAM>{1, 2, 3}));
    EXPECT_EQ(message.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(message.wParam, 9u);
    EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));

    DestroyWindow(first);
    DestroyWindow(second);
    // Posting to a destroyed handle is expected to fail and to set the last error.
    EXPECT_FALSE(PostMessageA(first, kNote, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

// A sender that keeps posting cannot make the queue grow without end, nor keep a quit message
// waiting behind what it posted.
TEST(Queue, HoldsABoundedNumberOfPostedMessagesAndAPostedQuitGoesAheadOfThem) {
    EmptyQueue();
    const HWND hWnd = MakeWindow("Queue Full");
    testing::internal::CaptureStderr();
    for (std::size_t i = 0; i < user::kMaxPostedMessages; ++i) {
        ASSERT_TRUE(PostMessageA(hWnd, kNote, i, 0)) << i;
    }
    // Two refusals but only one line in stderr: the notice is written once, not once for each
    // dropped message.
    for (int refused = 0; refused < 2; ++refused) {
        SetLastError(ERROR_SUCCESS);
        EXPECT_FALSE(PostMessageA(hWnd, kNote, 0, 0));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_QUOTA));
    }
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "zelkar: " + std::to_string(user::kMaxPostedMessages) +
                        " posted messages wait; newer ones are dropped until they have been "
                        "taken\n");

    ASSERT_TRUE(PostMessageA(hWnd, WM_QUIT, 5, 0));  // never refused
    ASSERT_TRUE(PostMessageA(hWnd, WM_QUIT, 6, 0));
    MSG message{};
    // Although posted last, the quit messages come first, in the order they were posted (5 then
    // 6), and only then the oldest note.
    for (const WPARAM code : {5u, 6u}) {
        ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
        EXPECT_EQ(message.message, static_cast<UINT>(WM_QUIT));
        EXPECT_EQ(message.wParam, code);
    }
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, kNote);
    EXPECT_EQ(message.wParam, 0u) << "the oldest comes first";
    // Taking one note freed exactly one slot.
    EXPECT_TRUE(PostMessageA(hWnd, kNote, 0, 0)) << "room again";
    EmptyQueue();
    DestroyWindow(hWnd);
}

TEST(Queue, MessageSentFromAnotherThreadRunsOnTheWindowThreadWhileItPumps) {
    EmptyQueue();
    g_record = {};
    const HWND hWnd = MakeWindow("Threaded Target");
    std::atomic<LRESULT> answer{0};
    std::string title(64, '\0');
    std::thread sender([&] {
        const std::string text = "across threads";
        COPYDATASTRUCT block{41, static_cast<DWORD>(text.size()), const_cast<char*>(text.data())};
        answer = SendMessageA(hWnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&block));
        title.resize(GetWindowTextA(hWnd, title.data(), static_cast<int>(title.size())));
        PostMessageA(hWnd, kDone, 0, 0);
    });
    MSG message{};
    // The loop ends on kDone, which the sender posts only after its send and its title read have
    // returned. GetMessageA is expected to run the sent WM_COPYDATA while it waits, without
    // returning it.
    while (!g_record.done && GetMessageA(&message, nullptr, 0, 0) > 0) {
        DispatchMessageA(&message);
    }
    sender.join();
    EXPECT_EQ(answer.load(), 42);
    EXPECT_EQ(g_record.copied, "across threads");
    EXPECT_EQ(g_record.handlerThread, ::syscall(SYS_gettid));
    EXPECT_EQ(title, "Threaded Target");
    DestroyWindow(hWnd);
}

TEST(Queue, OtherThreadsCannotPumpOrCreateWindows) {
    MakeWindow("Owner Thread");  // makes this thread the window thread, if no test did yet
    std::thread other([] {
        MSG message{};
        // A pump on a thread that is not the window thread fails with -1 instead of blocking.
        EXPECT_EQ(GetMessageA(&message, nullptr, 0, 0), -1);
        EXPECT_EQ(GetLastError(), ERROR_WINDOW_OF_OTHER_THREAD);
        EXPECT_EQ(MakeWindow("Stranger"), nullptr);
    });
    other.join();
    // The window made above was not kept, so it is found by its title in order to be destroyed.
    DestroyWindow(FindWindowA(nullptr, "Owner Thread"));
}

}  // namespace
}  // namespace zelkar::test
