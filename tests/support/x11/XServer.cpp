/*
 * Starts Xvfb as a child process and talks to an X server through XCB. XvfbServer forks, execs
 * Xvfb with -displayfd pointing at a pipe, and reads the number written there within 30 seconds;
 * SIGKILL and waitpid end it. XClient holds one connection and the first screen. Windows walks the
 * root's children and their children, keeping those with a 4-byte _NET_WM_PID, and the Wait
 * methods call Windows every 20 ms until a deadline. Capture copies a 24-bit root image into a
 * ScreenImage, which SavePng writes through cairo. Input goes through XTest, and the event methods
 * end with a round trip so the server has handled what came before.
 */
#include "tests/support/x11/XServer.h"

#include <cairo.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

namespace zelkar::test {
namespace {

constexpr auto kServerStartBound = std::chrono::seconds(30);

// XCB replies are malloc'd and released with free, so wrapping one frees it when it leaves scope;
// a null reply gives a null pointer.
template <typename Reply>
std::unique_ptr<Reply, decltype(&std::free)> Owned(Reply* reply) {
    return {reply, &std::free};
}

// Reads the display number that Xvfb writes to -displayfd once it accepts clients.
std::string ReadDisplayNumber(int fd) {
    // Bytes are gathered until a newline, so a number split over reads still comes out whole: "1"
    // then "2\n" gives "12". End of file, a read error or the deadline gives an empty string.
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + kServerStartBound;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd entry{fd, POLLIN, 0};
        // A poll timeout or an interrupted poll just loops again until the deadline.
        if (::poll(&entry, 1, 100) <= 0) {
            continue;
        }
        char chunk[16];
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got <= 0) {
            break;
        }
        number.append(chunk, static_cast<std::size_t>(got));
        if (number.find('\n') != std::string::npos) {
            return number.substr(0, number.find('\n'));
        }
    }
    return {};
}

}  // namespace

XvfbServer::XvfbServer(int depth, int width, int height) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) {
        return;
    }
    const std::string screen =
        std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(depth);
    // The child inherits the pipe's write end under the same number, so Xvfb can be told that
    // number.
    const std::string displayFd = std::to_string(pipeFds[1]);
    m_pid = ::fork();
    // In the child, output goes to /dev/null; execlp returns only on failure, and then the child
    // exits with 127.
    if (m_pid == 0) {
        ::close(pipeFds[0]);
        const int devNull = ::open("/dev/null", O_RDWR);
        ::dup2(devNull, STDOUT_FILENO);
        ::dup2(devNull, STDERR_FILENO);
        ::execlp("Xvfb", "Xvfb", "-displayfd", displayFd.c_str(), "-screen", "0", screen.c_str(),
                 "-nolisten", "tcp", "-noreset", nullptr);
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    // The parent has closed its copy of the write end above, so a child that dies without writing
    // gives end of file instead of a wait until the deadline.
    if (m_pid > 0) {
        const std::string number = ReadDisplayNumber(pipeFds[0]);
        // An empty number leaves m_display empty, so Started() is false, while m_pid still names
        // the child that Kill ends.
        if (!number.empty()) {
            m_display = ":" + number;
        }
    }
    ::close(pipeFds[0]);
}

XvfbServer::~XvfbServer() {
    Kill();
}

void XvfbServer::Kill() {
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        // Resetting m_pid after the reap makes a second Kill, or the destructor after Kill, do
        // nothing.
        m_pid = -1;
    }
}

// Compares each pixel of the rectangle with its top-left pixel, so a 0-wide or 0-high rectangle
// never varies. The rectangle must lie inside the image, because At does no bounds check.
bool ScreenImage::VariesWithin(int x, int y, int w, int h) const {
    for (int row = y; row < y + h; ++row) {
        for (int column = x; column < x + w; ++column) {
            if (At(column, row) != At(x, y)) {
                return true;
            }
        }
    }
    return false;
}

bool ScreenImage::SavePng(const std::string& path) const {
    // Cairo's RGB24 uses 32 bits per pixel with the top byte unused, which matches 0x00RRGGBB. Its
    // rows may be padded to `stride`, so each row is copied on its own.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    // Cairo requires a flush before its image data is written directly and mark_dirty afterwards.
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int row = 0; row < height; ++row) {
        std::memcpy(data + static_cast<std::ptrdiff_t>(row) * stride,
                    pixels.data() + static_cast<std::size_t>(row) * width,
                    static_cast<std::size_t>(width) * 4);
    }
    cairo_surface_mark_dirty(surface);
    const bool written = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return written;
}

// xcb_connect returns a connection object even on failure, with its error flag set; m_screen then
// stays null, which Connected() checks.
XClient::XClient(const std::string& display) {
    m_connection = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(m_connection) == 0) {
        m_screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
    }
}

