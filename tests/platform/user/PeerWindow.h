// A test peer process with its window (UserTestPeer.cpp), and a bounded wait for conditions.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/user/user.h"
#include "tests/support/ChildProcess.h"

namespace zelkar::test {

// Polls `condition` until it holds or about ten seconds have passed; returns its last value.
bool WaitUntil(const std::function<bool()>& condition);

class PeerWindow {
public:
    explicit PeerWindow(const std::string& title);

    HWND Handle() const { return m_hWnd; }
    pid_t Pid() const { return m_process->Pid(); }
    ChildProcess& Process() { return *m_process; }
    // Sends a query message of PeerMessages.h and returns the answer.
    LRESULT Ask(UINT message) const { return SendMessageA(m_hWnd, message, 0, 0); }

private:
    std::unique_ptr<ChildProcess> m_process;
    HWND m_hWnd = nullptr;
};

// The path of the test peer program.
std::string PeerProgram();

}  // namespace zelkar::test
