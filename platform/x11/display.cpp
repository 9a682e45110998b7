// Opening the display (display.h, screen.h): the screen, its visual and pixel layout, a colormap,
// the atoms and the keyboard map, all read once, within kServerPatience; after that nothing waits
// for the server except a reload of the keyboard map that the server announces, and that under a
// ServerCall.
#include "platform/x11/display.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <bit>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/x11/screen.h"
#include "platform/x11/server_call.h"
#include "platform/x11/sigpipe_guard.h"

namespace zelkar::x11 {
namespace {

struct State {
    pid_t process = 0;  // the process that tried to connect
    std::unique_ptr<Display> display;
};

State& Current() {
    static auto* state = new State;  // used until the process ends
    return *state;
}

template <typename Reply>
std::unique_ptr<Reply, decltype(&std::free)> Owned(Reply* reply) {
    return {reply, &std::free};
}

xcb_screen_t* ScreenNumber(xcb_connection_t* connection, int number) {
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; it.rem > 0; xcb_screen_next(&it), ++i) {
        if (i == number) {
            return it.data;
        }
    }
    return nullptr;
}

xcb_visualtype_t* RootVisual(const xcb_screen_t& screen) {
    for (auto depths = xcb_screen_allowed_depths_iterator(&screen); depths.rem > 0;
         xcb_depth_next(&depths)) {
        for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem > 0;
             xcb_visualtype_next(&visuals)) {
            if (visuals.data->visual_id == screen.root_visual) {
                return visuals.data;
            }
        }
    }
    return nullptr;
}

std::optional<PixelLayout> LayoutFor(xcb_connection_t* connection, const xcb_screen_t& screen,
                                     const xcb_visualtype_t& visual) {
    PixelLayout layout;
    layout.depth = screen.root_depth;
    const xcb_setup_t* setup = xcb_get_setup(connection);
    layout.msbFirst = setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
    for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem > 0;
         xcb_format_next(&formats)) {
        if (formats.data->depth == screen.root_depth) {
            layout.bitsPerPixel = formats.data->bits_per_pixel;
            layout.scanlinePad = formats.data->scanline_pad;
        }
    }
    const int bits = layout.bitsPerPixel;
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32) {
        return std::nullopt;
    }
    if (visual._class == XCB_VISUAL_CLASS_TRUE_COLOR) {
        layout.redMask = visual.red_mask;
        layout.greenMask = visual.green_mask;
        layout.blueMask = visual.blue_mask;
        return layout;
    }
    if (visual._class == XCB_VISUAL_CLASS_PSEUDO_COLOR && screen.root_depth == 8 &&
        visual.colormap_entries >= 256) {
        layout.trueColor = false;
        return layout;
    }
    return std::nullopt;  // other kinds of screen are not drawn on
}

// A colormap of its own for an 8-bit PseudoColor screen, filled with the 3-3-2 colours.
xcb_colormap_t MakeColourCube(xcb_connection_t* connection, const xcb_screen_t& screen) {
    const xcb_colormap_t colormap = xcb_generate_id(connection);
    xcb_create_colormap(connection, XCB_COLORMAP_ALLOC_ALL, colormap, screen.root,
                        screen.root_visual);
    std::vector<xcb_coloritem_t> items(256);
    for (unsigned pixel = 0; pixel < 256; ++pixel) {
        const auto scale = [](unsigned value, unsigned max) {
            return static_cast<std::uint16_t>(value * 65535u / max);
        };
        items[pixel] =
            xcb_coloritem_t{pixel,
                            scale(pixel >> 5, 7),
                            scale((pixel >> 2) & 7, 7),
                            scale(pixel & 3, 3),
                            XCB_COLOR_FLAG_RED | XCB_COLOR_FLAG_GREEN | XCB_COLOR_FLAG_BLUE,
                            0};
    }
    xcb_store_colors(connection, colormap, static_cast<std::uint32_t>(items.size()), items.data());
    return colormap;
}

