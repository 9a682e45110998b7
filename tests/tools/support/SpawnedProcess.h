// A program started from a test with its own arguments, argv[0] and environment changes, its
// standard output and error kept in files. Waits are bounded; a process still running when the
// owner goes away is killed and reaped.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"

namespace zelkar::test {

struct SpawnOptions {
    std::vector<std::string> arguments;                             // after argv[0]
    std::optional<std::string> argv0;                               // default: the program's path
    std::map<std::string, std::optional<std::string>> environment;  // set, or unset (nullopt)
    std::optional<uid_t> userId;               // switch to this user before exec
    std::optional<std::string> workingFolder;  // default: the test's own
    // Standard input: a pipe that stays open while the process runs and never gets a byte
    // (a read of it waits for ever), instead of /dev/null.
    bool idleStandardInput = false;
};

class SpawnedProcess {
public:
    SpawnedProcess(const std::string& program, const SpawnOptions& options);
    ~SpawnedProcess();
    SpawnedProcess(const SpawnedProcess&) = delete;
    SpawnedProcess& operator=(const SpawnedProcess&) = delete;

    pid_t Pid() const { return m_pid; }
    bool IsRunning();
    // The exit code (or 128 + signal) once the process has ended within `timeout`.
    std::optional<int> WaitExit(std::chrono::milliseconds timeout);
    void Signal(int signal);
    std::string Stdout() const;
    std::string Stderr() const;
    // The files its standard output and error were opened on.
    std::string StdoutPath() const;
    std::string StderrPath() const;

private:
    TempDir m_outputDir;
    int m_idleInput = -1;  // the write end of an idle standard input
    pid_t m_pid = -1;
    std::optional<int> m_exitCode;
};

struct ProgramResult {
    int exitCode = -1;  // -1: did not end in time (it was killed)
    std::string out;
    std::string err;
};

// Runs the program to its end, at most `timeout`.
ProgramResult RunProgram(const std::string& program, const SpawnOptions& options,
                         std::chrono::milliseconds timeout = std::chrono::seconds(60));

}  // namespace zelkar::test
