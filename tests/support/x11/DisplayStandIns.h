// X servers that misbehave, for a test: reached as DISPLAY "127.0.0.1:N" on loopback TCP (they
// listen on 127.0.0.1 only, on the first free display number from 60 on).
#pragma once

#include <atomic>
#include <string>
#include <thread>

namespace zelkar::test {

// Takes connections and never says a word: a client waits for the server's set-up for ever.
// The kernel completes each connection; nobody reads it.
class SilentDisplay {
public:
    SilentDisplay();
    ~SilentDisplay();
    SilentDisplay(const SilentDisplay&) = delete;
    SilentDisplay& operator=(const SilentDisplay&) = delete;

    bool Started() const { return !m_display.empty(); }
    const std::string& Display() const { return m_display; }

private:
    int m_listener = -1;
    std::string m_display;
};

// Passes connections through to a real server (":N", its local socket) until frozen; from then
// on what the client writes is read and thrown away, so nothing it asks is answered, while what
// the server sends (events) still reaches it: a server that has stopped answering.
class FreezableRelay {
public:
    explicit FreezableRelay(const std::string& serverDisplay);
    ~FreezableRelay();
    FreezableRelay(const FreezableRelay&) = delete;
    FreezableRelay& operator=(const FreezableRelay&) = delete;

    bool Started() const { return !m_display.empty(); }
    const std::string& Display() const { return m_display; }
    void Freeze() { m_frozen = true; }

private:
    void Run();

    int m_listener = -1;
    int m_stop[2] = {-1, -1};
    std::string m_server;  // the path of the real server's socket
    std::string m_display;
    std::atomic<bool> m_frozen{false};
    std::thread m_thread;
};

}  // namespace zelkar::test
