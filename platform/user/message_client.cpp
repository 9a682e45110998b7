#include "platform/user/message_client.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/kernel/last_error.h"
#include "platform/kernel/unique_fd.h"
#include "platform/user/message_socket.h"
#include "platform/user/socket_io.h"
#include "platform/user/window_thread.h"

namespace zelkar::user {
namespace {

using platform::UniqueFd;

UniqueFd Connect(pid_t pid) {
    const std::string path = MessageSocketPath(pid);
    if (path.empty()) {
        return {};
    }
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.IsValid()) {
        return {};
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    while (::connect(fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (errno != EINTR) {
            return {};  // no such process socket, or a socket left by a dead process
        }
    }
    return fd;
}

bool WriteFrame(int fd, const FrameHeader& header, const std::uint8_t* payload) {
    const std::vector<std::uint8_t> head = EncodeFrameHeader(header);
    return SendAll(fd, head.data(), head.size()) &&
           (header.payloadSize == 0 || SendAll(fd, payload, header.payloadSize));
}

// Waits until the reply can be read; the window thread keeps serving its own socket meanwhile.
void AwaitReply(int fd) {
    if (!IsWindowThread()) {
        return;  // the blocking read waits
    }
    while (!ServeIncoming(-1, fd)) {
    }
}

}  // namespace

SendOutcome SendFrame(pid_t pid, const FrameHeader& header, const std::uint8_t* payload) {
    SendOutcome outcome;
    const UniqueFd fd = Connect(pid);
    if (!fd.IsValid() || !WriteFrame(fd.Get(), header, payload)) {
        outcome.error = ERROR_INVALID_WINDOW_HANDLE;
        return outcome;
    }
    AwaitReply(fd.Get());
    std::uint8_t head[kReplyHeaderSize];
    std::optional<ReplyHeader> reply;
    if (ReceiveAll(fd.Get(), head, sizeof head)) {
        reply = DecodeReplyHeader(head);
    }
    if (!reply) {
        // Closed without an answer: the receiver died, or dropped the frame.
        outcome.error = ERROR_INVALID_WINDOW_HANDLE;
        return outcome;
    }
    if (reply->status != ReplyStatus::Ok) {
        outcome.error = reply->status == ReplyStatus::NoSuchWindow ? ERROR_INVALID_WINDOW_HANDLE
                                                                   : ERROR_ACCESS_DENIED;
        return outcome;
    }
    outcome.payload.resize(reply->payloadSize);
    if (!ReceiveAll(fd.Get(), outcome.payload.data(), outcome.payload.size())) {
        outcome.payload.clear();
        outcome.error = ERROR_INVALID_WINDOW_HANDLE;
        return outcome;
    }
    outcome.result = static_cast<LRESULT>(reply->result);
    return outcome;
}

DWORD PostFrame(pid_t pid, const FrameHeader& header) {
    const UniqueFd fd = Connect(pid);
    if (!fd.IsValid() || !WriteFrame(fd.Get(), header, nullptr)) {
        return ERROR_INVALID_WINDOW_HANDLE;
    }
    return 0;
}

}  // namespace zelkar::user
