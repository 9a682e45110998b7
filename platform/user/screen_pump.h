// The screen's part in the pump (message_socket.cpp): its connection is polled with the message
// socket, and it is served before each wait and when it has something to read.
#pragma once

namespace zelkar::user {

// The descriptor to poll, -1 without a screen.
int ScreenPollFd();

// Brings the screen up to date with the windows, handles what the server sent and turns what a
// person did into messages to the windows. True when it delivered any: the caller must not then
// wait, since a modal loop may have ended meanwhile.
bool ServeScreen();

}  // namespace zelkar::user
