// Bytes written straight to a process's message socket: whatever arrives, the receiver drops
// what is not a whole, well-formed frame from its own user, and keeps serving.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/kernel/session_folder.h"
#include "platform/kernel/unique_fd.h"
#include "platform/user/user.h"
#include "platform/user/wire_frame.h"
#include "tests/platform/user/PeerMessages.h"
#include "tests/platform/user/PeerWindow.h"

namespace zelkar::test {
namespace {

using namespace zelkar::test::peer;
using Bytes = std::vector<std::uint8_t>;

platform::UniqueFd ConnectTo(pid_t pid) {
    platform::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = user::MessageSocketPath(pid);
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (::connect(fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        return {};
    }
    return fd;
}

Bytes CopyFrame(HWND hWnd, const std::string& text, std::uint32_t claimedSize) {
    user::FrameHeader header;
    header.hwnd = reinterpret_cast<std::uint64_t>(hWnd);
    header.message = WM_COPYDATA;
    header.lParam = 1;
    header.payloadSize = claimedSize;
    Bytes frame = user::EncodeFrameHeader(header);
    frame.insert(frame.end(), text.begin(), text.end());
    return frame;
}

struct RawCase {
    const char* name;
    Bytes (*make)(HWND);
    bool keepOpen;  // the writer stays connected, as a stalled peer does
};

Bytes Garbage(HWND) {
    Bytes bytes(300);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 37 + 11);
    }
    return bytes;
}
Bytes HalfAHeader(HWND hWnd) {
    Bytes frame = CopyFrame(hWnd, "", 0);
    frame.resize(user::kFrameHeaderSize / 2);
    return frame;
}
Bytes TruncatedBody(HWND hWnd) {
    return CopyFrame(hWnd, "only ten b", 1000);
}
Bytes Oversized(HWND hWnd) {
    return CopyFrame(hWnd, "x", static_cast<std::uint32_t>(user::kMaxMessagePayload + 1));
}
Bytes BadMagic(HWND hWnd) {
    Bytes frame = CopyFrame(hWnd, "abc", 3);
    frame[0] ^= 0xFF;
    return frame;
}
Bytes PayloadOnAPlainMessage(HWND hWnd) {
    user::FrameHeader header;
    header.hwnd = reinterpret_cast<std::uint64_t>(hWnd);
    header.message = kQueryCopyCount;
    header.payloadSize = 4;
    Bytes frame = user::EncodeFrameHeader(header);
    frame.insert(frame.end(), {1, 2, 3, 4});
    return frame;
}
Bytes PostedCopyData(HWND hWnd) {
    Bytes frame = CopyFrame(hWnd, "abc", 3);
    frame[6] = static_cast<std::uint8_t>(user::FrameKind::Post);
    return frame;
}
Bytes HugeTextBuffer(HWND hWnd) {
    user::FrameHeader header;
    header.hwnd = reinterpret_cast<std::uint64_t>(hWnd);
    header.message = WM_GETTEXT;
    header.wParam = ~std::uint64_t{0};
    header.lParam = 1;
    return user::EncodeFrameHeader(header);
}

class FrameRefusal : public testing::TestWithParam<RawCase> {
protected:
    static void SetUpTestSuite() { s_peer = std::make_unique<PeerWindow>("Refusal Peer"); }
    static void TearDownTestSuite() { s_peer.reset(); }
    static std::unique_ptr<PeerWindow> s_peer;
};
std::unique_ptr<PeerWindow> FrameRefusal::s_peer;

TEST_P(FrameRefusal, ReceiverDropsTheFrameAndKeepsServing) {
    PeerWindow& peer = *s_peer;
    const LRESULT before = peer.Ask(kQueryCopyCount);
    platform::UniqueFd fd = ConnectTo(peer.Pid());
    ASSERT_TRUE(fd.IsValid());
    const Bytes bytes = GetParam().make(peer.Handle());
    ASSERT_EQ(::send(fd.Get(), bytes.data(), bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(bytes.size()));
    if (!GetParam().keepOpen) {
        ::shutdown(fd.Get(), SHUT_WR);
        // The receiver closes the connection without an answer (a reset when bytes were left
        // unread).
        std::uint8_t reply[user::kReplyHeaderSize];
        EXPECT_LE(::recv(fd.Get(), reply, sizeof reply, MSG_WAITALL), 0);
    }
    const std::string text = "still serving";
    COPYDATASTRUCT block{5, static_cast<DWORD>(text.size() + 1), const_cast<char*>(text.c_str())};
    EXPECT_EQ(SendMessageA(peer.Handle(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&block)),
              BlockDigest(5, text.c_str(), block.cbData));
    EXPECT_EQ(peer.Ask(kQueryCopyCount), before + 1);  // the bad frame ran no handler
}

INSTANTIATE_TEST_SUITE_P(
    Frames, FrameRefusal,
    testing::Values(RawCase{"Garbage", Garbage, false}, RawCase{"HalfAHeader", HalfAHeader, false},
                    RawCase{"TruncatedBody", TruncatedBody, false},
                    RawCase{"StalledBody", TruncatedBody, true},
                    RawCase{"StalledHeader", HalfAHeader, true},
                    RawCase{"Oversized", Oversized, false}, RawCase{"BadMagic", BadMagic, false},
                    RawCase{"PayloadOnAPlainMessage", PayloadOnAPlainMessage, false},
                    RawCase{"PostedCopyData", PostedCopyData, false},
                    RawCase{"HugeTextBuffer", HugeTextBuffer, false}),
    [](const testing::TestParamInfo<RawCase>& info) { return std::string(info.param.name); });

// A well-formed frame that arrives in pieces, the header cut in two and the body too, is put
// together and answered. Each round trip on another connection makes the receiver pump, and so
// read what has arrived of the cut frame, before the next piece is sent.
TEST(FrameInPieces, IsAssembledAndAnswered) {
    PeerWindow peer("Pieces Peer");
    platform::UniqueFd fd = ConnectTo(peer.Pid());
    ASSERT_TRUE(fd.IsValid());
    const std::string text = "a block sent in pieces";
    const Bytes frame = CopyFrame(peer.Handle(), text, static_cast<std::uint32_t>(text.size()));
    std::size_t sent = 0;
    for (const std::size_t cut : {std::size_t{20}, user::kFrameHeaderSize + 5, frame.size()}) {
        ASSERT_EQ(::send(fd.Get(), frame.data() + sent, cut - sent, MSG_NOSIGNAL),
                  static_cast<ssize_t>(cut - sent));
        sent = cut;
        if (sent < frame.size()) {
            EXPECT_EQ(peer.Ask(kQueryCopyCount), 0);  // not yet whole: no handler ran
        }
    }
    ::shutdown(fd.Get(), SHUT_WR);  // a receiver that still waited for bytes now drops the frame
    std::uint8_t head[user::kReplyHeaderSize];
    ASSERT_EQ(::recv(fd.Get(), head, sizeof head, MSG_WAITALL), static_cast<ssize_t>(sizeof head));
    const auto reply = user::DecodeReplyHeader(head);
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->status, user::ReplyStatus::Ok);
    EXPECT_EQ(reply->result, BlockDigest(0, text.data(), static_cast<DWORD>(text.size())));
    EXPECT_EQ(peer.Ask(kQueryCopyCount), 1);
    EXPECT_EQ(peer.Ask(kQueryBadBlocks), 0);
}

// The session folder keeps other users out; behind it, the receiver checks every peer's
// credentials. To reach the second guard the test opens the folder for the other user on
// purpose, as a mistaken set-up would.
TEST(PeerCredentials, ProcessOfAnotherUserCannotSend) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to start a process of another user (uid 65534)";
    }
    PeerWindow peer("Credential Peer");
    const std::string folder = *platform::SessionFolder();
    const std::string socket = user::MessageSocketPath(peer.Pid());
    const std::string handle = std::to_string(reinterpret_cast<ULONG_PTR>(peer.Handle()));
    const auto runOther = [&] {
        ChildProcess other(PeerProgram(), {"raw-send", "--as-uid", "65534", socket, handle});
        const std::string line = other.ReadLine();
        other.Wait();
        return line;
    };

    EXPECT_EQ(runOther(), "no-connect");  // the private folder stops it first

    const std::string runtime = folder.substr(0, folder.rfind('/'));
    ASSERT_EQ(::chmod(runtime.c_str(), 0711), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0711), 0);
    ASSERT_EQ(::chmod(socket.c_str(), 0666), 0);
    const std::string opened = runOther();
    ::chmod(socket.c_str(), 0600);
    ::chmod(folder.c_str(), 0700);
    ::chmod(runtime.c_str(), 0700);
    EXPECT_EQ(opened, "dropped");
    EXPECT_EQ(peer.Ask(kQueryCopyCount), 0);

    // The same frame from the same user is answered.
    ChildProcess same(PeerProgram(), {"raw-send", socket, handle});
    EXPECT_EQ(same.ReadLine(), "answered");
    EXPECT_EQ(peer.Ask(kQueryCopyCount), 1);
}

}  // namespace
}  // namespace zelkar::test
