// The X display: the one part of the layer that speaks X11. The window layer (platform/user)
// describes each top-level window it wants seen as a Scene (pixels, UTF-8 texts, pictures) and
// gets back what a person did to it as Inputs; it knows nothing of X.
//
// Connection: Connect() opens the display that DISPLAY names, once per process. The screen is
// used when its root visual is TrueColor or PseudoColor (a private colormap of 3-3-2 colours);
// otherwise the display counts as absent. Nothing here ends or blocks the process when the server
// goes away or stops answering: the connection is made within two seconds (a server that does not
// answer in that time counts as absent), requests are written with SIGPIPE held back, a call that
// the server holds longer than two seconds has the connection shut down (server_call.h), the
// connection's failure is seen on the next ServeEvents(), and from then on IsConnected() is false
// and every call does nothing.
//
// Threads: every call runs on the window thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zelkar::x11 {

// A dialog font as a template names it.
struct Font {
    std::string face;
    int pointSize = 8;
    int weight = 0;  // 0: normal; else 100 (thin) to 900 (heavy)
    bool italic = false;

    bool operator==(const Font&) const = default;
};

// The font's average character width and its height, in pixels: a dialog unit is a quarter of
// the first and an eighth of the second.
struct BaseUnits {
    int x = 0;
    int y = 0;
};

struct TextExtent {
    int width = 0;
    int height = 0;
};

// An opaque picture: rows top-down, each pixel 0x00RRGGBB.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    bool operator==(const Picture&) const = default;
};

// The pictures of the system's own icons that message boxes show.
enum class SystemIcon { None, Hand, Exclamation, Asterisk };

struct Control {
    enum class Kind { Text, Icon, Button };
    Kind kind = Kind::Text;
    int x = 0;  // in the window, pixels
    int y = 0;
    int width = 0;
    int height = 0;
    std::string text;        // UTF-8
    bool prefix = true;      // "&x" underlines x, "&&" is "&"
    bool isDefault = false;  // the default push button
    Picture picture;         // an icon drawn at its own size from the control's top-left
    SystemIcon systemIcon = SystemIcon::None;

    bool operator==(const Control&) const = default;
};

struct Scene {
    std::string title;  // UTF-8
    int x = 0;          // the client area on the screen, pixels
    int y = 0;
    int width = 0;
    int height = 0;
    Font font;
    std::vector<Control> controls;
    int messageAreaHeight = 0;  // a message box's white area above its buttons; 0 for none
    bool topmost = false;
    std::vector<Picture> icons;  // the window's icons for the window manager

    bool operator==(const Scene&) const = default;
};

using SurfaceId = std::uint32_t;

struct Input {
    enum class Kind {
        Click,   // a push button was clicked (pressed and released on it)
        Enter,   // Return or keypad Enter
        Escape,  // Escape
        Close,   // the window manager's close
    };
    SurfaceId surface = 0;
    Kind kind = Kind::Click;
    int control = -1;  // Click: the index of the control in the scene
};

// Opens the display named by DISPLAY, once per process; true when it is up. A process made by
// fork() after the parent connected does not use the parent's connection.
bool Connect();
bool IsConnected();
// The connection's descriptor for poll(), -1 when not connected.
int ConnectionFd();
// The root window's depth and the screen's size in pixels; 0 when not connected.
int RootDepth();
int ScreenWidth();
int ScreenHeight();

// Font measurements (fontconfig through pango, at 96 dots per inch). They need no display.
BaseUnits MeasureBaseUnits(const Font& font);
// The size `text` takes in `font`, wrapped at words to `wrapWidth` pixels (0: not wrapped).
TextExtent MeasureText(const Font& font, std::string_view text, int wrapWidth);

// A mapped window showing the scene; 0 when not connected.
SurfaceId Show(const Scene& scene);
void Update(SurfaceId surface, const Scene& scene);
void Remove(SurfaceId surface);

// Reads what the server has sent without waiting, redraws what changed, sends what is pending,
// and returns the person's inputs in order.
std::vector<Input> ServeEvents();

}  // namespace zelkar::x11
