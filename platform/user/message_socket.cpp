// The receiving side of the message socket: one listening Unix record socket per process in the
// session folder, polled by the window thread whenever it pumps. Each connection carries one
// record, which the kernel hands over whole or not at all; connections are read without
// blocking, so a peer that stalls or sends garbage costs the receiver nothing but its descriptor,
// and that only until the record's deadline passes or a newer connection needs its place.
#include "platform/user/message_socket.h"

#include <malloc.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <limits>
#include <map>
#include <optional>
#include <string>

#include "platform/kernel/last_error.h"
#include "platform/kernel/record_socket.h"
#include "platform/kernel/session_folder.h"
#include "platform/kernel/unique_fd.h"
#include "platform/user/publication.h"
#include "platform/user/quit_signal_pipe.h"
#include "platform/user/screen_pump.h"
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
// Connections whose record has not arrived yet, and records that wait for delivery, together.
// When the table is full, the oldest connection is dropped to make room for a new one, so
// connections that stall can never shut out other senders; records that have arrived keep their
// place, and while they fill the table new connections wait in the listener's backlog.
constexpr std::size_t kMaxConnections = 64;
// A connection's record must arrive within this time of its being accepted, or the connection is
// dropped. A sender writes its record as soon as it has connected; a second is far beyond that,
// and still lets go of a sender that stalled or hung before anyone waits on it.
constexpr auto kRecordDeadline = std::chrono::seconds(1);
// Time the receiver spends away from its socket beyond this (running a long job, a busy
// machine) is not held against the connections that wait there: their deadlines move on by it.
// The pump's usual pause between looks is far shorter.
constexpr auto kUsualAbsence = std::chrono::milliseconds(100);
// Once a block of at least this size has been let go, the freed memory is handed back to the
// system: the allocator would otherwise keep it for the process, and a peer could leave the
// process that much larger for good.
constexpr std::size_t kTrimAfterReleasing = 1 << 20;
// When the process has no descriptor left for a new connection and none of its own to give up,
// the listener rests this long before accepting again, so the pump does not spin on it.
constexpr auto kAcceptRetry = std::chrono::milliseconds(50);

struct Connection {
    UniqueFd fd;
    pid_t peer = 0;              // the sending process
    Clock::time_point deadline;  // for its record
};

// A connection whose record has arrived, with a well-formed header. The payload is taken out of
// the record, or out of the memory file attached, only as the message is delivered, so that the
// records of one pass never hold more than one large block at a time.
struct Arrived {
    UniqueFd fd;
    pid_t peer = 0;
    RequestHeader header;
    std::vector<std::uint8_t> record;
    UniqueFd attached;
};

