// The receiving side of the message socket: one listening Unix stream socket per process in the
// session folder, polled by the window thread whenever it pumps. Each connection carries one
// frame; connections are read without blocking, so a peer that stalls or sends garbage costs the
// receiver nothing but its descriptor and what it sent, and that only until the frame's deadline
// passes or a newer connection needs its place in the table or its memory.
#include "platform/user/message_socket.h"

#include <malloc.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <string>

#include "platform/kernel/last_error.h"
#include "platform/kernel/session_folder.h"
#include "platform/kernel/unique_fd.h"
#include "platform/user/publication.h"
#include "platform/user/quit_signal_pipe.h"
#include "platform/user/screen_pump.h"
#include "platform/user/socket_io.h"
#include "platform/user/window_thread.h"

namespace zelkar::user {
namespace {

using platform::UniqueFd;

// Set as the screen starts, on the window thread or before it pumps.
std::atomic<const ScreenPump*> g_screenPump{nullptr};

int ScreenPollFd() {
    const ScreenPump* pump = g_screenPump.load();
    return pump != nullptr ? pump->pollFd() : -1;
}

bool ServeScreen() {
    const ScreenPump* pump = g_screenPump.load();
    return pump != nullptr && pump->serve();
}

using Clock = std::chrono::steady_clock;

constexpr int kListenBacklog = 128;
// Connections whose frame is not whole yet. When the table is full, the oldest one is dropped to
// make room for a new one, so connections that stall can never shut out other senders.
constexpr std::size_t kMaxConnections = 64;
constexpr std::size_t kReadChunk = 64 * 1024;
// A connection's frame must be whole within this time of its being accepted, or the connection
// is dropped. A request is a few hundred bytes that its sender writes at once, and even a frame
// of the largest size takes milliseconds on a local socket; a second is far beyond both, and
// still lets go of a sender that stalled or hung half-way before anyone waits on it.
constexpr auto kFrameDeadline = std::chrono::seconds(1);
// Time the receiver spends away from its socket beyond this (running a long job, a busy
// machine) is not held against the connections that wait there: their deadlines move on by it.
// The pump's usual pause between looks is far shorter.
constexpr auto kUsualAbsence = std::chrono::milliseconds(100);
// While a frame's body is arriving, the receiver waits for the next bytes at most this long
// between reads, and at most the budget in all per pass, whatever the number of connections;
// the rest is read on a later pass.
constexpr int kBodyGapMs = 5;
constexpr auto kPassBudget = std::chrono::milliseconds(200);
// A sender waits for its reply and takes it at once; one that has not taken the whole reply in
// this time has stopped or gone, and the window thread does not wait for it any longer.
constexpr auto kReplyDeadline = std::chrono::seconds(2);
// The bodies of the frames being read, all connections together, are held up to this size; for
// a new part beyond it the oldest other connections that hold a body are dropped. Three frames
// of the largest size fit, with room to move one to a larger buffer; requests are a few hundred
// bytes.
constexpr std::size_t kHeldBodiesLimit = 64 << 20;
// A body grows as its bytes arrive, by doubling, from this size on.
constexpr std::size_t kFirstBodyCapacity = 64 * 1024;
// Once bodies of at least this size in all have been let go, the freed memory is handed back to
// the system: the allocator would otherwise keep it for the process, and a peer could leave the
// process that much larger for good.
constexpr std::size_t kTrimAfterReleasing = 1 << 20;
// When the process has no descriptor left for a new connection and none of its own to give up,
// the listener rests this long before accepting again, so the pump does not spin on it.
constexpr auto kAcceptRetry = std::chrono::milliseconds(50);

struct Connection {
    UniqueFd fd;
    Clock::time_point deadline;  // for the whole frame
    std::uint8_t headBytes[kFrameHeaderSize];
    std::size_t headGot = 0;
    std::optional<FrameHeader> header;  // once the header bytes are whole and well-formed
    // The body, which becomes the block the window procedure gets. It grows with what arrives,
    // not with what the header claims, within kHeldBodiesLimit (BodyRoom).
    std::vector<std::uint8_t> payload;

