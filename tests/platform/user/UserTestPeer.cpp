// A small program for the window layer's tests, run as a separate process.
//
//   user_test_peer window TITLE
//       Creates a visible modeless dialog titled TITLE with a text control and a system menu
//       that ends with a separator and "&About Zelkar...", prints "ready 0x<handle>", and pumps
//       until WM_QUIT; then destroys its window, prints "quit <code>" and exits with the code.
//       SIGTERM / SIGINT end it like WM_QUIT. Its window answers the messages of PeerMessages.h.
//
//   user_test_peer raw-send [--as-uid UID] SOCKET HWND
//       Optionally switches to the user id, then writes one well-formed WM_COPYDATA record
//       straight to SOCKET and prints "answered", "dropped" (closed without a reply) or
//       "no-connect".
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel/last_error.h"
#include "platform/kernel/record_socket.h"
#include "platform/user/user.h"
#include "platform/user/message_record.h"
#include "tests/platform/user/PeerMessages.h"

namespace {

using namespace zelkar::test::peer;

struct PeerState {
    LRESULT copyCount = 0;
    LRESULT lastSize = 0;
    LRESULT badBlocks = 0;
    LRESULT boxResult = -1;
    LRESULT postedCount = 0;
    bool pingsInOrder = true;
};
PeerState g_state;

LRESULT OnCopyData(const COPYDATASTRUCT* block) {
    ++g_state.copyCount;
    if (block == nullptr) {
        return 0;
    }
    g_state.lastSize = block->cbData;
    const bool nullAsPromised = (block->cbData == 0) == (block->lpData == nullptr);
    const bool zeroAfter =
        block->cbData == 0 || static_cast<const char*>(block->lpData)[block->cbData] == '\0';
    if (!nullAsPromised || !zeroAfter) {
        ++g_state.badBlocks;
    }
    return BlockDigest(block->dwData, block->lpData, block->cbData);
}

// Opens /dev/null until the process may open no more (under a limit of its own, so that this
// takes few), then closes them again after `hold` on a thread of its own. The thread is made
// first and meets the descriptors under a plain lock: once they are taken, nothing may need one,
// and the sanitizers' checks of a virtual call do.
void HogDescriptors(std::chrono::milliseconds hold) {
    static std::mutex mutex;
    static std::vector<int> taken;
    std::thread([hold] {
        std::this_thread::sleep_for(hold);
        const std::lock_guard lock(mutex);
        for (const int fd : taken) {
            ::close(fd);
        }
        taken.clear();
    }).detach();
    const std::lock_guard lock(mutex);
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = std::min<rlim_t>(limit.rlim_cur, 64);
    ::setrlimit(RLIMIT_NOFILE, &limit);
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) {
        taken.push_back(fd);
    }
    std::printf("hogged %zu\n", taken.size());
    std::fflush(stdout);
}

// Answers through DWLP_MSGRESULT, as a dialog procedure does.
INT_PTR Answer(HWND hDlg, LRESULT result) {
    SetWindowLongPtrA(hDlg, DWLP_MSGRESULT, result);
    return TRUE;
}

INT_PTR PeerProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: {
            const HMENU menu = GetSystemMenu(hDlg, FALSE);
            AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
            AppendMenuA(menu, MF_STRING, kAboutCommand, kAboutItem);
            return TRUE;
        }
        case WM_COPYDATA:
            return Answer(hDlg, OnCopyData(reinterpret_cast<const COPYDATASTRUCT*>(lParam)));
        case kQueryCopyCount:
            return Answer(hDlg, g_state.copyCount);
        case kQueryLastSize:
            return Answer(hDlg, g_state.lastSize);
        case kQueryBadBlocks:
            return Answer(hDlg, g_state.badBlocks);
        case kOpenBox:
            g_state.boxResult = MessageBoxA(hDlg, kBoxText, kBoxCaption, MB_OK | MB_ICONSTOP);
            return Answer(hDlg, g_state.boxResult);
        case kQueryBoxResult:
            return Answer(hDlg, g_state.boxResult);
        case kPostedPing:
            g_state.pingsInOrder =
                g_state.pingsInOrder && wParam == static_cast<WPARAM>(g_state.postedCount);
            ++g_state.postedCount;
            return TRUE;
        case kQueryPostedCount:
            return Answer(hDlg, g_state.postedCount);
        case kQueryPingOrder:
            return Answer(hDlg, g_state.pingsInOrder ? 1 : 0);
        case kBusyFor:
            std::this_thread::sleep_for(std::chrono::milliseconds(wParam));
            return Answer(hDlg, 1);
        case kHogDescriptors:
            HogDescriptors(std::chrono::milliseconds(wParam));
            return TRUE;
        case kRetitle:
            return Answer(hDlg, SetWindowTextA(hDlg, std::string(wParam, 't').c_str()));
        case kDieNow:
            std::_Exit(3);
        case kExitNow:
            std::exit(5);
        default:
            return FALSE;
    }
}

