// Fuzzes the receiving side of the message socket. Each input is what a peer of the same user
// writes on one connection to this process's socket: it goes through the real socket, the reading
// and header decoding of ServeIncoming and the delivery to a dialog of this process, and whatever
// comes back on the connection is read.
//
// Checked besides "no crash and no sanitizer report":
//   - a header the decoder accepts encodes back to the same 56 bytes;
//   - once the peer has stopped writing, the connection is finished (answered or closed);
//   - a whole, well-formed sent frame gets one well-formed reply, status Ok exactly when its
//     window exists, and anything else gets no reply at all;
//   - WM_COPYDATA reaches the dialog with exactly the frame's body and a zero byte after it;
//   - a whole posted frame for a live window (or for none) is queued with its own numbers.
//
// The input is the wire bytes with one change, so that seeds made at build time can name a window
// whose handle is known only at run time: the dialog's handle is added to the header's window
// field (bytes 8 to 15) before the bytes are written. 0 there names the dialog, 1 and 2 its
// controls.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/kernel/unique_fd.h"
#include "platform/user/message_socket.h"
#include "platform/user/user.h"
#include "platform/user/wire_frame.h"
#include "tests/fuzz/support/FuzzFolder.h"
#include "tests/fuzz/support/Require.h"

namespace {

using namespace zelkar::user;
using zelkar::fuzz::Fail;
using zelkar::fuzz::Require;
using zelkar::platform::UniqueFd;
using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kWindowFieldOffset = 8;
// The first bytes are written, and served, on their own: the receiver must put a header together
// from pieces.
constexpr std::size_t kFirstPiece = 20;
// Passes of ServeIncoming (each waits at most 1 ms for something to do) after which a connection
// whose peer has stopped writing counts as never finished.
constexpr int kMaxServePasses = 5000;
constexpr int kMaxPostedMessages = 1000;

const DLGITEMTEMPLATEDATA kItems[] = {
    {WC_STATIC, 10, WS_VISIBLE | SS_LEFT, 0, 4, 4, 40, 8, "Label"},
    {WC_BUTTON, IDOK, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 4, 16, 40, 14, "OK"},
};

const DLGTEMPLATEDATA kTemplate = {
    .style = WS_POPUP | WS_VISIBLE | WS_SYSMENU,
    .exStyle = 0,
    .x = 0,
    .y = 0,
    .cx = 60,
    .cy = 40,
    .menu = nullptr,
    .windowClass = nullptr,
    .caption = "Fuzz",
    .pointSize = 8,
    .weight = 0,
    .italic = 0,
    .charSet = 1,
    .typeFace = "MS Shell Dlg",
    .items = kItems,
};

// What the dialog procedure saw of WM_COPYDATA.
struct CopyDelivery {
    bool seen = false;
    bool hadBlock = false;
    Bytes bytes;
};
CopyDelivery g_copy;

INT_PTR FuzzDialogProc(HWND hDlg, UINT message, WPARAM, LPARAM lParam) {
    if (message != WM_COPYDATA) {
        return FALSE;  // the default dialog processing, as for any dialog
    }
    g_copy.seen = true;
    const auto* block = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    g_copy.hadBlock = block != nullptr;
    if (block != nullptr) {
        const auto* data = static_cast<const std::uint8_t*>(block->lpData);
        Require((block->cbData == 0) == (data == nullptr),
                "WM_COPYDATA: lpData is null exactly when cbData is 0");
        if (data != nullptr) {
            g_copy.bytes.assign(data, data + block->cbData);
            Require(data[block->cbData] == 0, "WM_COPYDATA: a zero byte follows the block");
        }
    }
    SetWindowLongPtrA(hDlg, DWLP_MSGRESULT, static_cast<LONG_PTR>(g_copy.bytes.size()));
    return TRUE;
}

std::string TextOf(HWND hWnd) {
    char text[64] = {};
    GetWindowTextA(hWnd, text, sizeof text);
    return text;
}

// One dialog serves the inputs while it stays as it was made. An input that changed it (closed,
// hid or resized it, set a text or an icon, destroyed a control) gets it made again before the
// next one, so no input depends on what an earlier one did, and the common input pays for no
// window creation.
class FuzzDialog {
public:
    HWND Ready() {
        if (!AsMade()) {
            if (IsWindow(m_hWnd)) {
                DestroyWindow(m_hWnd);
            }
            m_hWnd = CreateDialogIndirectParamA(nullptr, &kTemplate, nullptr, FuzzDialogProc, 0);
            Require(m_hWnd != nullptr && GetWindowRect(m_hWnd, &m_rect), "the dialog is created");
        }
        return m_hWnd;
    }

private:
    bool AsMade() const {
        RECT rect{};
        if (!IsWindow(m_hWnd) || !IsWindowVisible(m_hWnd) || IsIconic(m_hWnd) ||
            !GetWindowRect(m_hWnd, &rect) || std::memcmp(&rect, &m_rect, sizeof rect) != 0 ||
            TextOf(m_hWnd) != kTemplate.caption ||
            SendMessageA(m_hWnd, WM_GETICON, ICON_BIG, 0) != 0 ||
            SendMessageA(m_hWnd, WM_GETICON, ICON_SMALL, 0) != 0) {
            return false;
        }
        return std::all_of(std::begin(kItems), std::end(kItems), [this](const auto& item) {
            const HWND control = GetDlgItem(m_hWnd, item.id);
            return control != nullptr && IsWindowVisible(control) && TextOf(control) == item.text;
        });
    }

