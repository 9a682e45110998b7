// A child process started from a test, with its standard input and output connected to the
// test through pipes. A child still running when the owner goes away is killed.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace zelkar::test {

class ChildProcess {
public:
    // Starts `program` with `arguments` (argv[0] is the program itself). The environment is the
    // test's, so the child shares the test's session and data folders.
    ChildProcess(const std::string& program, const std::vector<std::string>& arguments);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // One line of the child's output without its line feed; empty at the end of its output.
    std::string ReadLine();
    // Everything the child writes until it closes its output.
    std::string ReadAll();
    void WriteLine(const std::string& line);
    void CloseInput();
    // Waits for the child to end: its exit code, or 128 + the signal that ended it.
    int Wait();
    void Kill(int signal);
    pid_t Pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
    int m_input = -1;
    int m_output = -1;
    std::string m_pending;
};

}  // namespace zelkar::test
