// The capture worker's lock-down, applied in a forked child of the test that then tries what a
// decoder taken over by a crafted video would try: each attempt is refused or kills the child,
// while what decoding needs keeps working.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include "capture/worker/WorkerLockDown.h"
#include "tests/support/TempDir.h"

namespace zelkar::capture {
namespace {

// 0 when a call refused as it should be: it failed.
int Refused(long result) {
    return result < 0 ? 0 : 1;
}

// A file's status by any of the ways a path can be named, each of which must fail.
int StatusByName(const std::string& path, int dirfd, int flags) {
    struct stat info {};
    return Refused(::syscall(SYS_newfstatat, dirfd, path.c_str(), &info, flags));
}

// Executable memory, by the ways there are to ask for it.
int MapExecutable(int fd) {
    void* where = ::mmap(nullptr, 4096, PROT_READ | PROT_EXEC, MAP_PRIVATE, fd, 0);
    return where == MAP_FAILED ? 0 : 1;
}
int MakeExecutable(int prot, bool withKey) {
    void* page = ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED) {
        return 2;
    }
    return Refused(withKey ? ::syscall(SYS_pkey_mprotect, page, 4096, prot, 0)
                           : ::mprotect(page, 4096, prot));
}

// What a locked-down child ended with.
struct End {
    bool signalled;
    int value;  // the signal, or the exit status
    bool operator==(const End&) const = default;
};
constexpr End kPassed{false, 0};
constexpr End kKilled{true, SIGSYS};

void PrintTo(const End& end, std::ostream* os) {
    *os << (end.signalled ? "signal " : "exit ") << end.value;
}

std::string ReadFileText(const std::string& path) {
    std::ifstream file(path);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// The value of a "Name:\tvalue" line of a process's status text.
std::string StatusField(const std::string& text, const std::string& name) {
    std::istringstream status(text);
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(name + ":", 0) == 0) {
            return line.substr(line.find_first_not_of(" \t", name.size() + 1));
        }
    }
    return {};
}

class WorkerLockDown : public testing::Test {
protected:
    void SetUp() override {
        int ends[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
        m_socket = ends[0];
        m_peer = ends[1];
        m_readable = m_dir / "readable.txt";
        std::ofstream(m_readable) << "video bytes";
    }
    void TearDown() override {
        ::close(m_socket);
        ::close(m_peer);
    }

    // Runs `attempt` in a child locked down on the socket; the child exits with what `attempt`
    // returns (0: it behaved as it should).
    End RunLockedDown(const std::function<int()>& attempt) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (!LockDownWorker(m_socket)) {
                ::_exit(100);
            }
            ::_exit(attempt());
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFSIGNALED(status) ? End{true, WTERMSIG(status)} : End{false, WEXITSTATUS(status)};
    }

    zelkar::test::TempDir m_dir;
    std::string m_readable;
    int m_socket = -1;
    int m_peer = -1;
};

// Read from outside, as the child itself may not open a file.
TEST_F(WorkerLockDown, StatusShowsTheFilterNoNewPrivilegesAndTheLimits) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        char byte = 0;
        const bool ok = LockDownWorker(m_socket) && ::send(m_socket, "r", 1, 0) == 1 &&
                        ::recv(m_socket, &byte, 1, 0) == 1;
        ::_exit(ok ? 0 : 1);
    }
    char ready = 0;
    ASSERT_EQ(::recv(m_peer, &ready, 1, 0), 1);
    const std::string proc = "/proc/" + std::to_string(pid);
    const std::string status = ReadFileText(proc + "/status");
    const std::string limits = ReadFileText(proc + "/limits");
    ::send(m_peer, "g", 1, 0);
    int end = 0;
    ::waitpid(pid, &end, 0);
    EXPECT_EQ(end, 0);
    EXPECT_EQ(StatusField(status, "Seccomp"), "2");
    EXPECT_EQ(StatusField(status, "NoNewPrivs"), "1");
    EXPECT_TRUE(std::regex_search(limits, std::regex("Max core file size +0 +0 ")));
#ifndef ZELKAR_ADDRESS_SANITIZER
    EXPECT_TRUE(std::regex_search(limits, std::regex("Max file size +0 +0 ")));
    const std::string addressSpace = std::to_string(kWorkerAddressSpaceBytes);
    EXPECT_TRUE(std::regex_search(
        limits, std::regex("Max address space +" + addressSpace + " +" + addressSpace + " ")))
        << limits;
#endif
}