struct SocketState {
    pid_t process = 0;
    bool tried = false;
    UniqueFd listener;
    std::string path;
    std::uint64_t nextSequence = 0;
    std::map<std::uint64_t, Connection> connections;  // by order of arrival
    // Records read and not yet delivered, in order of arrival. One queue for every pass: a pass
    // that a handler runs (a box's modal loop, a send waiting for its reply) delivers the records
    // that an outer pass has read, instead of each pass holding on to a batch of its own.
    std::deque<Arrived> arrived;
    // When the receiver last looked at its connections.
    Clock::time_point lastLook;
    // The listener rests until then: no descriptor was left for a new connection.
    Clock::time_point acceptResumes;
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

// A child after fork() has no socket of its own yet, and none of its parent's connections.
void ResetForThisProcess(SocketState& state) {
    if (state.process != ::getpid()) {
        state.listener.Reset();
        state.connections.clear();
        state.arrived.clear();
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
    state.listener = platform::ListenForRecords(path, kListenBacklog);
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

// The peer's process, when it runs as this process's user; none for any other peer.
std::optional<pid_t> PeerOfSameUser(int fd) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 ||
        credentials.uid != ::geteuid()) {
        return std::nullopt;
    }
    return credentials.pid;
}

// Connections waiting for their record and records waiting for delivery.
std::size_t Held(const SocketState& state) {
    return state.connections.size() + state.arrived.size();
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

// Takes at most what the table has room for beside the records waiting for delivery, so each new
// connection is read at least once before a newer one can push it out; the rest wait in the
// backlog for a later pass. Adds the new ones to `toRead`.
void AcceptConnections(SocketState& state, std::vector<std::uint64_t>& toRead) {
    const std::uint64_t firstFresh = state.nextSequence;
    while (state.nextSequence - firstFresh + state.arrived.size() < kMaxConnections) {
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
        const std::optional<pid_t> peer = PeerOfSameUser(fd.Get());
        if (!peer) {
            continue;  // dropped: the descriptor closes here
        }
        if (Held(state) >= kMaxConnections) {
            // An old connection: the new ones and the waiting records leave room for one.
            DropOldest(state, firstFresh);
        }
        const std::uint64_t sequence = state.nextSequence++;
        Connection& connection = state.connections[sequence];
        connection.fd = std::move(fd);
        connection.peer = *peer;
        connection.deadline = Clock::now() + kRecordDeadline;
        toRead.push_back(sequence);
    }
}

enum class ReadOutcome { Waiting, Arrived, Drop };

// Takes the connection's record when it has come; a record that is refused, or whose header is
// malformed, drops the connection unanswered.
ReadOutcome ReadRecord(Connection& connection, std::deque<Arrived>& arrived) {
    Arrived record;
    switch (platform::ReceiveRecord(connection.fd.Get(), record.record, &record.attached)) {
        case platform::Received::NotYet:
            return ReadOutcome::Waiting;
        case platform::Received::Closed:
        case platform::Received::Refused:
            return ReadOutcome::Drop;
        case platform::Received::Record:
            break;
    }
    std::optional<RequestHeader> header;
    if (record.record.size() >= kRequestHeaderSize) {
        header = DecodeRequestHeader(record.record.data());
    }
    if (!header) {
        return ReadOutcome::Drop;
    }
    record.header = *header;
    record.fd = std::move(connection.fd);
    record.peer = connection.peer;
    arrived.push_back(std::move(record));
    return ReadOutcome::Arrived;
}

// Answers a sent message that the receiver refuses; a posted one is dropped.
void Refuse(const Arrived& arrived) {
    if (arrived.header.kind == RequestKind::Send) {
        ReplyHeader refused;
        refused.status = ReplyStatus::Refused;
        SendMessageRecord(arrived.fd.Get(), EncodeReplyHeader(refused), nullptr, 0);
    }
}

// Delivers one message; the size of the largest block it took or gave back.
std::size_t HandleRecord(Arrived arrived) {
    if (arrived.peer != ::getpid() && MessageTakenOnlyFromOwnProcess(arrived.header.message)) {
        Refuse(arrived);  // before its block is read: a refused block costs nothing
        return 0;
    }
    std::vector<std::uint8_t>& payload = arrived.record;
    if (!TakePayload(payload, kRequestHeaderSize, arrived.header.payloadSize, arrived.attached)) {
        return 0;  // dropped unanswered
    }
    arrived.attached.Reset();
    if (arrived.header.kind == RequestKind::Post) {
        QueuePostedRecord(arrived.header);
        return 0;
    }
    const ReplyRecord reply = DeliverSentRecord(arrived.header, payload);
    // The reply is one record, which the kernel takes at once or not at all: a sender that does
    // not read its reply holds nothing here.
    SendMessageRecord(arrived.fd.Get(), EncodeReplyHeader(reply.header), reply.payload.data(),
                      reply.header.payloadSize);
    return std::max(payload.capacity(), reply.payload.capacity());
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
    if (ServeScreen() || !state.arrived.empty()) {
        timeoutMs = 0;  // records an outer pass has read wait for delivery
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
        QueueQuitAhead(0);  // ahead of whatever else waits: nothing that was posted delays it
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
    for (const std::uint64_t sequence : toRead) {
        const auto found = state.connections.find(sequence);
        if (found == state.connections.end()) {
            continue;  // pushed out by a newer one
        }
        if (ReadRecord(found->second, state.arrived) != ReadOutcome::Waiting) {
            state.connections.erase(found);
        }
    }
    state.lastLook = Clock::now();
    DropExpired(state);  // after the reads: a record that has arrived is never dropped
    // A pass that a handler runs takes over the records still waiting here.
    while (!state.arrived.empty()) {
        Arrived record = std::move(state.arrived.front());
        state.arrived.pop_front();
        if (HandleRecord(std::move(record)) >= kTrimAfterReleasing) {
            ::malloc_trim(0);
        }
    }
    return set.extraIndex >= 0 && set.ReadWontWait(static_cast<std::size_t>(set.extraIndex));
}

}  // namespace zelkar::user
