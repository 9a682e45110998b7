// Sending, posting and pumping messages (message_queue.h), and the marshalling of the messages
// whose parameters point at data when they travel between threads or processes.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/kernel/last_error.h"
#include "platform/user/message_client.h"
#include "platform/user/message_queue.h"
#include "platform/user/message_socket.h"
#include "platform/user/window.h"
#include "platform/user/window_registry.h"
#include "platform/user/window_thread.h"

namespace zelkar::user {
namespace {

// Packs a message into a request header: the handle is widened to 64 bits and lParam is cast to an
// unsigned 64-bit value, so pointer-sized values keep every bit; payloadSize and dwData are filled
// in only by SendAcross, for the messages that carry data.
RequestHeader HeaderFor(RequestKind kind, HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    RequestHeader header;
    header.kind = kind;
    header.hwnd = reinterpret_cast<std::uint64_t>(hWnd);
    header.message = message;
    header.wParam = wParam;
    header.lParam = static_cast<std::uint64_t>(lParam);
    return header;
}

// Sets the thread's last error and returns 0, so a failed send looks like a window procedure that
// returned 0; only GetLastError tells the two apart.
LRESULT Failed(DWORD error) {
    SetLastError(error);
    return 0;
}

// WM_COPYDATA, WM_SETTEXT, WM_GETTEXT and plain messages to a window of another thread or
// process. For the messages with data, the header's lParam only says whether the pointer was
// null.
LRESULT SendAcross(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    RequestHeader header = HeaderFor(RequestKind::Send, hWnd, message, wParam, lParam);
    const std::uint8_t* payload = nullptr;
    std::string text;
    // The block's bytes travel as the payload. A block larger than kMaxMessagePayload is refused,
    // and so is one with a nonzero cbData but a null lpData; a null block travels as a zero lParam
    // with no payload.
    if (message == WM_COPYDATA) {
        const auto* block = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        header.lParam = block != nullptr ? 1 : 0;
        if (block != nullptr) {
            if (block->cbData > kMaxMessagePayload ||
                (block->cbData != 0 && block->lpData == nullptr)) {
                return Failed(ERROR_INVALID_PARAMETER);
            }
            header.dwData = block->dwData;
            header.payloadSize = block->cbData;
            payload = static_cast<const std::uint8_t*>(block->lpData);
        }
    } else if (message == WM_SETTEXT) {
        header.lParam = lParam != 0 ? 1 : 0;
        if (lParam != 0) {
            // Copies the caller's text up to its terminating zero. The zero itself is not sent
            // because size() excludes it, and the receiver appends its own in DeliverSentRecord.
            text = reinterpret_cast<LPCSTR>(lParam);
            if (text.size() > kMaxMessagePayload) {
                return Failed(ERROR_INVALID_PARAMETER);
            }
            header.payloadSize = static_cast<std::uint32_t>(text.size());
            payload = reinterpret_cast<const std::uint8_t*>(text.data());
        }
    } else if (message == WM_GETTEXT) {
        // WM_GETTEXT sends no payload, only the buffer size. That size is capped at
        // kMaxMessagePayload, so the receiver's buffer of wParam + 1 bytes stays bounded.
        header.wParam = std::min<WPARAM>(wParam, kMaxMessagePayload);
        header.lParam = lParam != 0 ? 1 : 0;
    }
    const SendOutcome outcome = SendRequestRecord(ProcessOfHandle(hWnd), header, payload);
    if (outcome.error != 0) {
        return Failed(outcome.error);
    }
    // Copies the reply into the caller's buffer: at most header.wParam - 1 bytes plus a zero. For
    // example, with wParam 5 and an 11-byte reply, 4 bytes and a zero are written and 4 is
    // returned. With a zero wParam or a null buffer, nothing is written and the window's own
    // result is returned.
    if (message == WM_GETTEXT && lParam != 0 && header.wParam > 0) {
        const std::size_t copied = std::min<std::size_t>(outcome.payload.size(), header.wParam - 1);
        auto* buffer = reinterpret_cast<char*>(lParam);
        std::memcpy(buffer, outcome.payload.data(), copied);
        buffer[copied] = '\0';
        return static_cast<LRESULT>(copied);
    }
    return outcome.result;
}

}  // namespace

// Runs the window procedure for a request that arrived as a record. Pointer messages are rebuilt
// here around the received payload, and only WM_GETTEXT sends bytes back.
ReplyRecord DeliverSentRecord(const RequestHeader& header, std::vector<std::uint8_t>& payload) {
    ReplyRecord reply;
    const auto hWnd = reinterpret_cast<HWND>(header.hwnd);
    if (FindLocalWindow(hWnd) == nullptr) {
        reply.header.status = ReplyStatus::NoSuchWindow;
        return reply;
    }
    const auto wParam = static_cast<WPARAM>(header.wParam);
    const bool hasPointer = header.lParam != 0;
    LRESULT result = 0;
    switch (header.message) {
        case WM_COPYDATA: {
            const DWORD size = header.payloadSize;
            payload.push_back(0);  // a zero byte past the block: text readers cannot run off it
            // cbData keeps the size without the added zero. lpData stays null for an empty block,
            // as the sender's block may have had it.
            COPYDATASTRUCT block{header.dwData, size, size != 0 ? payload.data() : nullptr};
            result = CallWindowProcedure(hWnd, WM_COPYDATA, wParam,
                                         hasPointer ? reinterpret_cast<LPARAM>(&block) : 0);
            break;
        }
        case WM_SETTEXT: {
            // Appends a zero so the procedure receives a zero-terminated string.
            payload.push_back(0);
            result = CallWindowProcedure(hWnd, WM_SETTEXT, wParam,
                                         hasPointer ? reinterpret_cast<LPARAM>(payload.data()) : 0);
            break;
        }
        case WM_GETTEXT: {
            // The buffer holds one zero byte past the wParam bytes the procedure is told about.
            // The reported length is then clamped to [0, wParam - 1]: with wParam 10 and a result
            // of 25 it is 9, and a negative result gives 0. The zero is not sent back.
            std::vector<char> buffer(wParam + 1, '\0');
            result = CallWindowProcedure(hWnd, WM_GETTEXT, wParam,
                                         hasPointer ? reinterpret_cast<LPARAM>(buffer.data()) : 0);
            const std::size_t length =
                wParam == 0 ? 0 : std::clamp<LRESULT>(result, 0, static_cast<LRESULT>(wParam - 1));
            reply.payload.assign(buffer.begin(), buffer.begin() + static_cast<long>(length));
            break;
        }
        default:
            // Any other message carries wParam and lParam as plain numbers; nothing they point at
            // travels.
            result = CallWindowProcedure(hWnd, header.message, wParam,
                                         static_cast<LPARAM>(header.lParam));
            break;
    }
    reply.header.result = result;
    reply.header.payloadSize = static_cast<std::uint32_t>(reply.payload.size());
    return reply;
}

// The window's title is how requesters find it, and its icons are handles of its own process:
// another process must not change them.
bool MessageTakenOnlyFromOwnProcess(UINT message) {
    // Checks only these two messages; every other message is accepted from any process.
    return message == WM_SETTEXT || message == WM_SETICON;
}

void QueuePostedRecord(const RequestHeader& header) {
    const auto hWnd = reinterpret_cast<HWND>(header.hwnd);
    // A null handle is a message for the thread itself and is queued without any window lookup.
    if (hWnd != nullptr && FindLocalWindow(hWnd) == nullptr) {
        return;  // the window is gone: the message is dropped, as for a destroyed window
    }
    MSG message{};
    message.hwnd = hWnd;
    message.message = header.message;
    message.wParam = static_cast<WPARAM>(header.wParam);
    message.lParam = static_cast<LPARAM>(header.lParam);
    // The time is stamped when the message is queued in this process, not when the sender posted
    // it.
    message.time = MessageTime();
    QueuePostedMessage(message);
}

}  // namespace zelkar::user