Atoms InternAtoms(xcb_connection_t* connection) {
    struct Wanted {
        const char* name;
        xcb_atom_t Atoms::*slot;
    };
    static constexpr Wanted wanted[] = {
        {"WM_PROTOCOLS", &Atoms::wmProtocols},
        {"WM_DELETE_WINDOW", &Atoms::wmDeleteWindow},
        {"UTF8_STRING", &Atoms::utf8String},
        {"_NET_WM_NAME", &Atoms::netWmName},
        {"_NET_WM_ICON", &Atoms::netWmIcon},
        {"_NET_WM_PID", &Atoms::netWmPid},
        {"_NET_WM_WINDOW_TYPE", &Atoms::netWmWindowType},
        {"_NET_WM_WINDOW_TYPE_DIALOG", &Atoms::netWmWindowTypeDialog},
        {"_NET_WM_STATE", &Atoms::netWmState},
        {"_NET_WM_STATE_ABOVE", &Atoms::netWmStateAbove},
        {"_MOTIF_WM_HINTS", &Atoms::motifWmHints},
    };
    std::vector<xcb_intern_atom_cookie_t> cookies;
    for (const Wanted& atom : wanted) {
        cookies.push_back(xcb_intern_atom(
            connection, 0, static_cast<std::uint16_t>(std::strlen(atom.name)), atom.name));
    }
    Atoms atoms;
    for (std::size_t i = 0; i < cookies.size(); ++i) {
        const auto reply = Owned(xcb_intern_atom_reply(connection, cookies[i], nullptr));
        atoms.*(wanted[i].slot) = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    }
    return atoms;
}

// The display of a fresh connection; null when its screen is of a kind that is not drawn on or
// the server failed. Waits for the server's replies; the caller disconnects on failure.
std::unique_ptr<Display> Describe(xcb_connection_t* connection, int screenNumber) {
    auto display = std::make_unique<Display>();
    display->connection = connection;
    display->screen = ScreenNumber(connection, screenNumber);
    const xcb_visualtype_t* visual =
        display->screen != nullptr ? RootVisual(*display->screen) : nullptr;
    const auto layout =
        visual != nullptr ? LayoutFor(connection, *display->screen, *visual) : std::nullopt;
    if (!layout) {
        return nullptr;
    }
    xcb_screen_t& screen = *display->screen;
    display->pixels = *layout;
    display->visual = screen.root_visual;
    display->colormap =
        layout->trueColor ? screen.default_colormap : MakeColourCube(connection, screen);
    display->gc = xcb_generate_id(connection);
    const std::uint32_t noExposures = 0;
    xcb_create_gc(connection, display->gc, screen.root, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
    display->maxRequestBytes = xcb_get_maximum_request_length(connection) * 4;
    display->atoms = InternAtoms(connection);
    ReloadKeyboardMap(*display);
    if (xcb_connection_has_error(connection) != 0) {
        return nullptr;
    }
    return display;
}

// A connection being opened on a thread of its own, so that a server that accepts and then
// says nothing cannot hold the process: the process waits for it kServerPatience at most.
struct Opening {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    bool abandoned = false;
    int fd = -1;  // once connected: what the process shuts down when it gives up
    std::unique_ptr<Display> display;
};

void Disconnect(Opening& opening, xcb_connection_t* connection) {
    {
        const std::lock_guard lock(opening.mutex);
        opening.fd = -1;  // no longer shut down by anyone else: it is closed here
    }
    xcb_disconnect(connection);
}

// Runs on the opening thread. xcb_connect itself cannot be cut short: a server that never sends
// its set-up keeps this thread waiting until it closes the connection. Past that point, giving
// up shuts the connection down and the thread ends.
void OpenOnThread(const std::shared_ptr<Opening>& opening, const std::string& name) {
    const SigpipeGuard guard;
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(name.c_str(), &screenNumber);
    bool connected = false;
    {
        const std::lock_guard lock(opening->mutex);
        connected = xcb_connection_has_error(connection) == 0 && !opening->abandoned;
        if (connected) {
            opening->fd = xcb_get_file_descriptor(connection);
            ::fcntl(opening->fd, F_SETFD, FD_CLOEXEC);
        }
    }
    std::unique_ptr<Display> display;
    if (connected) {
        display = Describe(connection, screenNumber);
    }
    std::unique_lock lock(opening->mutex);
    if (display == nullptr || opening->abandoned) {
        lock.unlock();
        Disconnect(*opening, connection);
        lock.lock();
    } else {
        opening->display = std::move(display);
    }
    opening->done = true;
    opening->finished.notify_one();
}

std::unique_ptr<Display> OpenFromEnvironment() {
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0') {
        return nullptr;
    }
    auto opening = std::make_shared<Opening>();
    std::thread(OpenOnThread, opening, std::string(name)).detach();
    std::unique_lock lock(opening->mutex);
    if (!opening->finished.wait_for(lock, kServerPatience, [&] { return opening->done; })) {
        opening->abandoned = true;
        if (opening->fd >= 0) {
            ::shutdown(opening->fd, SHUT_RDWR);
        }
        return nullptr;
    }
    return std::move(opening->display);
}

}  // namespace

