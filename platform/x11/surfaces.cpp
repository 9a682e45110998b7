// The windows on the X screen (screen.h): one X window per scene, its picture kept in a pixmap
// that is the window's background, so the server repaints it without asking. Events become
// inputs; a connection that fails is dropped with every window on it.
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>

#include "platform/x11/display.h"
#include "platform/x11/pixel_transfer.h"
#include "platform/x11/render.h"
#include "platform/x11/screen.h"
#include "platform/x11/server_call.h"

namespace zelkar::x11 {
namespace {

// X keysyms, compared with what KeysymOf gives for a key press's keycode; only these three keys
// make inputs.
constexpr xcb_keysym_t kKeyReturn = 0xFF0D;
constexpr xcb_keysym_t kKeyKeypadEnter = 0xFF8D;
constexpr xcb_keysym_t kKeyEscape = 0xFF1B;
// Pointer button 1; presses and releases of other buttons are ignored.
constexpr xcb_button_t kLeftButton = 1;

// A shown window's state, stored under its X window id, which Show also returns as the SurfaceId.
struct Surface {
    Scene scene;
    // The pixmap currently set as the window's background, 0 before the first Paint; Paint
    // replaces it and Remove frees it.
    xcb_pixmap_t picture = 0;
    // -1 when none is held; it is passed to RenderScene, so each change of it is followed by a
    // Paint.
    int pressed = -1;  // the push button held down, by index
};

// Allocated on first use and never destroyed; Remove erases single entries and Abandon empties it.
std::map<SurfaceId, Surface>& Surfaces() {
    static auto* surfaces = new std::map<SurfaceId, Surface>;
    return *surfaces;
}

// Replaces the property wholesale; `count` is in units of `format` bits (8 or 32), not bytes, so
// the 18 hint words pass a count of 18.
void SetProperty(Display& display, xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
                 std::uint8_t format, const void* data, std::size_t count) {
    xcb_change_property(display.connection, XCB_PROP_MODE_REPLACE, window, property, type, format,
                        static_cast<std::uint32_t>(count), data);
}

// The title as Latin-1 for WM_NAME when every character has one, else nullopt.
std::optional<std::string> Latin1Of(const std::string& utf8) {
    // Bytes below 0x80 are copied; a lead byte 0xC2 or 0xC3 with a byte after it covers U+0080 to
    // U+00FF, e.g. "é" as C3 A9 gives ((0xC3 & 3) << 6) | (0xA9 & 0x3F) = 0xE9. Any other byte, or
    // a lead byte at the very end, yields nullopt.
    std::string latin1;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        if (byte < 0x80) {
            latin1 += static_cast<char>(byte);
        } else if ((byte == 0xC2 || byte == 0xC3) && i + 1 < utf8.size()) {
            const auto next = static_cast<unsigned char>(utf8[++i]);
            latin1 += static_cast<char>(((byte & 0x03) << 6) | (next & 0x3F));
        } else {
            return std::nullopt;
        }
    }
    return latin1;
}

// _NET_WM_NAME always carries the UTF-8 title; WM_NAME gets the Latin-1 form typed STRING when one
// exists, otherwise the same UTF-8 bytes typed UTF8_STRING.
void SetTitle(Display& display, xcb_window_t window, const std::string& title) {
    const Atoms& atoms = display.atoms;
    SetProperty(display, window, atoms.netWmName, atoms.utf8String, 8, title.data(), title.size());
    const auto latin1 = Latin1Of(title);
    const std::string& name = latin1 ? *latin1 : title;
    SetProperty(display, window, XCB_ATOM_WM_NAME,
                latin1 ? xcb_atom_t{XCB_ATOM_STRING} : atoms.utf8String, 8, name.data(),
                name.size());
}

// Position and size as the program chose them, and a size that cannot change.
void SetSizeHints(Display& display, xcb_window_t window, const Scene& scene) {
    // The 18-word WM_SIZE_HINTS layout: flags, then x and y, width and height, minimum size and
    // maximum size, with the rest left 0. Minimum and maximum equal to the scene's size are what
    // fix the size, so these hints must be resent whenever the size changes.
    constexpr std::uint32_t kUserPosition = 1, kProgramPosition = 4, kProgramSize = 8,
                            kMinSize = 16, kMaxSize = 32;
    std::uint32_t hints[18] = {};
    hints[0] = kUserPosition | kProgramPosition | kProgramSize | kMinSize | kMaxSize;
    hints[1] = static_cast<std::uint32_t>(scene.x);
    hints[2] = static_cast<std::uint32_t>(scene.y);
    hints[3] = hints[5] = hints[7] = static_cast<std::uint32_t>(scene.width);
    hints[4] = hints[6] = hints[8] = static_cast<std::uint32_t>(scene.height);
    SetProperty(display, window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, hints, 18);
}

// _NET_WM_ICON is a flat list of 32-bit words: width, height, then width×height pixels for each
// icon, so a 16×16 icon adds 2 + 256 words. With no icons at all the property is deleted, so an
// update that drops every icon also removes the old ones.
void SetIcons(Display& display, xcb_window_t window, const std::vector<Picture>& icons) {
    std::vector<std::uint32_t> data;
    for (const Picture& icon : icons) {
        data.push_back(static_cast<std::uint32_t>(icon.width));
        data.push_back(static_cast<std::uint32_t>(icon.height));
        for (const std::uint32_t pixel : icon.pixels) {
            data.push_back(pixel | 0xFF000000u);  // opaque
        }
    }
    if (data.empty()) {
        xcb_delete_property(display.connection, window, display.atoms.netWmIcon);
        return;
    }
    SetProperty(display, window, display.atoms.netWmIcon, XCB_ATOM_CARDINAL, 32, data.data(),
                data.size());
}

// Writes a state list holding only the above-others atom, or removes the list entirely; no other
// states are kept.
void SetState(Display& display, xcb_window_t window, bool topmost) {
    if (topmost) {
        SetProperty(display, window, display.atoms.netWmState, XCB_ATOM_ATOM, 32,
                    &display.atoms.netWmStateAbove, 1);
    } else {
        xcb_delete_property(display.connection, window, display.atoms.netWmState);
    }
}

// The properties a window manager reads once: class, protocols, input, type, process.
void SetFixedProperties(Display& display, xcb_window_t window) {
    // The program name without its directory becomes the WM_CLASS instance, and the same name with
    // its first letter in upper case becomes the class: "viewer" gives "viewer\0Viewer\0".
    const std::string program = program_invocation_short_name;
    std::string className = program;
    if (!className.empty()) {
        className[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(className[0])));
    }
    const std::string wmClass = program + '\0' + className + '\0';
    SetProperty(display, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, wmClass.data(),
                wmClass.size());
    // Advertising WM_DELETE_WINDOW has the window manager report its close as a client message,
    // which HandleEvent turns into a Close input.
    SetProperty(display, window, display.atoms.wmProtocols, XCB_ATOM_ATOM, 32,
                &display.atoms.wmDeleteWindow, 1);
    // WM_HINTS has 9 words; the flags mark the input field (1: the window takes keyboard focus)
    // and the initial state (normal) as set.
    constexpr std::uint32_t kInputHint = 1, kStateHint = 2, kNormalState = 1;
    const std::uint32_t wmHints[9] = {kInputHint | kStateHint, 1, kNormalState};
    SetProperty(display, window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, wmHints, 9);
    SetProperty(display, window, display.atoms.netWmWindowType, XCB_ATOM_ATOM, 32,
                &display.atoms.netWmWindowTypeDialog, 1);
    // A dialog's decoration: a title bar with a close button, moved but not resized, minimised or
    // maximised (the Motif hints that window managers read for this).
    constexpr std::uint32_t kFunctions = 1, kDecorations = 2, kMove = 4, kClose = 32, kBorder = 2,
                            kTitle = 8, kMenu = 16;
    // Five words: which fields are present, the allowed functions, the decorations, then input
    // mode and status left at 0.
    const std::uint32_t motifHints[5] = {kFunctions | kDecorations, kMove | kClose,
                                         kBorder | kTitle | kMenu, 0, 0};
    SetProperty(display, window, display.atoms.motifWmHints, display.atoms.motifWmHints, 32,
                motifHints, 5);
    const auto pid = static_cast<std::uint32_t>(::getpid());
    SetProperty(display, window, display.atoms.netWmPid, XCB_ATOM_CARDINAL, 32, &pid, 1);
    // The buffer is zeroed and gethostname is given one byte less than its size, so even a
    // truncated name ends in a NUL before strlen; on failure WM_CLIENT_MACHINE is not set.
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) == 0) {
        SetProperty(display, window, XCB_ATOM_WM_CLIENT_MACHINE, XCB_ATOM_STRING, 8, host,
                    std::strlen(host));
    }
}