    bool Complete() const { return header && payload.size() == header->payloadSize; }
};

struct SocketState {
    pid_t process = 0;
    bool tried = false;
    UniqueFd listener;
    std::string path;
    std::uint64_t nextSequence = 0;
    std::map<std::uint64_t, Connection> connections;  // by order of arrival
    // When the receiver last looked at its connections.
    Clock::time_point lastLook;
    // The listener rests until then: no descriptor was left for a new connection.
    Clock::time_point acceptResumes;
    // The most that the bodies held since memory was last handed back took (HandBackMemory).
    std::size_t heldPeak = 0;
};

SocketState& State() {
    static auto* state = new SocketState;  // never destroyed: used until the process ends
    return *state;
}

void RemoveSocketFileAtExit() {
    SocketState& state = State();
    if (state.process == ::getpid() && !state.path.empty()) {
        ::unlink(state.path.c_str());
    }
}

UniqueFd OpenListener(const std::string& path) {
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd.IsValid()) {
        return {};
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ::unlink(path.c_str());  // a socket left by a dead process that had our process id
    const mode_t oldMask = ::umask(0077);
    const int bound = ::bind(fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
    const int error = errno;
    ::umask(oldMask);
    errno = error;
    if (bound != 0 || ::listen(fd.Get(), kListenBacklog) != 0) {
        return {};
    }
    return fd;
}

// A child after fork() has no socket of its own yet, and none of its parent's connections.
void ResetForThisProcess(SocketState& state) {
    if (state.process != ::getpid()) {
        state.listener.Reset();
        state.connections.clear();
        state.path.clear();
        state.tried = false;
        state.process = ::getpid();
    }
}

// Opens the socket; why it cannot be opened, or none when it is open.
std::optional<PublicationFailure> TryOpenListener(SocketState& state) {
    state.tried = true;
    const platform::SessionFolderCheck session = platform::CheckSessionFolder();
    if (session.refusal) {
        return RefusedFolder(session);
    }
    const std::string path = MessageSocketPath(::getpid());
    if (path.empty()) {
        return PublicationFailure{session.path,
                                  "the path of the message socket would be longer than " +
                                      std::to_string(sizeof(sockaddr_un{}.sun_path) - 1) + " bytes",
                                  ERROR_FILENAME_EXCED_RANGE};
    }
    state.listener = OpenListener(path);
    if (!state.listener.IsValid()) {
        return FailureFromErrno(session.path, "the message socket cannot be opened");
    }
    state.path = path;
    state.lastLook = Clock::now();
    static bool registered = false;
    if (!registered) {
        registered = true;
        std::atexit(RemoveSocketFileAtExit);
    }
    return std::nullopt;
}

// Opens the socket on first use in this process; a pump does not try again after a failure
// (window creation does, OpenMessageSocket).
void EnsureListener(SocketState& state) {
    ResetForThisProcess(state);
    if (!state.tried) {
        TryOpenListener(state);
    }
}

bool PeerIsSameUser(int fd) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) {
        return false;
    }
    return credentials.uid == ::geteuid();
}

// Drops the oldest connection, unless it arrived in this pass (at or after `firstFresh`) and has
// not been read yet. Whether one was dropped.
bool DropOldest(SocketState& state, std::uint64_t firstFresh) {
    const auto oldest = state.connections.begin();
    if (oldest == state.connections.end() || oldest->first >= firstFresh) {
        return false;
    }
    state.connections.erase(oldest);
    return true;
}

// Takes at most a table's worth of new connections per pass, so each is read at least once
// before a newer one can push it out; the rest wait in the backlog for the next pass. Adds the
// new ones to `toRead`.
void AcceptConnections(SocketState& state, std::vector<std::uint64_t>& toRead) {
    const std::uint64_t firstFresh = state.nextSequence;
    while (state.nextSequence - firstFresh < kMaxConnections) {
        UniqueFd fd(
            ::accept4(state.listener.Get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (!fd.IsValid()) {
            if (errno == EMFILE || errno == ENFILE) {
                if (DropOldest(state, firstFresh)) {
                    continue;  // its descriptor is free for the new connection
                }
                if (state.connections.empty()) {
                    state.acceptResumes = Clock::now() + kAcceptRetry;
                }
            }
            return;  // EAGAIN: no more waiting; other errors: try again on the next pass
        }
        if (!PeerIsSameUser(fd.Get())) {
            continue;  // dropped: the descriptor closes here
        }
        if (state.connections.size() >= kMaxConnections) {
            DropOldest(state, firstFresh);  // an old one: fewer than a table's worth are new
        }
        const std::uint64_t sequence = state.nextSequence++;
        Connection& connection = state.connections[sequence];
        connection.fd = std::move(fd);
        connection.deadline = Clock::now() + kFrameDeadline;
        toRead.push_back(sequence);
    }
}

enum class ReadOutcome { Waiting, Complete, Drop };

bool WaitReadable(int fd, int timeoutMs) {
    pollfd entry{fd, POLLIN, 0};
    return ::poll(&entry, 1, timeoutMs) > 0;
}

std::size_t HeldBodies(const SocketState& state, const std::vector<Connection>& complete) {
    std::size_t held = 0;
    for (const auto& [sequence, connection] : state.connections) {
        held += connection.payload.capacity();
    }
    for (const Connection& connection : complete) {
        held += connection.payload.capacity();
    }
    return held;
}

// Drops the oldest connection other than `reading` whose body holds memory; whether there was one.
// A large body's memory goes back to the system at once, before it is taken again for another.
bool DropOldestBody(SocketState& state, std::uint64_t reading) {
    for (auto it = state.connections.begin(); it != state.connections.end(); ++it) {
        if (it->first != reading && it->second.payload.capacity() > 0) {
            const std::size_t released = it->second.payload.capacity();
            state.connections.erase(it);
            if (released >= kTrimAfterReleasing) {
                ::malloc_trim(0);
            }
            return true;
        }
    }
    return false;
}

// Makes the body of the connection `reading` able to take `more` bytes, within the limit for all
// bodies together (the frames read whole in this pass, `complete`, count too); false when it
// cannot now: the bytes are left in the socket until those are delivered.
bool BodyRoom(SocketState& state, std::uint64_t reading, const std::vector<Connection>& complete,
              std::size_t more) {
    std::vector<std::uint8_t>& body = state.connections.at(reading).payload;
    const std::size_t needed = body.size() + more;
    if (needed <= body.capacity()) {
        return true;
    }
    // Doubling, up to the declared size and the zero byte that delivery puts after the block.
    const std::size_t declared = state.connections.at(reading).header->payloadSize + std::size_t{1};
    const std::size_t grown =
        std::min(declared, std::max({needed, body.capacity() * 2, kFirstBodyCapacity}));
    // While the body moves to its larger buffer, both are held.
    while (HeldBodies(state, complete) + grown > kHeldBodiesLimit) {
        if (!DropOldestBody(state, reading)) {
            return false;
        }
    }
    body.reserve(grown);
    state.heldPeak = std::max(state.heldPeak, HeldBodies(state, complete));
    return true;
}

// Hands the memory of the bodies let go since the last time back to the system, once it is
// worth a look through the allocator's free lists.
void HandBackMemory(SocketState& state) {
    const std::size_t held = HeldBodies(state, {});
    if (state.heldPeak >= held + kTrimAfterReleasing) {
        ::malloc_trim(0);
    }
    state.heldPeak = held;
}

// Reads what has arrived of the connection `sequence`'s frame, waiting for more of a body that is
// arriving until `waitEnd`.
ReadOutcome ReadFrame(SocketState& state, std::uint64_t sequence,
                      const std::vector<Connection>& complete, Clock::time_point waitEnd) {
    Connection& connection = state.connections.at(sequence);
    std::uint8_t chunk[kReadChunk];
    while (!connection.Complete()) {
        const bool inBody = connection.header.has_value();
        std::uint8_t* const into = inBody ? chunk : connection.headBytes + connection.headGot;
        const std::size_t wanted =
            inBody ? std::min<std::size_t>(
                         connection.header->payloadSize - connection.payload.size(), sizeof chunk)
                   : kFrameHeaderSize - connection.headGot;
        if (inBody && !BodyRoom(state, sequence, complete, wanted)) {
            return ReadOutcome::Waiting;
        }
        const ssize_t got = ::recv(connection.fd.Get(), into, wanted, 0);
        if (got == 0) {
            return ReadOutcome::Drop;  // truncated: the peer closed before the frame was whole
        }
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                return ReadOutcome::Drop;
            }
            if (!inBody || Clock::now() >= std::min(waitEnd, connection.deadline) ||
                !WaitReadable(connection.fd.Get(), kBodyGapMs)) {
                return ReadOutcome::Waiting;
            }
            continue;
        }
        if (inBody) {
            connection.payload.insert(connection.payload.end(), chunk, chunk + got);
            continue;
        }
        connection.headGot += static_cast<std::size_t>(got);
        if (connection.headGot == kFrameHeaderSize) {
            connection.header = DecodeFrameHeader(connection.headBytes);
            if (!connection.header) {
                return ReadOutcome::Drop;  // malformed or oversized
            }
        }
    }
    return ReadOutcome::Complete;
}

void Reply(int fd, const FrameReply& reply) {
    std::vector<std::uint8_t> bytes = EncodeReplyHeader(reply.header);
    bytes.insert(bytes.end(), reply.payload.begin(), reply.payload.end());
    // A sender that has gone, or stopped reading, waits for nothing.
    SendAllBefore(fd, bytes.data(), bytes.size(), Clock::now() + kReplyDeadline);
}

void HandleFrame(Connection connection) {
    if (connection.header->kind == FrameKind::Post) {
        QueuePostedFrame(*connection.header);
        return;
    }
    const FrameReply reply = DeliverSentFrame(*connection.header, connection.payload);
    Reply(connection.fd.Get(), reply);
}

struct PollSet {
    std::vector<pollfd> fds;
    std::vector<std::uint64_t>
        sequences;  // for the connection entries, from index `firstConnection`
    std::size_t firstConnection = 0;
    int listenerIndex = -1;
    int wakeIndex = -1;
    int signalIndex = -1;
    int extraIndex = -1;
    int screenIndex = -1;

