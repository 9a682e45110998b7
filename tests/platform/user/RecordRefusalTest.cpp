// Records written straight to a process's message socket: whatever arrives, the receiver drops
// what is not a whole, well-formed record from its own user, closes every descriptor it did not
// ask for, and keeps serving; peers that stall, or leave it without descriptors, or do not take
// their reply, do not hold it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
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

#include "platform/kernel/fd_io.h"
#include "platform/kernel/last_error.h"
#include "platform/kernel/record_socket.h"
#include "platform/kernel/sealed_block.h"
#include "platform/kernel/session_folder.h"
#include "platform/kernel/unique_fd.h"
#include "platform/user/user.h"
#include "platform/user/message_record.h"
#include "tests/platform/user/PeerMessages.h"
#include "tests/platform/user/PeerWindow.h"

namespace zelkar::test {
namespace {

using namespace zelkar::test::peer;
using platform::UniqueFd;
using Bytes = std::vector<std::uint8_t>;

UniqueFd ConnectTo(pid_t pid) {
    return platform::ConnectForRecords(user::MessageSocketPath(pid));
}

// A record as a peer may send it: bytes, and a descriptor attached or none. `witness`, when
// valid, is the read end of a pipe whose only write end is `attached`: it reads the end of the
// stream once the receiver has closed what it was sent.
struct RawRecord {
    Bytes bytes;
    UniqueFd attached;
    UniqueFd witness;
};

Bytes CopyHeader(HWND hWnd, std::uint32_t claimedSize) {
    user::RequestHeader header;
    header.hwnd = reinterpret_cast<std::uint64_t>(hWnd);
    header.message = WM_COPYDATA;
    header.lParam = 1;
    header.payloadSize = claimedSize;
    return user::EncodeRequestHeader(header);
}

Bytes CopyRecord(HWND hWnd, const std::string& text, std::uint32_t claimedSize) {
    Bytes record = CopyHeader(hWnd, claimedSize);
    record.insert(record.end(), text.begin(), text.end());
    return record;
}

// A block of the size beyond what a record carries.
constexpr std::uint32_t kBlockSize = platform::kMaxRecordSize;

UniqueFd MemoryFile(std::size_t size, unsigned seals) {
    UniqueFd fd(::memfd_create("peer", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    const std::string bytes(size, 'm');
    EXPECT_TRUE(platform::WriteAll(fd.Get(), bytes.data(), bytes.size()));
    EXPECT_EQ(::fcntl(fd.Get(), F_ADD_SEALS, seals), 0);
    return fd;
}
constexpr unsigned kFixed = F_SEAL_WRITE | F_SEAL_GROW | F_SEAL_SHRINK;

RawRecord WithPipe(Bytes bytes) {
    int ends[2];
    EXPECT_EQ(::pipe2(ends, O_CLOEXEC | O_NONBLOCK), 0);
    return RawRecord{std::move(bytes), UniqueFd(ends[1]), UniqueFd(ends[0])};
}

RawRecord Garbage(HWND) {
    Bytes bytes(300);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 37 + 11);
    }
    return {bytes};
}
RawRecord HalfAHeader(HWND hWnd) {
    Bytes record = CopyRecord(hWnd, "", 0);
    record.resize(user::kRequestHeaderSize / 2);
    return {record};
}
RawRecord TruncatedBody(HWND hWnd) {
    return {CopyRecord(hWnd, "only ten b", 1000)};
}
RawRecord BytesPastTheBody(HWND hWnd) {
    return {CopyRecord(hWnd, "three and more", 3)};
}
RawRecord Nothing(HWND) {
    return {};
}
RawRecord Oversized(HWND hWnd) {
    return {CopyRecord(hWnd, "x", static_cast<std::uint32_t>(user::kMaxMessagePayload + 1))};
}
RawRecord OverTheRecordLimit(HWND hWnd) {
    const std::string body(platform::kMaxRecordSize + 1 - user::kRequestHeaderSize, 'o');
    return {CopyRecord(hWnd, body, static_cast<std::uint32_t>(body.size()))};
}
RawRecord BadMagic(HWND hWnd) {
    Bytes record = CopyRecord(hWnd, "abc", 3);
    record[0] ^= 0xFF;
    return {record};
}
RawRecord PayloadOnAPlainMessage(HWND hWnd) {
    user::RequestHeader header;
    header.hwnd = reinterpret_cast<std::uint64_t>(hWnd);
    header.message = kQueryCopyCount;
    header.payloadSize = 4;
    Bytes record = user::EncodeRequestHeader(header);
    record.insert(record.end(), {1, 2, 3, 4});
    return {record};
}
RawRecord PostedCopyData(HWND hWnd) {
    Bytes record = CopyRecord(hWnd, "abc", 3);
    record[6] = static_cast<std::uint8_t>(user::RequestKind::Post);
    return {record};
}
RawRecord HugeTextBuffer(HWND hWnd) {
    user::RequestHeader header;
    header.hwnd = reinterpret_cast<std::uint64_t>(hWnd);
    header.message = WM_GETTEXT;
    header.wParam = ~std::uint64_t{0};
    header.lParam = 1;
    return {user::EncodeRequestHeader(header)};
}
template <UINT kMessage>
RawRecord Sent(HWND hWnd) {
    user::RequestHeader header;
    header.hwnd = reinterpret_cast<std::uint64_t>(hWnd);
    header.message = kMessage;
    return {user::EncodeRequestHeader(header)};
}
RawRecord DescriptorOnASmallBlock(HWND hWnd) {
    return WithPipe(CopyRecord(hWnd, "abc", 3));
}
RawRecord PipeForABlock(HWND hWnd) {
    return WithPipe(CopyHeader(hWnd, kBlockSize));
}
RawRecord BlockMissing(HWND hWnd) {
    return {CopyHeader(hWnd, kBlockSize)};
}
RawRecord BlockNotSealed(HWND hWnd) {
    return {CopyHeader(hWnd, kBlockSize), MemoryFile(kBlockSize, 0)};
}
RawRecord BlockSealedAgainstWritingOnly(HWND hWnd) {
    return {CopyHeader(hWnd, kBlockSize), MemoryFile(kBlockSize, F_SEAL_WRITE)};
}
RawRecord BlockOfAnotherSize(HWND hWnd) {
    return {CopyHeader(hWnd, kBlockSize), MemoryFile(kBlockSize - 1, kFixed)};
}
RawRecord BlockAndBytes(HWND hWnd) {
    return {CopyRecord(hWnd, "abc", kBlockSize), MemoryFile(kBlockSize, kFixed)};
}
RawRecord SmallBlockInAFile(HWND hWnd) {
    return {CopyHeader(hWnd, 3), MemoryFile(3, kFixed)};
}

struct RawCase {
    const char* name;
    RawRecord (*make)(HWND);
    bool keepOpen;  // the writer stays connected, as a stalled peer does
};

void SendRaw(int fd, const RawRecord& record) {
    if (record.attached.IsValid()) {
        ASSERT_TRUE(platform::SendRecord(fd, record.bytes.data(), record.bytes.size(),
                                         record.attached.Get()));
        return;
    }
    // Any size, as a peer may send it: the layer's sender refuses a record over its limit.
    ASSERT_EQ(::send(fd, record.bytes.data(), record.bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(record.bytes.size()));
}

class RecordRefusal : public testing::TestWithParam<RawCase> {
protected:
    static void SetUpTestSuite() { s_peer = std::make_unique<PeerWindow>("Refusal Peer"); }
    static void TearDownTestSuite() { s_peer.reset(); }
    static std::unique_ptr<PeerWindow> s_peer;
};
std::unique_ptr<PeerWindow> RecordRefusal::s_peer;

TEST_P(RecordRefusal, ReceiverDropsTheRecordClosesItsDescriptorAndKeepsServing) {
    PeerWindow& peer = *s_peer;
    const LRESULT before = peer.Ask(kQueryCopyCount);
    UniqueFd fd = ConnectTo(peer.Pid());
    ASSERT_TRUE(fd.IsValid());
    RawRecord record = GetParam().make(peer.Handle());
    if (!GetParam().keepOpen) {
        SendRaw(fd.Get(), record);
        record.attached.Reset();  // the receiver holds the only copy now
        // The receiver closes the connection without an answer.
        std::uint8_t reply[user::kReplyHeaderSize];
        EXPECT_LE(::recv(fd.Get(), reply, sizeof reply, 0), 0);
    }
    const std::string text = "still serving";
    COPYDATASTRUCT block{5, static_cast<DWORD>(text.size() + 1), const_cast<char*>(text.c_str())};
    EXPECT_EQ(SendMessageA(peer.Handle(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&block)),
              BlockDigest(5, text.c_str(), block.cbData));
    EXPECT_EQ(peer.Ask(kQueryCopyCount), before + 1);  // the bad record ran no handler
    if (record.witness.IsValid()) {
        char byte = 0;
        EXPECT_EQ(::read(record.witness.Get(), &byte, 1), 0) << "the descriptor is still open";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Records, RecordRefusal,
    testing::Values(RawCase{"Garbage", Garbage, false}, RawCase{"HalfAHeader", HalfAHeader, false},
                    RawCase{"TruncatedBody", TruncatedBody, false},
                    RawCase{"BytesPastTheBody", BytesPastTheBody, false},
                    RawCase{"SendsNothing", Nothing, true}, RawCase{"Oversized", Oversized, false},
                    RawCase{"OverTheRecordLimit", OverTheRecordLimit, false},
                    RawCase{"BadMagic", BadMagic, false},
                    RawCase{"PayloadOnAPlainMessage", PayloadOnAPlainMessage, false},
                    RawCase{"PostedCopyData", PostedCopyData, false},
                    RawCase{"HugeTextBuffer", HugeTextBuffer, false},
                    RawCase{"Destroy", Sent<WM_DESTROY>, false},
                    RawCase{"NcDestroy", Sent<WM_NCDESTROY>, false},
                    RawCase{"DescriptorOnASmallBlock", DescriptorOnASmallBlock, false},
                    RawCase{"PipeForABlock", PipeForABlock, false},
                    RawCase{"BlockMissing", BlockMissing, false},
                    RawCase{"BlockNotSealed", BlockNotSealed, false},
                    RawCase{"BlockSealedAgainstWritingOnly", BlockSealedAgainstWritingOnly, false},
                    RawCase{"BlockOfAnotherSize", BlockOfAnotherSize, false},
                    RawCase{"BlockAndBytes", BlockAndBytes, false},
                    RawCase{"SmallBlockInAFile", SmallBlockInAFile, false}),
    [](const testing::TestParamInfo<RawCase>& info) { return std::string(info.param.name); });

// The reply record on `fd`, with the block attached to it read back.
std::optional<user::ReplyHeader> ReadReply(int fd, Bytes& payload) {
    UniqueFd attached;
    if (platform::ReceiveRecord(fd, payload, &attached) != platform::Received::Record ||
        payload.size() < user::kReplyHeaderSize) {
        return std::nullopt;
    }
    auto reply = user::DecodeReplyHeader(payload.data());
    if (!reply ||
        !user::TakePayload(payload, user::kReplyHeaderSize, reply->payloadSize, attached)) {
        return std::nullopt;
    }
    return reply;
}

// A block beyond what a record carries, sent by hand in a sealed memory file attached to the
// record of its header, reaches the handler whole and is answered.
TEST(BlockInASealedFile, ReachesTheHandlerWholeAndIsAnswered) {
    PeerWindow peer("Block Peer");
    UniqueFd fd = ConnectTo(peer.Pid());
    ASSERT_TRUE(fd.IsValid());
    std::string text(kBlockSize + 100, 's');
    text[kBlockSize] = 'e';
    RawRecord record{
        CopyHeader(peer.Handle(), static_cast<std::uint32_t>(text.size())),
        platform::SealBlock(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())};
    SendRaw(fd.Get(), record);
    Bytes payload;
    const auto reply = ReadReply(fd.Get(), payload);
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->status, user::ReplyStatus::Ok);
    EXPECT_EQ(reply->result, BlockDigest(0, text.data(), static_cast<DWORD>(text.size())));
    EXPECT_EQ(peer.Ask(kQueryBadBlocks), 0);
}

// A connection still waiting for its record when the receiver goes off to run a long handler is
// not held to its deadline for the time the receiver was away: the record, sent once the
// receiver is back, is taken and answered.
TEST(RecordDeadline, TimeTheReceiverSpendsInAHandlerDoesNotCountAgainstAConnectionWaiting) {
    PeerWindow peer("Busy Peer");
    UniqueFd fd = ConnectTo(peer.Pid());
    ASSERT_TRUE(fd.IsValid());
    EXPECT_EQ(peer.Ask(kQueryCopyCount), 0);  // accepted, waiting for its record

    // Busy for longer than a record may take to come; then another round trip, so the receiver
    // has looked at its connections again before the record comes.
    EXPECT_EQ(SendMessageA(peer.Handle(), kBusyFor, 1500, 0), 1);
    EXPECT_EQ(peer.Ask(kQueryCopyCount), 0);
    const std::string text(1000, 'b');
    SendRaw(fd.Get(), {CopyRecord(peer.Handle(), text, static_cast<std::uint32_t>(text.size()))});

    Bytes payload;
    const auto reply = ReadReply(fd.Get(), payload);
    ASSERT_TRUE(reply.has_value()) << "dropped";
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

// A sender that does not take its reply does not hold the receiver, however large the reply:
// other senders are answered.
TEST(SlowReader, AReplyThatIsNotTakenInTimeIsGivenUpAndOthersAreAnswered) {
    PeerWindow peer("Slow Reader Peer");
    const std::string title(8 << 20, 't');  // a reply far larger than a record
    ASSERT_EQ(SendMessageA(peer.Handle(), kRetitle, title.size(), 0), TRUE);
    user::RequestHeader header;
    header.hwnd = reinterpret_cast<std::uint64_t>(peer.Handle());
    header.message = WM_GETTEXT;
    header.wParam = title.size() + 1;
    header.lParam = 1;
    UniqueFd fd = ConnectTo(peer.Pid());
    ASSERT_TRUE(fd.IsValid());
    SendRaw(fd.Get(), {user::EncodeRequestHeader(header)});

    // Takes what has come once a second, as a sender that has all but stopped.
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

    // The same record from the same user is answered.
    ChildProcess same(PeerProgram(), {"raw-send", socket, handle});
    EXPECT_EQ(same.ReadLine(), "answered");
    EXPECT_EQ(peer.Ask(kQueryCopyCount), 1);
}

}  // namespace
}  // namespace zelkar::test
