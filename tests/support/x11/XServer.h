// An X server for a test (Xvfb on a display number it picks itself) and a client that looks at
// its windows, takes their pictures and plays a person's clicks and keys through XTest.
#pragma once

#include <sys/types.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zelkar::test {

// Xvfb with one screen of the given size and depth, ended when the object goes.
class XvfbServer {
public:
    explicit XvfbServer(int depth = 24, int width = 1024, int height = 768);
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    bool Started() const { return !m_display.empty(); }
    // The DISPLAY value, ":N".
    const std::string& Display() const { return m_display; }
    // Ends the server at once (SIGKILL), as a crash would.
    void Kill();

private:
    pid_t m_pid = -1;
    std::string m_display;
};

// A picture of part of the screen: rows top-down, each pixel 0x00RRGGBB.
struct ScreenImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
    // Whether the pixels of the rectangle are not all one colour.
    bool VariesWithin(int x, int y, int w, int h) const;
    // Writes the picture as a PNG file.
    bool SavePng(const std::string& path) const;
};

struct XWindowInfo {
    xcb_window_t id = 0;
    xcb_window_t topLevel = 0;  // the root's child that holds it (itself without a window manager)
    std::string netWmName;      // _NET_WM_NAME
    std::string wmName;         // WM_NAME
    std::uint32_t pid = 0;      // _NET_WM_PID
    bool mapped = false;
    int x = 0;  // on the screen
    int y = 0;
    int width = 0;
    int height = 0;
    struct {
        int x, y, width, height;
    } topLevelRect{};  // the top-level window on the screen, its border included
};

class XClient {
public:
    explicit XClient(const std::string& display);
    ~XClient();
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;

    bool Connected() const;

    // Every client window on the screen (with or without a window manager's decoration).
    std::vector<XWindowInfo> Windows();
    // The window titled `title` (_NET_WM_NAME) once it is mapped, within the bound.
    std::optional<XWindowInfo> WaitForMapped(const std::string& title,
                                             std::chrono::milliseconds bound);
    // Whether the window is gone or unmapped within the bound.
    bool WaitUntilGone(xcb_window_t window, std::chrono::milliseconds bound);

    // A picture of a rectangle of the screen.
    ScreenImage Capture(int x, int y, int width, int height);
    xcb_window_t InputFocus();

    // A person's left click at a point of the screen, and a press of a key (by keysym).
    void Click(int x, int y);
    void PressKey(std::uint32_t keysym);

    // Sets the keyboard map to what it is: the server tells every client that it changed.
    void AnnounceKeyboardMapping();

    // Asks for the map events of the root's children from now on, then counts those that came.
    void WatchMaps();
    int MapsSeen();

private:
    std::string Property(xcb_window_t window, xcb_atom_t property);
    xcb_atom_t Atom(const char* name);

    xcb_connection_t* m_connection = nullptr;
    xcb_screen_t* m_screen = nullptr;
    int m_maps = 0;
};

constexpr std::uint32_t kKeysymReturn = 0xFF0D;
constexpr std::uint32_t kKeysymEscape = 0xFF1B;

}  // namespace zelkar::test