    int Add(int fd) {
        fds.push_back(pollfd{fd, POLLIN, 0});
        return static_cast<int>(fds.size() - 1);
    }
    bool Ready(int index) const { return index >= 0 && (fds[index].revents & POLLIN) != 0; }
    // Readable, closed by the peer or failed: a read there will not wait.
    bool ReadWontWait(std::size_t index) const {
        return (fds[index].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
    }
};

PollSet BuildPollSet(const SocketState& state, int extraFd) {
    PollSet set;
    if (state.listener.IsValid() && Clock::now() >= state.acceptResumes) {
        set.listenerIndex = set.Add(state.listener.Get());
    }
    set.wakeIndex = set.Add(WakeFd());
    if (QuitSignalFd() >= 0) {
        set.signalIndex = set.Add(QuitSignalFd());
    }
    if (extraFd >= 0) {
        set.extraIndex = set.Add(extraFd);
    }
    if (const int screenFd = ScreenPollFd(); screenFd >= 0) {
        set.screenIndex = set.Add(screenFd);
    }
    set.firstConnection = set.fds.size();
    for (const auto& [sequence, connection] : state.connections) {
        set.Add(connection.fd.Get());
        set.sequences.push_back(sequence);
    }
    return set;
}

// The receiver was away from its socket since it last looked (a handler ran, or the machine was
// busy); a long absence is not held against the connections that waited.
void ExcuseAbsence(SocketState& state) {
    const auto away = Clock::now() - state.lastLook;
    if (away > kUsualAbsence) {
        for (auto& [sequence, connection] : state.connections) {
            connection.deadline += away;
        }
    }
}

// How long the poll may wait: no longer than the caller allows, nor past the next deadline or
// the listener's rest, so that both are kept while nothing else arrives.
int PollTimeout(const SocketState& state, int timeoutMs) {
    if (timeoutMs == 0) {
        return 0;
    }
    std::optional<Clock::time_point> wake;
    for (const auto& [sequence, connection] : state.connections) {
        wake = std::min(wake.value_or(connection.deadline), connection.deadline);
    }
    if (state.listener.IsValid() && state.acceptResumes > Clock::now()) {
        wake = std::min(wake.value_or(state.acceptResumes), state.acceptResumes);
    }
    if (!wake) {
        return timeoutMs;
    }
    const auto untilWake =
        std::chrono::ceil<std::chrono::milliseconds>(*wake - Clock::now()).count();
    const int bounded =
        static_cast<int>(std::clamp<long long>(untilWake, 0, std::numeric_limits<int>::max()));
    return timeoutMs < 0 ? bounded : std::min(timeoutMs, bounded);
}

void DropExpired(SocketState& state) {
    const auto now = Clock::now();
    std::erase_if(state.connections,
                  [now](const auto& entry) { return entry.second.deadline <= now; });
}

}  // namespace

std::optional<PublicationFailure> OpenMessageSocket() {
    SocketState& state = State();
    ResetForThisProcess(state);
    if (state.listener.IsValid()) {
        return std::nullopt;
    }
    return TryOpenListener(state);
}

void AttachScreenPump(const ScreenPump* pump) {
    g_screenPump.store(pump);
}

bool ServeIncoming(int timeoutMs, int extraFd) {
    SocketState& state = State();
    EnsureListener(state);
    ExcuseAbsence(state);
    // The screen first: what it has already read would not wake the poll, and what a person did
    // may have ended the modal loop that waits here.
    if (ServeScreen()) {
        timeoutMs = 0;
    }
    PollSet set = BuildPollSet(state, extraFd);
    const int polled = ::poll(set.fds.data(), set.fds.size(), PollTimeout(state, timeoutMs));
    state.lastLook = Clock::now();
    if (polled < 0) {
        return false;  // EINTR: a signal; its pipe is seen on the next pass
    }
    if (set.screenIndex >= 0 && set.ReadWontWait(static_cast<std::size_t>(set.screenIndex))) {
        ServeScreen();
    }
    if (set.Ready(set.wakeIndex)) {
        DrainWake();
    }
    if (set.Ready(set.signalIndex) && DrainQuitSignals()) {
        QueueQuit(0);
    }
    std::vector<std::uint64_t> toRead;
    for (std::size_t i = set.firstConnection; i < set.fds.size(); ++i) {
        if (set.ReadWontWait(i)) {
            toRead.push_back(set.sequences[i - set.firstConnection]);
        }
    }
    if (set.Ready(set.listenerIndex)) {
        AcceptConnections(state, toRead);
    }
    // Read first, then deliver: a procedure may pump again, and the connections it would see
    // must not include the one being answered.
    std::vector<Connection> complete;
    const auto waitEnd = Clock::now() + kPassBudget;
    for (const std::uint64_t sequence : toRead) {
        const auto found = state.connections.find(sequence);
        if (found == state.connections.end()) {
            continue;  // pushed out by a newer one
        }
        const ReadOutcome outcome = ReadFrame(state, sequence, complete, waitEnd);
        if (outcome == ReadOutcome::Complete) {
            complete.push_back(std::move(found->second));
        }
        if (outcome != ReadOutcome::Waiting) {
            state.connections.erase(found);
        }
    }
    state.lastLook = Clock::now();
    DropExpired(state);  // after the reads: a frame that has arrived whole is never dropped
    for (Connection& connection : complete) {
        HandleFrame(std::move(connection));
    }
    complete.clear();
    HandBackMemory(state);
    return set.extraIndex >= 0 && set.ReadWontWait(static_cast<std::size_t>(set.extraIndex));
}

}  // namespace zelkar::user
