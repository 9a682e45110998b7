/*
 * Starts a program with posix_spawn, connects its standard input and output to two pipes, and lets
 * the test write lines to it and read its output. ReadLine buffers whatever arrives after a line
 * feed in m_pending, and ReadAll starts from that buffer. Wait reaps the child and clears m_pid,
 * so Kill, Wait and the destructor each act only while a child is running. The destructor kills a
 * child that has not been waited for, reaps it and closes both pipe ends.
 */
#include "tests/support/ChildProcess.h"

#include <csignal>
#include <fcntl.h>
#include <cerrno>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace zelkar::test {

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments) {
    int toChild[2];
    int fromChild[2];
    // Close-on-exec keeps the child from inheriting the test's pipe ends. The dup2 actions make
    // copies on descriptors 0 and 1, which stay open across exec.
    if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    // The program path is used as given, without a PATH search, and the child gets the test's
    // environment.
    const int error =
        ::posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(toChild[0]);
    ::close(fromChild[1]);
    // The parent closes the child's pipe ends first, so that reads see end-of-file when the child
    // closes its output and the child sees end-of-file after CloseInput.
    m_input = toChild[1];
    m_output = fromChild[0];
    if (error != 0) {
        m_pid = -1;
        throw std::runtime_error("cannot start " + program);
    }
}

// Kills and reaps a child that is still running, so no zombie is left behind.
ChildProcess::~ChildProcess() {
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        Wait();
    }
    CloseInput();
    if (m_output >= 0) {
        ::close(m_output);
    }
}

// Returns buffered lines first. At end of output or on a read error, it returns whatever is left
// without a line feed, which is empty once everything has been read.
std::string ChildProcess::ReadLine() {
    for (;;) {
        const auto lineFeed = m_pending.find('\n');
        if (lineFeed != std::string::npos) {
            std::string line = m_pending.substr(0, lineFeed);
            m_pending.erase(0, lineFeed + 1);
            return line;
        }
        char buffer[4096];
        const ssize_t got = ::read(m_output, buffer, sizeof buffer);
        // A read interrupted by a signal is retried rather than treated as end of output.
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return std::exchange(m_pending, std::string());
        }
        m_pending.append(buffer, static_cast<std::size_t>(got));
    }
}

// Includes bytes that ReadLine buffered but did not return, then reads until end-of-file or an
// error.
std::string ChildProcess::ReadAll() {
    std::string all = std::exchange(m_pending, std::string());
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(m_output, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return all;
        }
        all.append(buffer, static_cast<std::size_t>(got));
    }
}

void ChildProcess::WriteLine(const std::string& line) {
    const std::string text = line + "\n";
    // The line is sent in one write, and a short write counts as failure.
    if (::write(m_input, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        throw std::runtime_error("cannot write to the child");
    }
}

// Closing twice is harmless, because the descriptor is reset to -1.
void ChildProcess::CloseInput() {
    if (m_input >= 0) {
        ::close(m_input);
        m_input = -1;
    }
}

// Exit code 3 gives 3, and a child ended by SIGKILL (9) gives 137. Without a child, the result is
// -1.
int ChildProcess::Wait() {
    if (m_pid <= 0) {
        return -1;
    }
    int status = 0;
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Clearing the pid stops a second Wait, Kill or the destructor from acting on a reaped
    // process.
    m_pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Only sends the signal. The child still has to be reaped with Wait or by the destructor.
void ChildProcess::Kill(int signal) {
    if (m_pid > 0) {
        ::kill(m_pid, signal);
    }
}

}  // namespace zelkar::test