XClient::~XClient() {
    xcb_disconnect(m_connection);
}

bool XClient::Connected() const {
    return m_screen != nullptr && xcb_connection_has_error(m_connection) == 0;
}

xcb_atom_t XClient::Atom(const char* name) {
    const auto reply = Owned(xcb_intern_atom_reply(
        m_connection,
        xcb_intern_atom(m_connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
        nullptr));
    return reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// Asks for at most 4096 32-bit units of the property, of any type, as raw bytes; a missing
// property or a failed request gives an empty string.
std::string XClient::Property(xcb_window_t window, xcb_atom_t property) {
    const auto reply = Owned(xcb_get_property_reply(
        m_connection,
        xcb_get_property(m_connection, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 4096),
        nullptr));
    if (reply == nullptr) {
        return {};
    }
    const auto* value = static_cast<const char*>(xcb_get_property_value(reply.get()));
    const int length = xcb_get_property_value_length(reply.get());
    return std::string(value, value + length);
}

std::vector<XWindowInfo> XClient::Windows() {
    std::vector<XWindowInfo> windows;
    if (!Connected()) {
        return windows;
    }
    const xcb_atom_t netWmName = Atom("_NET_WM_NAME");
    const xcb_atom_t netWmPid = Atom("_NET_WM_PID");
    const auto tree = Owned(
        xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, m_screen->root), nullptr));
    if (tree == nullptr) {
        return windows;
    }
    const xcb_window_t* topLevels = xcb_query_tree_children(tree.get());
    const int topLevelCount = xcb_query_tree_children_length(tree.get());
    for (int i = 0; i < topLevelCount; ++i) {
        // A client window is the top-level window itself, or one of its children (a window
        // manager's decoration holds the window it decorates).
        std::vector<xcb_window_t> candidates{topLevels[i]};
        const auto inner = Owned(xcb_query_tree_reply(
            m_connection, xcb_query_tree(m_connection, topLevels[i]), nullptr));
        if (inner != nullptr) {
            const xcb_window_t* children = xcb_query_tree_children(inner.get());
            candidates.insert(candidates.end(), children,
                              children + xcb_query_tree_children_length(inner.get()));
        }
        for (const xcb_window_t window : candidates) {
            const std::string pid = Property(window, netWmPid);
            // _NET_WM_PID holds one 32-bit value, so a 4-byte value is required; windows without
            // it, or with another size, are skipped.
            if (pid.size() != 4) {
                continue;
            }
            XWindowInfo info;
            info.id = window;
            info.topLevel = topLevels[i];
            std::memcpy(&info.pid, pid.data(), 4);
            info.netWmName = Property(window, netWmName);
            info.wmName = Property(window, XCB_ATOM_WM_NAME);
            const auto attributes = Owned(xcb_get_window_attributes_reply(
                m_connection, xcb_get_window_attributes(m_connection, window), nullptr));
            // Only VIEWABLE counts as mapped, so a mapped window with an unmapped ancestor is not
            // counted.
            info.mapped = attributes != nullptr && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            const auto geometry = Owned(xcb_get_geometry_reply(
                m_connection, xcb_get_geometry(m_connection, window), nullptr));
            // get_geometry's x and y are relative to the parent, so translating (0, 0) to the root
            // gives the window's place on the screen.
            const auto place = Owned(xcb_translate_coordinates_reply(
                m_connection, xcb_translate_coordinates(m_connection, window, m_screen->root, 0, 0),
                nullptr));
            if (geometry != nullptr && place != nullptr) {
                info.x = place->dst_x;
                info.y = place->dst_y;
                info.width = geometry->width;
                info.height = geometry->height;
            }
            const auto outer = Owned(xcb_get_geometry_reply(
                m_connection, xcb_get_geometry(m_connection, topLevels[i]), nullptr));
            if (outer != nullptr) {
                // The border lies on both sides and is not part of get_geometry's size: a 100x50
                // window with a 2-pixel border gives 104x54.
                info.topLevelRect = {outer->x, outer->y, outer->width + 2 * outer->border_width,
                                     outer->height + 2 * outer->border_width};
            }
            windows.push_back(info);
        }
    }
    return windows;
}