TEST_F(WorkerLockDown, RefusesOrKillsWhatDecodingNeverDoes) {
    const std::string created = m_dir / "created.txt";
    const std::string readable = m_readable;
    const int video = ::open(m_readable.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(video, 0);
    const struct {
        const char* name;
        std::function<int()> attempt;
        End expected;
    } cases[] = {
        {"internet socket", [] { return ::socket(AF_INET, SOCK_STREAM, 0) >= 0 ? 0 : 1; }, kKilled},
        {"local socket", [] { return ::socket(AF_UNIX, SOCK_STREAM, 0) >= 0 ? 0 : 1; }, kKilled},
        {"exec",
         [] {
             char program[] = "/bin/true";
             char* argv[] = {program, nullptr};
             ::execve(program, argv, nullptr);
             return 1;
         },
         kKilled},
        {"fork", [] { return ::fork() >= 0 ? 0 : 1; }, kKilled},
        {"ptrace", [] { return static_cast<int>(::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr)); },
         kKilled},
        {"create a file",
         [created] {
             const int fd = ::open(created.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
             return fd < 0 && errno == EACCES ? 0 : 1;
         },
         kPassed},
        {"open a readable file by name",
         [readable] { return ::open(readable.c_str(), O_RDONLY) < 0 && errno == EACCES ? 0 : 1; },
         kPassed},
        // Nothing about a file by its name: neither with the flag the C library's fstat sets,
        // nor beside a descriptor it holds, nor of the working folder.
        {"status by name with an empty-path flag",
         [readable] { return StatusByName(readable, AT_FDCWD, AT_EMPTY_PATH); }, kPassed},
        {"status by name", [readable] { return StatusByName(readable, AT_FDCWD, 0); }, kPassed},
        {"status by absolute name beside a held descriptor",
         [readable, video] { return StatusByName(readable, video, AT_EMPTY_PATH); }, kPassed},
        {"status of the working folder", [] { return StatusByName("", AT_FDCWD, AT_EMPTY_PATH); },
         kPassed},
        {"stat",
         [readable] {
             struct stat info {};
             return Refused(::stat(readable.c_str(), &info));
         },
         kPassed},
        {"statx",
         [readable] {
             struct statx info {};
             return Refused(::statx(AT_FDCWD, readable.c_str(), 0, STATX_BASIC_STATS, &info));
         },
         kPassed},
        {"access", [readable] { return Refused(::access(readable.c_str(), F_OK)); }, kPassed},
        // No memory that is both written and run.
        {"map anonymous memory writable and executable",
         [] {
             void* where = ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE | PROT_EXEC,
                                  MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
             return where == MAP_FAILED ? 0 : 1;
         },
         kPassed},
        {"map the video executable", [video] { return MapExecutable(video); }, kPassed},
        {"make written memory executable",
         [] { return MakeExecutable(PROT_READ | PROT_WRITE | PROT_EXEC, false); }, kPassed},
        {"make written memory executable with a protection key",
         [] { return MakeExecutable(PROT_READ | PROT_EXEC, true); }, kPassed},
#ifndef ZELKAR_ADDRESS_SANITIZER  // the sanitizers' reports and checks write elsewhere
        {"write to a descriptor other than the socket",
         [] { return ::write(STDOUT_FILENO, "x", 1) < 0 && errno == EPERM ? 0 : 1; }, kPassed},
#endif
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RunLockedDown(c.attempt), c.expected) << c.name;
    }
    EXPECT_FALSE(std::filesystem::exists(created));
    ::close(video);
}

TEST_F(WorkerLockDown, AllowsWhatDecodingNeeds) {
    const int video = ::open(m_readable.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(video, 0);
    const int socket = m_socket;
    EXPECT_EQ(RunLockedDown([video, socket] {
                  // a thread of its own, reading and seeking the handed descriptor
                  char text[32] = {};
                  std::thread reader([&] { ::pread(video, text, 5, 6); });
                  reader.join();
                  struct stat info {};
                  if (std::string(text) != "bytes" || ::fstat(video, &info) != 0 ||
                      ::lseek(video, 0, SEEK_END) != info.st_size) {
                      return 1;
                  }
                  // memory, time, and the answer on the socket
                  std::string big(64 << 20, 'x');
                  timespec now{};
                  ::clock_gettime(CLOCK_MONOTONIC, &now);
                  return ::send(socket, big.data(), 1, MSG_NOSIGNAL) == 1 ? 0 : 2;
              }),
              kPassed);
    char got = 0;
    EXPECT_EQ(::recv(m_peer, &got, 1, MSG_DONTWAIT), 1);
    ::close(video);
}

}  // namespace
}  // namespace zelkar::capture