int RunWindow(const char* title) {
    zelkar::user::PostQuitOnTerminationSignals();
    static const DLGITEMTEMPLATEDATA items[] = {
        {WC_STATIC, kTextControlId, WS_CHILD | WS_VISIBLE | SS_LEFT, 0, 7, 7, 100, 8, kControlText},
        {WC_BUTTON, IDOK, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 7, 20, 50, 14,
         "OK"},
    };
    const DLGTEMPLATEDATA dialog{WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE,
                                 0,
                                 10,
                                 10,
                                 120,
                                 40,
                                 nullptr,
                                 nullptr,
                                 title,
                                 8,
                                 0,
                                 0,
                                 1,
                                 "MS Shell Dlg",
                                 items};
    const HWND hWnd = CreateDialogIndirectParamA(nullptr, &dialog, nullptr, PeerProc, 0);
    if (hWnd == nullptr) {
        std::printf("failed %u\n", GetLastError());
        return 1;
    }
    std::printf("ready %p\n", static_cast<void*>(hWnd));
    std::fflush(stdout);
    MSG message{};
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    DestroyWindow(hWnd);
    std::printf("quit %d\n", static_cast<int>(message.wParam));
    std::fflush(stdout);
    return static_cast<int>(message.wParam);
}

int RawSend(int argc, char** argv) {
    int next = 2;
    if (argc > next + 1 && std::strcmp(argv[next], "--as-uid") == 0) {
        const auto uid = static_cast<uid_t>(std::strtoul(argv[next + 1], nullptr, 10));
        if (::setgid(uid) != 0 || ::setuid(uid) != 0) {
            std::printf("setuid-failed\n");
            return 1;
        }
        next += 2;
    }
    if (argc != next + 2) {
        return 2;
    }
    const zelkar::platform::UniqueFd fd = zelkar::platform::ConnectForRecords(argv[next]);
    if (!fd.IsValid()) {
        std::printf("no-connect\n");
        return 0;
    }
    const std::string text = "from another user";
    zelkar::user::RequestHeader header;
    header.hwnd = std::strtoull(argv[next + 1], nullptr, 0);
    header.message = WM_COPYDATA;
    header.lParam = 1;
    header.payloadSize = static_cast<std::uint32_t>(text.size());
    std::vector<std::uint8_t> record = zelkar::user::EncodeRequestHeader(header);
    record.insert(record.end(), text.begin(), text.end());
    std::vector<std::uint8_t> reply;
    const bool answered =
        zelkar::platform::SendRecord(fd.Get(), record.data(), record.size()) &&
        zelkar::platform::ReceiveRecord(fd.Get(), reply) == zelkar::platform::Received::Record &&
        reply.size() == zelkar::user::kReplyHeaderSize;
    std::printf(answered ? "answered\n" : "dropped\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "window") == 0) {
        return RunWindow(argv[2]);
    }
    if (argc >= 4 && std::strcmp(argv[1], "raw-send") == 0) {
        return RawSend(argc, argv);
    }
    std::fprintf(stderr,
                 "usage: user_test_peer window TITLE | raw-send [--as-uid UID] SOCKET HWND\n");
    return 2;
}
