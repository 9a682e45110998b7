// Fuzzes the receiving side of the message socket. Each input is one record that a peer of the
// same user sends on a connection to this process's socket, with a descriptor attached or none:
// it goes through the real socket, the record reading and header decoding of ServeIncoming and
// the delivery to a dialog of this process, and whatever comes back on the connection is read.
//
// Checked besides "no crash and no sanitizer report":
//   - a header the decoder accepts encodes back to the same 56 bytes;
//   - the connection is finished (answered or closed) once the receiver has served it;
//   - a well-formed sent record (a header the decoder accepts, its payload in the record when it
//     fits there and else in a sealed memory file of its size, nothing more) gets one
//     well-formed reply, status Ok exactly when its window exists, and anything else gets no
//     reply at all;
//   - a descriptor sent along that the receiver does not keep is closed by then;
//   - WM_COPYDATA reaches the dialog with exactly the payload and a zero byte after it;
//   - a well-formed posted record for a live window (or for none) is queued with its own numbers.
//
// The input's first byte says what is attached to the record (kAttachments); the rest is the
// record, with one change, so that seeds made at build time can name a window whose handle is
// known only at run time: the dialog's handle is added to the header's window field (bytes 8 to
// 15 of the record) before it is sent. 0 there names the dialog, 1 and 2 its controls.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/kernel/fd_io.h"
#include "platform/kernel/record_socket.h"
#include "platform/kernel/sealed_block.h"
#include "platform/kernel/unique_fd.h"
#include "platform/user/message_socket.h"
#include "platform/user/user.h"
#include "platform/user/message_record.h"
#include "tests/fuzz/support/FuzzFolder.h"
#include "tests/fuzz/support/Require.h"