using namespace zelkar::user;

// Four paths. A null handle fails. A handle of this process that names no window fails. On the
// window thread, the procedure is called directly. Otherwise, whether the caller is another thread
// of this process or the window belongs to another process, the message goes through a request
// record.
LRESULT SendMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    if (hWnd == nullptr) {
        return Failed(ERROR_INVALID_WINDOW_HANDLE);
    }
    if (IsHandleOfThisProcess(hWnd)) {
        if (FindLocalWindow(hWnd) == nullptr) {
            return Failed(ERROR_INVALID_WINDOW_HANDLE);
        }
        if (IsWindowThread()) {
            return CallWindowProcedure(hWnd, Msg, wParam, lParam);
        }
    }
    return SendAcross(hWnd, Msg, wParam, lParam);
}

BOOL PostMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    // Sync-only messages are refused before any handle lookup, even for a null handle.
    if (MessageIsSyncOnly(Msg)) {
        SetLastError(ERROR_MESSAGE_SYNC_ONLY);
        return FALSE;
    }
    if (hWnd == nullptr || IsHandleOfThisProcess(hWnd)) {
        if (hWnd != nullptr && FindLocalWindow(hWnd) == nullptr) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        // Local and thread messages go straight into this process's queue; a full queue is
        // reported as a quota error.
        if (!QueuePostedMessage(MSG{hWnd, Msg, wParam, lParam, MessageTime(), POINT{0, 0}})) {
            SetLastError(ERROR_NOT_ENOUGH_QUOTA);
            return FALSE;
        }
        return TRUE;
    }
    // Another process's windows are all published (top-level ones) or listed (their children).
    const DWORD error =
        !IsWindow(hWnd)
            ? ERROR_INVALID_WINDOW_HANDLE
            : PostRequestRecord(ProcessOfHandle(hWnd),
                                HeaderFor(RequestKind::Post, hWnd, Msg, wParam, lParam));
    // The error comes either from IsWindow rejecting the handle or from PostRequestRecord.
    if (error != 0) {
        SetLastError(error);
        return FALSE;
    }
    return TRUE;
}

