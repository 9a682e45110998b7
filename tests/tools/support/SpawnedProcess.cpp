/*
 * Starts a program with fork and execve, using a prepared argument list and environment. Its
 * standard output and error go to two files in a temporary folder, and its standard input to
 * /dev/null or an idle pipe. Everything the child needs is built before the fork, so between fork
 * and exec the child only duplicates descriptors, changes folder and user, and calls exec.
 * IsRunning collects the exit status once and caches it; WaitExit polls it, and the destructor
 * uses it to decide whether to kill and reap. RunProgram combines these into one bounded run.
 */
#include "tests/tools/support/SpawnedProcess.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <stdexcept>

#include "tests/support/FileBytes.h"
#include "tests/tools/support/WaitUntil.h"

namespace zelkar::test {
namespace {

// A normal exit gives its status and a death by signal gives 128 plus the signal number, as 137
// for SIGKILL (9); any other status gives -1.
int ExitCodeOf(int status) {
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

// In the child, between fork and exec: only async-signal-safe calls.
[[noreturn]] void ExecChild(const std::string& program, char* const* argv, char* const* envp,
                            int in, int out, int err, const SpawnOptions& options) {
    ::dup2(out, STDOUT_FILENO);
    ::dup2(err, STDERR_FILENO);
    // dup2 leaves the new descriptor without the close-on-exec flag, so the copies on 0 to 2
    // survive execve while the O_CLOEXEC originals close. Without an idle pipe, stdin is
    // /dev/null; if that open fails, the inherited stdin stays.
    const int input = in >= 0 ? in : ::open("/dev/null", O_RDONLY);
    if (input >= 0) {
        ::dup2(input, STDIN_FILENO);
    }
    // The exit codes 125, 126 and 127 tell a failed folder change, a failed user switch and a
    // failed exec apart.
    if (options.workingFolder && ::chdir(options.workingFolder->c_str()) != 0) {
        ::_exit(125);
    }
    // The group is set first, because after setuid the process may no longer be allowed to change
    // it. The group id used is the same number as the user id.
    if (options.userId && (::setgid(*options.userId) != 0 || ::setuid(*options.userId) != 0)) {
        ::_exit(126);
    }
    ::execve(program.c_str(), argv, envp);
    ::_exit(127);
}

// Copies the current environment, keyed by the text before the first '=', applies the changes and
// returns name=value entries sorted by name. Entries without '=' are dropped, and a later
// duplicate name overrides an earlier one. For example, setting PATH to /x and unsetting HOME
// keeps every other variable, replaces PATH and removes HOME.
std::vector<std::string> EnvironmentWith(
    const std::map<std::string, std::optional<std::string>>& changes) {
    std::map<std::string, std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const auto equals = text.find('=');
        if (equals != std::string::npos) {
            variables[text.substr(0, equals)] = text.substr(equals + 1);
        }
    }
    for (const auto& [name, value] : changes) {
        if (value) {
            variables[name] = *value;
        } else {
            variables.erase(name);
        }
    }
    std::vector<std::string> result;
    for (const auto& [name, value] : variables) {
        result.push_back(name + "=" + value);
    }
    return result;
}

// The pointers point into the strings' own buffers, so the texts must stay alive and unchanged
// until exec. The final null ends the list as execve requires.
std::vector<char*> PointersTo(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (auto& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

SpawnedProcess::SpawnedProcess(const std::string& program, const SpawnOptions& options) {
    std::vector<std::string> argvTexts;
    argvTexts.push_back(options.argv0.value_or(program));
    argvTexts.insert(argvTexts.end(), options.arguments.begin(), options.arguments.end());
    std::vector<std::string> envTexts = EnvironmentWith(options.environment);
    // Built before the fork, so the child needs no allocation.
    const std::vector<char*> argv = PointersTo(argvTexts);
    const std::vector<char*> envp = PointersTo(envTexts);

    const std::string outPath = StdoutPath();
    const std::string errPath = StderrPath();
    // Truncated so each run's files hold only its own output. O_CLOEXEC keeps these parent
    // descriptors out of any other program.
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0 || err < 0) {
        throw std::runtime_error("cannot create the output files of " + program);
    }
    if (options.userId) {
        // The other user must be able to write its output.
        ::fchmod(out, 0666);
        ::fchmod(err, 0666);
        ::chmod(m_outputDir.Path().c_str(), 0777);
    }
    int idleInput[2] = {-1, -1};
    if (options.idleStandardInput && ::pipe2(idleInput, O_CLOEXEC) != 0) {
        throw std::runtime_error("cannot make the standard input of " + program);
    }
    // The child never returns from ExecChild; only the parent runs on.
    m_pid = ::fork();
    if (m_pid == 0) {
        ExecChild(program, argv.data(), envp.data(), idleInput[0], out, err, options);
    }
    ::close(out);
    ::close(err);
    // The read end now belongs to the child. The parent keeps only the write end, and the child's
    // reads wait until the destructor closes it.
    if (idleInput[0] >= 0) {
        ::close(idleInput[0]);
    }
    m_idleInput = idleInput[1];
    if (m_pid < 0) {
        throw std::runtime_error("cannot start " + program);
    }
}

// Kills and reaps a child whose exit has not been collected, so none is left running or as a
// zombie after the test.
SpawnedProcess::~SpawnedProcess() {
    if (m_pid > 0 && !m_exitCode) {
        ::kill(m_pid, SIGKILL);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
    }
    if (m_idleInput >= 0) {
        ::close(m_idleInput);
    }
}

// Checks without blocking and caches the exit code, since a reaped process cannot be waited for
// again. Once the code is cached, waitpid is never called again.
bool SpawnedProcess::IsRunning() {
    if (m_exitCode) {
        return false;
    }
    int status = 0;
    const pid_t done = ::waitpid(m_pid, &status, WNOHANG);
    if (done == m_pid) {
        m_exitCode = ExitCodeOf(status);
        return false;
    }
    return true;
}

std::optional<int> SpawnedProcess::WaitExit(std::chrono::milliseconds timeout) {
    WaitUntil([this] { return !IsRunning(); }, timeout);
    return m_exitCode;
}

// Only a process not yet reaped is signalled, since a reaped pid may already belong to another
// process.
void SpawnedProcess::Signal(int signal) {
    if (IsRunning()) {
        ::kill(m_pid, signal);
    }
}

std::string SpawnedProcess::Stdout() const {
    return ReadFileText(StdoutPath());
}

std::string SpawnedProcess::Stderr() const {
    return ReadFileText(StderrPath());
}

std::string SpawnedProcess::StdoutPath() const {
    return m_outputDir / "stdout";
}

std::string SpawnedProcess::StderrPath() const {
    return m_outputDir / "stderr";
}

ProgramResult RunProgram(const std::string& program, const SpawnOptions& options,
                         std::chrono::milliseconds timeout) {
    SpawnedProcess process(program, options);
    ProgramResult result;
    // On a timeout the code stays -1, and the process is killed and reaped before its output files
    // are read.
    const auto exitCode = process.WaitExit(timeout);
    result.exitCode = exitCode.value_or(-1);
    if (!exitCode) {
        process.Signal(SIGKILL);
        process.WaitExit(std::chrono::seconds(10));
    }
    result.out = process.Stdout();
    result.err = process.Stderr();
    return result;
}

}  // namespace zelkar::test