namespace {

using namespace zelkar::user;
using zelkar::fuzz::Fail;
using zelkar::fuzz::Require;
using zelkar::platform::UniqueFd;
using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kWindowFieldOffset = 8;
// Passes of ServeIncoming (each waits at most 1 ms for something to do) after which a connection
// counts as never finished.
constexpr int kMaxServePasses = 5000;

// What the input's first byte (modulo their number) attaches to the record.
enum class Attachment { None, SealedBlock, UnsealedBlock, Pipe, kCount };
// A block is made of the size the header announces, up to this; a larger one gets a block of
// this size, which the receiver must refuse.
constexpr std::size_t kLargestBlockMade = 1 << 20;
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

std::optional<RequestHeader> DecodedHeader(const Bytes& record) {
    if (record.size() < kRequestHeaderSize) {
        return std::nullopt;
    }
    std::optional<RequestHeader> header = DecodeRequestHeader(record.data());
    if (header) {
        const Bytes encoded = EncodeRequestHeader(*header);
        Require(std::equal(encoded.begin(), encoded.end(), record.begin()),
                "an accepted header encodes back to the same bytes");
    }
    return header;
}

std::uint8_t BlockByte(std::size_t at) {
    return static_cast<std::uint8_t>(at * 131 + 7);
}

// The descriptor attached to the record, and the read end of the pipe when it is one.
struct Attached {
    UniqueFd fd;
    UniqueFd witness;
    Bytes block;  // what a memory file holds
};

Attached Attach(Attachment kind, const std::optional<RequestHeader>& header) {
    Attached attached;
    if (kind == Attachment::Pipe) {
        int ends[2];
        Require(::pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0, "a pipe is made");
        attached.witness.Reset(ends[0]);
        attached.fd.Reset(ends[1]);
    } else if (kind == Attachment::SealedBlock || kind == Attachment::UnsealedBlock) {
        attached.block.resize(
            std::min<std::size_t>(header ? header->payloadSize : 0, kLargestBlockMade));
        for (std::size_t i = 0; i < attached.block.size(); ++i) {
            attached.block[i] = BlockByte(i);
        }
        if (kind == Attachment::SealedBlock) {
            attached.fd = zelkar::platform::SealBlock(attached.block.data(), attached.block.size());
        } else {
            attached.fd.Reset(::memfd_create("unsealed", MFD_CLOEXEC));
            Require(zelkar::platform::WriteAll(attached.fd.Get(), attached.block.data(),
                                               attached.block.size()),
                    "the unsealed block is written");
        }
        Require(attached.fd.IsValid(), "a memory file is made");
    }
    return attached;
}

// Whether the record is one the layer's sender would send; its payload into `payload`.
bool WellFormed(const Bytes& record, const std::optional<RequestHeader>& header, Attachment kind,
                const Attached& attached, Bytes& payload) {
    if (!header) {
        return false;
    }
    if (kRequestHeaderSize + header->payloadSize <= zelkar::platform::kMaxRecordSize) {
        payload.assign(record.begin() + static_cast<std::ptrdiff_t>(kRequestHeaderSize),
                       record.end());
        return kind == Attachment::None && payload.size() == header->payloadSize;
    }
    payload = attached.block;
    return kind == Attachment::SealedBlock && record.size() == kRequestHeaderSize &&
           payload.size() == header->payloadSize;
}

UniqueFd ConnectToOwnSocket() {
    UniqueFd fd = zelkar::platform::ConnectForRecords(MessageSocketPath(::getpid()));
    Require(fd.IsValid() && ::fcntl(fd.Get(), F_SETFL, O_NONBLOCK) == 0,
            "the process's own socket takes a connection");
    return fd;
}

struct Reply {
    ReplyHeader header;
    Bytes payload;
};

// Serves the socket until the receiver has finished the connection; the replies it sent.
std::vector<Reply> RepliesToEnd(int fd) {
    std::vector<Reply> replies;
    for (int pass = 0; pass < kMaxServePasses; ++pass) {
        Reply reply;
        UniqueFd attached;
        switch (zelkar::platform::ReceiveRecord(fd, reply.payload, &attached)) {
            case zelkar::platform::Received::Record: {
                const std::optional<ReplyHeader> header =
                    reply.payload.size() >= kReplyHeaderSize
                        ? DecodeReplyHeader(reply.payload.data())
                        : std::nullopt;
                Require(header && TakePayload(reply.payload, kReplyHeaderSize, header->payloadSize,
                                              attached),
                        "a reply is laid out as the layer lays out records");
                reply.header = *header;
                replies.push_back(std::move(reply));
                continue;
            }
            case zelkar::platform::Received::Refused:
                Fail("a reply is a record the layer takes");
            case zelkar::platform::Received::Closed:
                return replies;
            case zelkar::platform::Received::NotYet:
                ServeIncoming(1);
                break;
        }
    }
    Fail("a connection is finished once served");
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

void CheckReplies(const std::vector<Reply>& replies, const std::optional<RequestHeader>& header,
                  bool wellFormed, bool windowLive) {
    if (!wellFormed || header->kind != RequestKind::Send) {
        Require(replies.empty(), "only a well-formed sent record is answered");
        return;
    }
    Require(replies.size() == 1, "a well-formed sent record gets one reply");
    Require(replies[0].header.status == (windowLive ? ReplyStatus::Ok : ReplyStatus::NoSuchWindow),
            "the reply's status says whether the window exists");
}

void CheckCopyData(const Bytes& payload, const RequestHeader& header) {
    Require(g_copy.seen, "WM_COPYDATA to the dialog reaches its procedure");
    Require(g_copy.hadBlock == (header.lParam != 0), "the block is there when the sender had one");
    if (g_copy.hadBlock) {
        Require(g_copy.bytes == payload, "the block holds exactly the record's payload");
    }
}

void CheckPosted(const std::vector<MSG>& posted, const RequestHeader& header) {
    Require(!posted.empty(), "a well-formed posted record is queued");
    const MSG& first = posted.front();
    Require(reinterpret_cast<std::uint64_t>(first.hwnd) == header.hwnd &&
                first.message == header.message && first.wParam == header.wParam &&
                static_cast<std::uint64_t>(first.lParam) == header.lParam,
            "a posted record is queued with its own window and numbers");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zelkar::fuzz::FuzzFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0 || size - 1 > zelkar::platform::kMaxRecordSize) {
        return 0;  // the sender cannot send it; the kernel refuses it short of the receiver
    }
    static FuzzDialog dialog;
    const HWND hDlg = dialog.Ready();
    TakePosted();  // whatever the creation queued
    const auto kind =
        static_cast<Attachment>(data[0] % static_cast<std::uint8_t>(Attachment::kCount));
    Bytes record(data + 1, data + size);
    AimAtDialog(record, hDlg);

    const std::optional<RequestHeader> header = DecodedHeader(record);
    Attached attached = Attach(kind, header);
    Bytes payload;
    const bool wellFormed = WellFormed(record, header, kind, attached, payload);
    const auto target = reinterpret_cast<HWND>(header ? header->hwnd : 0);
    const bool windowLive = target != nullptr && IsWindow(target);

    g_copy = {};
    const UniqueFd connection = ConnectToOwnSocket();
    Require(zelkar::platform::SendRecord(connection.Get(), record.data(), record.size(),
                                         attached.fd.Get()),
            "the record is sent");
    attached.fd.Reset();
    const std::vector<Reply> replies = RepliesToEnd(connection.Get());
    const std::vector<MSG> posted = TakePosted();

    CheckReplies(replies, header, wellFormed, windowLive);
    if (attached.witness.IsValid()) {
        char byte = 0;
        Require(::read(attached.witness.Get(), &byte, 1) == 0,
                "a descriptor the receiver does not keep is closed");
    }
    if (!wellFormed) {
        return 0;
    }
    if (header->kind == RequestKind::Send && header->message == WM_COPYDATA && target == hDlg) {
        CheckCopyData(payload, *header);
    }
    if (header->kind == RequestKind::Post && (target == nullptr || windowLive)) {
        CheckPosted(posted, *header);
    }
    return 0;
}