    HWND m_hWnd = nullptr;
    RECT m_rect{};
};

// Adds the dialog's handle to the window field (little-endian, as far as the input reaches).
void AimAtDialog(Bytes& wire, HWND dialog) {
    const std::size_t present =
        std::min(sizeof(std::uint64_t), wire.size() - std::min(wire.size(), kWindowFieldOffset));
    std::uint64_t field = 0;
    for (std::size_t i = 0; i < present; ++i) {
        field |= static_cast<std::uint64_t>(wire[kWindowFieldOffset + i]) << (8 * i);
    }
    field += reinterpret_cast<std::uint64_t>(dialog);
    for (std::size_t i = 0; i < present; ++i) {
        wire[kWindowFieldOffset + i] = static_cast<std::uint8_t>(field >> (8 * i));
    }
}

std::optional<FrameHeader> DecodedHeader(const Bytes& wire) {
    if (wire.size() < kFrameHeaderSize) {
        return std::nullopt;
    }
    std::optional<FrameHeader> header = DecodeFrameHeader(wire.data());
    if (header) {
        const Bytes encoded = EncodeFrameHeader(*header);
        Require(std::equal(encoded.begin(), encoded.end(), wire.begin()),
                "an accepted header encodes back to the same bytes");
    }
    return header;
}

UniqueFd ConnectToOwnSocket() {
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = MessageSocketPath(::getpid());
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    Require(fd.IsValid() &&
                ::connect(fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0,
            "the process's own socket takes a connection");
    return fd;
}

// Writes the bytes, serving the socket whenever they do not fit, and ends the writing side.
// Stops early when the receiver has closed the connection (it dropped the frame).
void WriteAll(int fd, const Bytes& wire) {
    std::size_t sent = 0;
    while (sent < wire.size()) {
        const std::size_t end =
            sent < kFirstPiece ? std::min(kFirstPiece, wire.size()) : wire.size();
        const ssize_t got = ::send(fd, wire.data() + sent, end - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (got > 0) {
            sent += static_cast<std::size_t>(got);
            if (sent == kFirstPiece) {
                ServeIncoming(0);
            }
        } else if (errno == EAGAIN) {
            ServeIncoming(1);
        } else if (errno != EINTR) {
            break;
        }
    }
    ::shutdown(fd, SHUT_WR);
}

// Serves the socket until the receiver has finished the connection; returns what it wrote back.
Bytes ReadToEnd(int fd) {
    Bytes received;
    for (int pass = 0; pass < kMaxServePasses; ++pass) {
        std::uint8_t chunk[4096];
        const ssize_t got = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (got > 0) {
            received.insert(received.end(), chunk, chunk + got);
            continue;
        }
        if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
            return received;  // closed, or reset because bytes past the frame were left unread
        }
        ServeIncoming(1);
    }
    Fail("a connection whose peer has stopped writing is finished");
}

// Takes every posted message waiting and dispatches it, as a message loop does (all but WM_QUIT,
// which a peer may post like any other number).
std::vector<MSG> TakePosted() {
    std::vector<MSG> taken;
    MSG message{};
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        Require(taken.size() < kMaxPostedMessages, "posted messages come to an end");
        taken.push_back(message);
        if (message.message != WM_QUIT) {
            DispatchMessageA(&message);
        }
    }
    return taken;
}

void CheckReply(const Bytes& reply, const std::optional<FrameHeader>& header, bool whole,
                bool windowLive) {
    if (!whole || header->kind != FrameKind::Send) {
        Require(reply.empty(), "only a whole sent frame is answered");
        return;
    }
    Require(reply.size() >= kReplyHeaderSize, "a whole sent frame is answered");
    const std::optional<ReplyHeader> decoded = DecodeReplyHeader(reply.data());
    Require(decoded.has_value(), "the reply header is well-formed");
    Require(reply.size() == kReplyHeaderSize + decoded->payloadSize,
            "the reply carries exactly the payload its header announces");
    Require(decoded->status == (windowLive ? ReplyStatus::Ok : ReplyStatus::NoSuchWindow),
            "the reply's status says whether the window exists");
}

void CheckCopyData(const Bytes& wire, const FrameHeader& header) {
    Require(g_copy.seen, "WM_COPYDATA to the dialog reaches its procedure");
    Require(g_copy.hadBlock == (header.lParam != 0), "the block is there when the sender had one");
    if (g_copy.hadBlock) {
        const auto body = wire.begin() + static_cast<std::ptrdiff_t>(kFrameHeaderSize);
        Require(g_copy.bytes.size() == header.payloadSize &&
                    std::equal(g_copy.bytes.begin(), g_copy.bytes.end(), body),
                "the block holds exactly the frame's body");
    }
}

void CheckPosted(const std::vector<MSG>& posted, const FrameHeader& header) {
    Require(!posted.empty(), "a whole posted frame is queued");
    const MSG& first = posted.front();
    Require(reinterpret_cast<std::uint64_t>(first.hwnd) == header.hwnd &&
                first.message == header.message && first.wParam == header.wParam &&
                static_cast<std::uint64_t>(first.lParam) == header.lParam,
            "a posted frame is queued with its own window and numbers");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zelkar::fuzz::FuzzFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static FuzzDialog dialog;
    const HWND hDlg = dialog.Ready();
    TakePosted();  // whatever the creation queued
    Bytes wire(data, data + size);
    AimAtDialog(wire, hDlg);

    const std::optional<FrameHeader> header = DecodedHeader(wire);
    const bool whole = header && wire.size() >= kFrameHeaderSize + header->payloadSize;
    const auto target = reinterpret_cast<HWND>(header ? header->hwnd : 0);
    const bool windowLive = target != nullptr && IsWindow(target);

    g_copy = {};
    const UniqueFd connection = ConnectToOwnSocket();
    WriteAll(connection.Get(), wire);
    const Bytes reply = ReadToEnd(connection.Get());
    const std::vector<MSG> posted = TakePosted();

    CheckReply(reply, header, whole, windowLive);
    if (!whole) {
        return 0;
    }
    if (header->kind == FrameKind::Send && header->message == WM_COPYDATA && target == hDlg) {
        CheckCopyData(wire, *header);
    }
    if (header->kind == FrameKind::Post && (target == nullptr || windowLive)) {
        CheckPosted(posted, *header);
    }
    return 0;
}
