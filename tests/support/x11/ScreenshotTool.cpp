// zelkar-x11-screenshot DISPLAY TITLE OUTPUT.png: waits for the window titled TITLE to be shown
// on the X server DISPLAY and writes a PNG picture of it, with its window manager's decoration.
#include <cstdio>
#include <thread>

#include "tests/support/x11/XServer.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s DISPLAY TITLE OUTPUT.png\n", argv[0]);
        return 2;
    }
    zelkar::test::XClient client(argv[1]);
    if (!client.Connected()) {
        std::fprintf(stderr, "cannot open display %s\n", argv[1]);
        return 1;
    }
    auto window = client.WaitForMapped(argv[2], std::chrono::seconds(30));
    if (window) {
        // A window manager draws its decoration after the window is mapped.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        window = client.WaitForMapped(argv[2], std::chrono::seconds(30));
    }
    if (!window) {
        std::fprintf(stderr, "no window titled \"%s\" was shown\n", argv[2]);
        return 1;
    }
    const auto& shown = window->topLevelRect;
    const auto image = client.Capture(shown.x, shown.y, shown.width, shown.height);
    if (image.width == 0 || !image.SavePng(argv[3])) {
        std::fprintf(stderr, "could not take or write the picture\n");
        return 1;
    }
    return 0;
}
