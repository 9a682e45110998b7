// Bytes written straight to a process's message socket: whatever arrives, the receiver drops
// what is not a whole, well-formed frame from its own user, and keeps serving; peers that stall,
// or leave it without descriptors, or do not take their reply, do not hold it.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <future>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel/last_error.h"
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

template <UINT kMessage>
Bytes Sent(HWND hWnd) {
    user::FrameHeader header;
    header.hwnd = reinterpret_cast<std::uint64_t>(hWnd);
    header.message = kMessage;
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
                    RawCase{"HugeTextBuffer", HugeTextBuffer, false},
                    RawCase{"Destroy", Sent<WM_DESTROY>, false},
                    RawCase{"NcDestroy", Sent<WM_NCDESTROY>, false}),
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

// A frame still arriving when the receiver goes off to run a long handler is not held to its
// deadline for the time the receiver was away: the rest, sent once the receiver is back, is
// taken and answered.
TEST(FrameDeadline, TimeTheReceiverSpendsInAHandlerDoesNotCountAgainstAFrameStillArriving) {
    PeerWindow peer("Busy Peer");
    platform::UniqueFd fd = ConnectTo(peer.Pid());
    ASSERT_TRUE(fd.IsValid());
    const std::string text(1000, 'b');
    const Bytes frame = CopyFrame(peer.Handle(), text, static_cast<std::uint32_t>(text.size()));
    const std::size_t firstPart = user::kFrameHeaderSize + 100;
    ASSERT_EQ(::send(fd.Get(), frame.data(), firstPart, MSG_NOSIGNAL),
              static_cast<ssize_t>(firstPart));
    EXPECT_EQ(peer.Ask(kQueryCopyCount), 0);  // taken in, waiting for the rest

    // Busy for longer than a whole frame may take; then another round trip, so the receiver
    // has looked at its connections again before the rest comes.
    EXPECT_EQ(SendMessageA(peer.Handle(), kBusyFor, 1500, 0), 1);
    EXPECT_EQ(peer.Ask(kQueryCopyCount), 0);
    ASSERT_EQ(::send(fd.Get(), frame.data() + firstPart, frame.size() - firstPart, MSG_NOSIGNAL),
              static_cast<ssize_t>(frame.size() - firstPart))
        << "dropped";

    std::uint8_t head[user::kReplyHeaderSize];
    ASSERT_EQ(::recv(fd.Get(), head, sizeof head, MSG_WAITALL), static_cast<ssize_t>(sizeof head))
        << "dropped";
    const auto reply = user::DecodeReplyHeader(head);
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->result, BlockDigest(0, text.data(), static_cast<DWORD>(text.size())));
}

// CPU time a process has used so far, from /proc.
std::chrono::duration<double> CpuTimeOf(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    long long ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i >= 14) {  // utime, stime
            ticks += std::stoll(field);
        }
    }
    return std::chrono::duration<double>(static_cast<double>(ticks) /
                                         static_cast<double>(::sysconf(_SC_CLK_TCK)));
}

// While the receiver has no descriptor left for a new connection, a sender waits in the
// backlog and the pump sleeps (it does not spin on a listener it cannot take from); once
// descriptors are free again, the sender is answered.
TEST(DescriptorsRunOut, ThePumpRestsUntilItCanAcceptAndThenAnswers) {
    PeerWindow peer("Hog Peer");
    ASSERT_TRUE(PostMessageA(peer.Handle(), kHogDescriptors, 1500, 0));
    ASSERT_EQ(peer.Process().ReadLine().rfind("hogged ", 0), 0u);

    const auto cpuBefore = CpuTimeOf(peer.Pid());
    const auto wallBefore = std::chrono::steady_clock::now();
    const std::string text = "sent while the peer had no descriptor left";
    COPYDATASTRUCT block{9, static_cast<DWORD>(text.size()), const_cast<char*>(text.data())};
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(SendMessageA(peer.Handle(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&block)),
              BlockDigest(9, text.data(), block.cbData));
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - wallBefore;
    const auto cpu = CpuTimeOf(peer.Pid()) - cpuBefore;
    // A pump that rests uses next to nothing; one that spins takes whatever share of a core
    // the machine gives it.
    EXPECT_LT(cpu.count(), wall.count() / 10) << "the pump spun while it could not accept";
}

// A sender that stops taking its reply half-way does not hold the receiver: the reply is given
// up after a while and other senders are answered.
TEST(SlowReader, AReplyThatIsNotTakenInTimeIsGivenUpAndOthersAreAnswered) {
    PeerWindow peer("Slow Reader Peer");
    const std::string title(8 << 20, 't');  // a reply far larger than a socket buffer
    ASSERT_TRUE(SetWindowTextA(peer.Handle(), title.c_str()));
    user::FrameHeader header;
    header.hwnd = reinterpret_cast<std::uint64_t>(peer.Handle());
    header.message = WM_GETTEXT;
    header.wParam = title.size() + 1;
    header.lParam = 1;
    const Bytes frame = user::EncodeFrameHeader(header);
    platform::UniqueFd fd = ConnectTo(peer.Pid());
    ASSERT_TRUE(fd.IsValid());
    ASSERT_EQ(::send(fd.Get(), frame.data(), frame.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(frame.size()));

    // Takes what has come once a second: the reply would take about a minute this way.
    std::size_t taken = 0;
    std::thread reader([&] {
        std::vector<std::uint8_t> buffer(256 * 1024);
        ssize_t n = 0;
        do {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            n = ::recv(fd.Get(), buffer.data(), buffer.size(), 0);
            taken += n > 0 ? static_cast<std::size_t>(n) : 0;
        } while (n > 0);
    });
    auto other = std::async(std::launch::async, [&] { return peer.Ask(kQueryLastSize); });
    EXPECT_EQ(other.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    other.wait();
    reader.join();
    EXPECT_LT(taken, user::kReplyHeaderSize + title.size());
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
