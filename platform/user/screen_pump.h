// The screen's part in the pump (message_socket.cpp): its connection is polled with the message
// socket, and it is served before each wait and when it has something to read. The screen
// attaches itself as it starts (screen_windows.cpp), so the pump does not depend on it and a
// program that only sends messages carries no screen.
#pragma once

namespace zelkar::user {

struct ScreenPump {
    // The descriptor to poll, -1 without a screen.
    int (*pollFd)();
    // Brings the screen up to date with the windows, handles what the server sent and turns what
    // a person did into messages to the windows. True when it delivered any: the caller must not
    // then wait, since a modal loop may have ended meanwhile.
    bool (*serve)();
};

// Hands the pump the screen to serve; until then it serves none. `pump` must outlive the process.
void AttachScreenPump(const ScreenPump* pump);

}  // namespace zelkar::user