void PostQuitMessage(int nExitCode) {
    QueueQuit(nExitCode);
}

BOOL PeekMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg) {
    if (lpMsg == nullptr || !EnsureWindowThread()) {
        return FALSE;
    }
    // Handles whatever has already arrived without waiting, so records that arrived earlier are
    // delivered and queued before the queue is searched; a message is removed only under
    // PM_REMOVE.
    ServeIncoming(0);
    const auto taken =
        TakePostedMessage(hWnd, wMsgFilterMin, wMsgFilterMax, (wRemoveMsg & PM_REMOVE) != 0);
    if (!taken) {
        return FALSE;
    }
    *lpMsg = *taken;
    return TRUE;
}

// Returns -1 for a null lpMsg or when no window thread is available.
BOOL GetMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax) {
    if (lpMsg == nullptr || !EnsureWindowThread()) {
        return -1;
    }
    // Each failed peek sleeps in ServeIncoming until something arrives, then peeks again. WM_QUIT
    // is returned like any other message but yields FALSE.
    while (!PeekMessageA(lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, PM_REMOVE)) {
        ServeIncoming(-1);
    }
    return lpMsg->message == WM_QUIT ? FALSE : TRUE;
}

// Creates no character messages and always reports that nothing was translated.
BOOL TranslateMessage(const MSG*) {
    return FALSE;
}

LRESULT DispatchMessageA(const MSG* lpMsg) {
    // Thread messages have no window procedure and are not dispatched.
    if (lpMsg == nullptr || lpMsg->hwnd == nullptr) {
        return 0;
    }
    return CallWindowProcedure(lpMsg->hwnd, lpMsg->message, lpMsg->wParam, lpMsg->lParam);
}