// Draws the scene into a new pixmap and makes it the window's background.
void Paint(Display& display, SurfaceId window, Surface& surface) {
    // The pixmap takes the image's own width and height and the root's depth, which is also the
    // depth Show gives the window.
    const ImagePtr image = RenderScene(surface.scene, surface.pressed);
    const int width = cairo_image_surface_get_width(image.get());
    const int height = cairo_image_surface_get_height(image.get());
    const xcb_pixmap_t picture = xcb_generate_id(display.connection);
    xcb_create_pixmap(display.connection, display.screen->root_depth, picture, display.screen->root,
                      static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height));
    PutImage(display, picture, image.get());
    // The new background is set and the window cleared (width and height 0 mean up to the far
    // edges) before the old pixmap is freed, so the window never refers to a freed pixmap.
    xcb_change_window_attributes(display.connection, window, XCB_CW_BACK_PIXMAP, &picture);
    xcb_clear_area(display.connection, 0, window, 0, 0, 0, 0);
    if (surface.picture != 0) {
        xcb_free_pixmap(display.connection, surface.picture);
    }
    surface.picture = picture;
}

// Returns the first push button, in control order, whose rectangle holds the point, with right and
// bottom edges excluded: a button at x 10 of width 80 takes x 10 to 89. Anywhere else gives -1.
int ButtonAt(const Scene& scene, int x, int y) {
    for (std::size_t i = 0; i < scene.controls.size(); ++i) {
        const Control& control = scene.controls[i];
        if (control.kind == Control::Kind::Button && x >= control.x &&
            x < control.x + control.width && y >= control.y && y < control.y + control.height) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Redraws only when the held button actually changes, so a press on empty space while nothing is
// held costs no Paint; unknown windows are ignored.
void Repaint(Display& display, SurfaceId window, int pressed) {
    const auto found = Surfaces().find(window);
    if (found != Surfaces().end() && found->second.pressed != pressed) {
        found->second.pressed = pressed;
        Paint(display, window, found->second);
    }
}

void HandleEvent(Display& display, const xcb_generic_event_t& event, std::vector<Input>& inputs) {
    // The top bit marks an event sent by another client through SendEvent, as window-manager
    // client messages are; masking it lets those reach their cases. Errors (type 0) fall to the
    // default.
    switch (event.response_type & 0x7F) {
        case XCB_KEY_PRESS: {
            const auto& key = reinterpret_cast<const xcb_key_press_event_t&>(event);
            const xcb_keysym_t keysym = KeysymOf(display, key.detail);
            // Key presses on windows not in the map are dropped; keys other than Return, keypad
            // Enter and Escape do nothing.
            if (!Surfaces().contains(key.event)) {
                break;
            }
            if (keysym == kKeyReturn || keysym == kKeyKeypadEnter) {
                inputs.push_back(Input{key.event, Input::Kind::Enter});
            } else if (keysym == kKeyEscape) {
                inputs.push_back(Input{key.event, Input::Kind::Escape});
            }
            break;
        }
        case XCB_BUTTON_PRESS: {
            const auto& press = reinterpret_cast<const xcb_button_press_event_t&>(event);
            const auto found = Surfaces().find(press.event);
            // A left press selects the button under the pointer, or -1 outside any, and redraws it
            // pushed in.
            if (press.detail == kLeftButton && found != Surfaces().end()) {
                Repaint(display, press.event,
                        ButtonAt(found->second.scene, press.event_x, press.event_y));
            }
            break;
        }
        case XCB_BUTTON_RELEASE: {
            const auto& release = reinterpret_cast<const xcb_button_release_event_t&>(event);
            const auto found = Surfaces().find(release.event);
            // Releases with no button held, or on unknown windows, are ignored.
            if (release.detail != kLeftButton || found == Surfaces().end() ||
                found->second.pressed < 0) {
                break;
            }
            const int pressed = found->second.pressed;
            // A Click is reported only when the release lands on the same button as the press:
            // pressing button 2 and releasing over button 0 or empty space gives none. Either way,
            // the button is then drawn released.
            if (ButtonAt(found->second.scene, release.event_x, release.event_y) == pressed) {
                inputs.push_back(Input{release.event, Input::Kind::Click, pressed});
            }
            Repaint(display, release.event, -1);
            break;
        }
        case XCB_MAP_NOTIFY: {
            // A box that appears takes the keyboard, so that Enter and Escape reach it.
            const auto& map = reinterpret_cast<const xcb_map_notify_event_t&>(event);
            if (Surfaces().contains(map.window)) {
                xcb_set_input_focus(display.connection, XCB_INPUT_FOCUS_PARENT, map.window,
                                    XCB_CURRENT_TIME);
            }
            break;
        }
        case XCB_CLIENT_MESSAGE: {
            const auto& message = reinterpret_cast<const xcb_client_message_event_t&>(event);
            if (message.type == display.atoms.wmProtocols &&
                message.data.data32[0] == display.atoms.wmDeleteWindow &&
                Surfaces().contains(message.window)) {
                inputs.push_back(Input{message.window, Input::Kind::Close});
            }
            break;
        }
        // Sent to every client when the keyboard mapping changes; reloading keeps KeysymOf
        // matching the new keycodes.
        case XCB_MAPPING_NOTIFY:
            ReloadKeyboardMap(display);
            break;
        default:
            break;  // errors of requests that no longer matter, exposures the server repaints
    }
}

// The server went away: its windows went with it, and the process goes on without a display.
void Abandon() {
    // Only the local records are cleared: no requests are made on the failed connection.
    Surfaces().clear();
    DropDisplay();
}

}  // namespace

// Returns 0 when no display opens. The new window's id is both the map key and the returned
// SurfaceId.
SurfaceId Show(const Scene& scene) {
    Display* display = OpenDisplay();
    if (display == nullptr) {
        return 0;
    }
    const ServerCall call(xcb_get_file_descriptor(display->connection));
    const xcb_window_t window = xcb_generate_id(display->connection);
    const std::uint32_t eventMask = XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_BUTTON_PRESS |
                                    XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    // The values must follow the order of their mask bits: background pixel, border pixel, event
    // mask, colormap.
    const std::uint32_t values[] = {display->screen->white_pixel, 0, eventMask, display->colormap};
    // X rejects a zero width or height, so each is raised to at least 1; position and size are
    // narrowed to X's 16-bit fields.
    xcb_create_window(
        display->connection, display->screen->root_depth, window, display->screen->root,
        static_cast<std::int16_t>(scene.x), static_cast<std::int16_t>(scene.y),
        static_cast<std::uint16_t>(std::max(scene.width, 1)),
        static_cast<std::uint16_t>(std::max(scene.height, 1)), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
        display->visual,
        XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_EVENT_MASK | XCB_CW_COLORMAP, values);
    // The properties and the first picture are set before mapping, so the window manager and the
    // window's first appearance see them complete.
    SetFixedProperties(*display, window);
    SetTitle(*display, window, scene.title);
    SetSizeHints(*display, window, scene);
    SetIcons(*display, window, scene.icons);
    SetState(*display, window, scene.topmost);
    Surface& surface = Surfaces()[window];
    surface.scene = scene;
    Paint(*display, window, surface);
    xcb_map_window(display->connection, window);
    xcb_flush(display->connection);
    return window;
}

// Does nothing when not connected, for an unknown id, or when the scene equals the stored one.
void Update(SurfaceId window, const Scene& scene) {
    Display* display = OpenDisplay();
    const auto found = Surfaces().find(window);
    if (display == nullptr || found == Surfaces().end() || found->second.scene == scene) {
        return;
    }
    const ServerCall call(xcb_get_file_descriptor(display->connection));
    Surface& surface = found->second;
    const Scene& before = surface.scene;
    // Geometry is sent only when it changed; the size hints go with it, because their minimum and
    // maximum still hold the old size.
    if (before.x != scene.x || before.y != scene.y || before.width != scene.width ||
        before.height != scene.height) {
        const std::uint32_t geometry[] = {static_cast<std::uint32_t>(scene.x),
                                          static_cast<std::uint32_t>(scene.y),
                                          static_cast<std::uint32_t>(std::max(scene.width, 1)),
                                          static_cast<std::uint32_t>(std::max(scene.height, 1))};
        xcb_configure_window(display->connection, window,
                             XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                                 XCB_CONFIG_WINDOW_HEIGHT,
                             geometry);
        SetSizeHints(*display, window, scene);
    }
    if (before.title != scene.title) {
        SetTitle(*display, window, scene.title);
    }
    if (before.icons != scene.icons) {
        SetIcons(*display, window, scene.icons);
    }
    if (before.topmost != scene.topmost) {
        SetState(*display, window, scene.topmost);
    }
    surface.scene = scene;
    // A button held during an update is let go without a Click: its release then finds pressed at
    // -1 and is ignored.
    surface.pressed = -1;
    Paint(*display, window, surface);
    xcb_flush(display->connection);
}

// Unknown ids and a missing display are ignored; the pixmap is freed along with the window, then
// the entry is erased.
void Remove(SurfaceId window) {
    Display* display = OpenDisplay();
    const auto found = Surfaces().find(window);
    if (display == nullptr || found == Surfaces().end()) {
        return;
    }
    const ServerCall call(xcb_get_file_descriptor(display->connection));
    xcb_destroy_window(display->connection, window);
    if (found->second.picture != 0) {
        xcb_free_pixmap(display->connection, found->second.picture);
    }
    Surfaces().erase(found);
    xcb_flush(display->connection);
}

std::vector<Input> ServeEvents() {
    std::vector<Input> inputs;
    Display* display = OpenDisplay();
    if (display == nullptr) {
        return inputs;
    }
    {
        const ServerCall call(xcb_get_file_descriptor(display->connection));
        // xcb_poll_for_event never waits; xcb allocates each event with malloc, and it is freed
        // here after handling.
        while (xcb_generic_event_t* event = xcb_poll_for_event(display->connection)) {
            HandleEvent(*display, *event, inputs);
            std::free(event);
        }
        // Sends the requests made while handling, such as repaints and focus changes.
        xcb_flush(display->connection);
    }
    // Out of the call: the connection is closed here, and nothing may shut it down after that.
    if (xcb_connection_has_error(display->connection) != 0) {
        Abandon();
    }
    return inputs;
}

}  // namespace zelkar::x11