bool Connect() {
    State& state = Current();
    if (state.process == ::getpid()) {
        return state.display != nullptr;
    }
    // A child made by fork() shares its parent's connection: it leaves that one alone.
    (void)state.display.release();
    state.process = ::getpid();
    state.display = OpenFromEnvironment();
    return state.display != nullptr;
}

Display* OpenDisplay() {
    State& state = Current();
    return state.process == ::getpid() ? state.display.get() : nullptr;
}

void DropDisplay() {
    State& state = Current();
    if (state.display != nullptr) {
        xcb_disconnect(state.display->connection);
        state.display.reset();
    }
}

void ReloadKeyboardMap(Display& display) {
    const xcb_setup_t* setup = xcb_get_setup(display.connection);
    const auto count = static_cast<std::uint8_t>(setup->max_keycode - setup->min_keycode + 1);
    const auto reply = Owned(xcb_get_keyboard_mapping_reply(
        display.connection, xcb_get_keyboard_mapping(display.connection, setup->min_keycode, count),
        nullptr));
    display.keysyms.clear();
    display.keysymsPerKeycode = 0;
    if (reply == nullptr) {
        return;
    }
    const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(reply.get());
    const int length = xcb_get_keyboard_mapping_keysyms_length(reply.get());
    display.keysyms.assign(keysyms, keysyms + length);
    display.keysymsPerKeycode = reply->keysyms_per_keycode;
    display.firstKeycode = setup->min_keycode;
}

xcb_keysym_t KeysymOf(const Display& display, xcb_keycode_t keycode) {
    if (display.keysymsPerKeycode == 0 || keycode < display.firstKeycode) {
        return 0;
    }
    const std::size_t index =
        static_cast<std::size_t>(keycode - display.firstKeycode) * display.keysymsPerKeycode;
    return index < display.keysyms.size() ? display.keysyms[index] : 0;
}

bool IsConnected() {
    return OpenDisplay() != nullptr;
}

int ConnectionFd() {
    const Display* display = OpenDisplay();
    return display != nullptr ? xcb_get_file_descriptor(display->connection) : -1;
}

int RootDepth() {
    const Display* display = OpenDisplay();
    return display != nullptr ? display->screen->root_depth : 0;
}

int ScreenWidth() {
    const Display* display = OpenDisplay();
    return display != nullptr ? display->screen->width_in_pixels : 0;
}

int ScreenHeight() {
    const Display* display = OpenDisplay();
    return display != nullptr ? display->screen->height_in_pixels : 0;
}

}  // namespace zelkar::x11
