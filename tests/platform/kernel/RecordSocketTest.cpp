// Records over a real pair of record sockets, and blocks in sealed memory files: what arrives is
// exactly what was sent, one record at a time, and every descriptor the reader did not ask for,
// or that came with a refused record, is closed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/kernel/fd_io.h"
#include "platform/kernel/record_socket.h"
#include "platform/kernel/sealed_block.h"
#include "platform/kernel/unique_fd.h"

namespace zelkar::platform {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct Pair {
    UniqueFd sender;
    UniqueFd reader;
    Pair() { EXPECT_TRUE(MakeRecordPair(sender, reader)); }
};

// A pipe whose write end is sent away: once every copy of that end is closed, the read end
// reads the end of the stream.
struct Witness {
    UniqueFd read;
    UniqueFd write;
    Witness() {
        int ends[2];
        EXPECT_EQ(::pipe2(ends, O_CLOEXEC | O_NONBLOCK), 0);
        read.Reset(ends[0]);
        write.Reset(ends[1]);
    }
    // True when no write end is left open anywhere.
    bool AllWriteEndsClosed() {
        write.Reset();
        char byte = 0;
        return ::read(read.Get(), &byte, 1) == 0;
    }
};

// Sends a record with the descriptors attached, as a peer may, whatever the layer would send.
void SendRaw(int fd, const Bytes& bytes, const std::vector<int>& descriptors) {
    std::vector<char> control(CMSG_SPACE(sizeof(int) * descriptors.size()));
    iovec io{const_cast<std::uint8_t*>(bytes.data()), bytes.size()};
    msghdr message{};
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    if (!descriptors.empty()) {
        message.msg_control = control.data();
        message.msg_controllen = control.size();
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(sizeof(int) * descriptors.size());
        std::memcpy(CMSG_DATA(header), descriptors.data(), sizeof(int) * descriptors.size());
    }
    ASSERT_EQ(::sendmsg(fd, &message, MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
}

TEST(RecordSocket, RecordsArriveOneByOneWithTheDescriptorSentAlong) {
    Pair pair;
    Witness witness;
    const Bytes first(kMaxRecordSize, 0xA5);
    const Bytes second = {1, 2, 3};
    ASSERT_TRUE(SendRecord(pair.sender.Get(), first.data(), first.size(), witness.write.Get()));
    ASSERT_TRUE(SendRecord(pair.sender.Get(), second.data(), second.size()));

    Bytes got;
    UniqueFd descriptor;
    ASSERT_EQ(ReceiveRecord(pair.reader.Get(), got, &descriptor), Received::Record);
    EXPECT_EQ(got, first);
    ASSERT_TRUE(descriptor.IsValid());
    EXPECT_TRUE(::fcntl(descriptor.Get(), F_GETFD) & FD_CLOEXEC);
    ASSERT_TRUE(WriteAll(descriptor.Get(), "w", 1));  // the same pipe
    char byte = 0;
    EXPECT_EQ(::read(witness.read.Get(), &byte, 1), 1);

    ASSERT_EQ(ReceiveRecord(pair.reader.Get(), got, &descriptor), Received::Record);
    EXPECT_EQ(got, second);
    EXPECT_FALSE(descriptor.IsValid()) << "none came with the second record";
}

TEST(RecordSocket, ARecordOverTheLimitIsRefusedAndTheNextOneIsReadWhole) {
    Pair pair;
    EXPECT_FALSE(
        SendRecord(pair.sender.Get(), Bytes(kMaxRecordSize + 1).data(), kMaxRecordSize + 1));
    SendRaw(pair.sender.Get(), Bytes(kMaxRecordSize + 1, 0xEE), {});  // a peer that sends anyway
    const Bytes next = {'n', 'e', 'x', 't'};
    ASSERT_TRUE(SendRecord(pair.sender.Get(), next.data(), next.size()));
    Bytes got;
    EXPECT_EQ(ReceiveRecord(pair.reader.Get(), got), Received::Refused);
    ASSERT_EQ(ReceiveRecord(pair.reader.Get(), got), Received::Record);
    EXPECT_EQ(got, next);
}

TEST(RecordSocket, DescriptorsNotAskedForOrTooManyAreClosedAndTheirRecordRefused) {
    struct Case {
        const char* name;
        int attached;
        bool asked;
    };
    for (const Case c :
         {Case{"unasked", 1, false}, Case{"two", 2, true}, Case{"two unasked", 2, false}}) {
        SCOPED_TRACE(c.name);
        Pair pair;
        Witness witness;
        SendRaw(pair.sender.Get(), {'r'}, std::vector<int>(c.attached, witness.write.Get()));
        Bytes got;
        UniqueFd descriptor;
        EXPECT_EQ(ReceiveRecord(pair.reader.Get(), got, c.asked ? &descriptor : nullptr),
                  Received::Refused);
        EXPECT_FALSE(descriptor.IsValid());
        EXPECT_TRUE(witness.AllWriteEndsClosed());
    }
}

TEST(RecordSocket, ANonBlockingReaderSeesNothingYetAndThenTheEnd) {
    Pair pair;
    ASSERT_EQ(::fcntl(pair.reader.Get(), F_SETFL, O_NONBLOCK), 0);
    Bytes got;
    EXPECT_EQ(ReceiveRecord(pair.reader.Get(), got), Received::NotYet);
    pair.sender.Reset();
    EXPECT_EQ(ReceiveRecord(pair.reader.Get(), got), Received::Closed);
}

UniqueFd MemoryFile(const std::string& text, unsigned flags) {
    UniqueFd fd(::memfd_create("test", MFD_CLOEXEC | flags));
    EXPECT_TRUE(WriteAll(fd.Get(), text.data(), text.size()));
    return fd;
}

TEST(SealedBlock, ReadsBackOnlyASealedMemoryFileOfTheAnnouncedSize) {
    const std::string text(3 * 4096 + 5, 'b');
    const UniqueFd sealed =
        SealBlock(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    ASSERT_TRUE(sealed.IsValid());
    Bytes block;
    ASSERT_TRUE(ReadSealedBlock(sealed.Get(), text.size(), block));
    EXPECT_EQ(std::string(block.begin(), block.end()), text);
    EXPECT_GT(block.capacity(), text.size()) << "room for a zero byte after the block";
    EXPECT_FALSE(ReadSealedBlock(sealed.Get(), text.size() - 1, block)) << "another size";
    EXPECT_TRUE(block.empty());

    const UniqueFd unsealed = MemoryFile(text, MFD_ALLOW_SEALING);
    EXPECT_FALSE(ReadSealedBlock(unsealed.Get(), text.size(), block));
    // Sealed against writing only: it could still grow or shrink under the reader.
    ASSERT_EQ(::fcntl(unsealed.Get(), F_ADD_SEALS, F_SEAL_WRITE), 0);
    EXPECT_FALSE(ReadSealedBlock(unsealed.Get(), text.size(), block));
    Witness pipe;  // a pipe would block the reader
    EXPECT_FALSE(ReadSealedBlock(pipe.read.Get(), 0, block));
}

}  // namespace
}  // namespace zelkar::platform