std::optional<XWindowInfo> XClient::WaitForMapped(const std::string& title,
                                                  std::chrono::milliseconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    // The do-while checks at least once even with a zero bound; the first mapped match in Windows'
    // order wins.
    do {
        for (const XWindowInfo& window : Windows()) {
            if (window.netWmName == title && window.mapped) {
                return window;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < deadline);
    return std::nullopt;
}

bool XClient::WaitUntilGone(xcb_window_t window, std::chrono::milliseconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    do {
        bool present = false;
        for (const XWindowInfo& info : Windows()) {
            // A window counts as present only while it is listed and viewable, so a destroyed or
            // unmapped window counts as gone.
            present = present || (info.id == window && info.mapped);
        }
        if (!present) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

ScreenImage XClient::Capture(int x, int y, int width, int height) {
    ScreenImage image;
    // The plane mask ~0u asks for every plane.
    const auto reply = Owned(xcb_get_image_reply(
        m_connection,
        xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_screen->root,
                      static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                      static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), ~0u),
        nullptr));
    // The tests' servers are 24 bits deep: 32 bits per pixel, 0x00RRGGBB, no row padding.
    if (reply == nullptr || reply->depth != 24 ||
        xcb_get_image_data_length(reply.get()) != width * height * 4) {
        // Any other depth, or a data size that differs from width * height * 4, gives an empty
        // image with width 0, which callers test.
        return image;
    }
    image.width = width;
    image.height = height;
    image.pixels.resize(static_cast<std::size_t>(width) * height);
    std::memcpy(image.pixels.data(), xcb_get_image_data(reply.get()), image.pixels.size() * 4);
    for (std::uint32_t& pixel : image.pixels) {
        // The top byte is cleared so that pixels compare as 0x00RRGGBB.
        pixel &= 0x00FFFFFF;
    }
    return image;
}

xcb_window_t XClient::InputFocus() {
    const auto reply =
        Owned(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    return reply != nullptr ? reply->focus : 0;
}

void XClient::Click(int x, int y) {
    // Moves the pointer to (x, y) on the root, then presses and releases button 1 there. No reply
    // is awaited, so the flush is what sends the three requests.
    xcb_test_fake_input(m_connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, m_screen->root,
                        static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), 0);
    xcb_test_fake_input(m_connection, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(m_connection, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_flush(m_connection);
}

void XClient::PressKey(std::uint32_t keysym) {
    const xcb_setup_t* setup = xcb_get_setup(m_connection);
    // Covers every keycode from min to max; with 8..255 that is 248 keycodes, which fits in the
    // uint8.
    const auto count = static_cast<std::uint8_t>(setup->max_keycode - setup->min_keycode + 1);
    const auto mapping = Owned(xcb_get_keyboard_mapping_reply(
        m_connection, xcb_get_keyboard_mapping(m_connection, setup->min_keycode, count), nullptr));
    if (mapping == nullptr) {
        return;
    }
    const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(mapping.get());
    const int length = xcb_get_keyboard_mapping_keysyms_length(mapping.get());
    for (int i = 0; i < length; ++i) {
        if (keysyms[i] == keysym) {
            // Keysyms come keysyms_per_keycode to a keycode, so entry i belongs to keycode min + i
            // / per; with min 8 and 7 per keycode, entry 15 is keycode 10.
            const auto keycode =
                static_cast<std::uint8_t>(setup->min_keycode + i / mapping->keysyms_per_keycode);
            xcb_test_fake_input(m_connection, XCB_KEY_PRESS, keycode, XCB_CURRENT_TIME, XCB_NONE, 0,
                                0, 0);
            xcb_test_fake_input(m_connection, XCB_KEY_RELEASE, keycode, XCB_CURRENT_TIME, XCB_NONE,
                                0, 0, 0);
            // The first keycode carrying the keysym is used; when none does, only the flush
            // happens.
            break;
        }
    }
    xcb_flush(m_connection);
}

void XClient::WatchMaps() {
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    // SubstructureNotify on the root makes the server report MapNotify for the root's children.
    xcb_change_window_attributes(m_connection, m_screen->root, XCB_CW_EVENT_MASK, &mask);
    // The get_input_focus round trip ensures the server has applied the mask before this returns,
    // so every later map is reported.
    Owned(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
}

void XClient::AnnounceKeyboardMapping() {
    const xcb_setup_t* setup = xcb_get_setup(m_connection);
    const auto mapping = Owned(xcb_get_keyboard_mapping_reply(
        m_connection, xcb_get_keyboard_mapping(m_connection, setup->min_keycode, 1), nullptr));
    if (mapping == nullptr) {
        return;
    }
    // Writes the first keycode's own keysyms back unchanged; the server still sends MappingNotify
    // to every client.
    xcb_change_keyboard_mapping(m_connection, 1, setup->min_keycode, mapping->keysyms_per_keycode,
                                xcb_get_keyboard_mapping_keysyms(mapping.get()));
    Owned(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
}

int XClient::MapsSeen() {
    // The round trip first brings in each event the server sent before handling it, so the poll
    // below sees them all.
    Owned(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
        // The top bit of response_type marks events sent with SendEvent, and masking it counts
        // those too; m_maps accumulates across calls.
        if ((event->response_type & 0x7F) == XCB_MAP_NOTIFY) {
            ++m_maps;
        }
        std::free(event);
    }
    return m_maps;
}

}  // namespace zelkar::test
