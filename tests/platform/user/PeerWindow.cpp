/*
 * Starts the peer program in its window mode and reads the peer's window handle from the first
 * line it prints. It also provides the bounded poll that tests use to wait for a change made by
 * another process.
 */
#include "tests/platform/user/PeerWindow.h"

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace zelkar::test {

bool WaitUntil(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

std::string PeerProgram() {
    return USER_TEST_PEER;
}

PeerWindow::PeerWindow(const std::string& title)
    : m_process(std::make_unique<ChildProcess>(PeerProgram(),
                                               std::vector<std::string>{"window", title})) {
    const std::string line = m_process->ReadLine();
    if (line.rfind("ready ", 0) != 0) {
        throw std::runtime_error("the peer did not start: " + line);
    }
    // The handle is parsed from the text after the six characters of "ready ". With base 0,
    // strtoull reads decimal, or hex when the text has a 0x prefix.
    m_hWnd = reinterpret_cast<HWND>(std::strtoull(line.c_str() + 6, nullptr, 0));
}

}  // namespace zelkar::test
