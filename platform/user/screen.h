// The screen behind the layer's windows. When DISPLAY names an X server that can be reached as
// the process makes its first window, every visible top-level window of the layer is shown
// there (platform/x11): its title, its controls drawn in its template's font, its push buttons
// answering clicks, Enter (the default button) and Escape (Cancel, or a message box's only
// button). Windows appear on the screen when their thread next pumps, so a window that is shown
// and hidden again before that (the request window during start-up) never appears. Otherwise,
// and after the server has gone away, windows are only the layer's own, as without a screen.
//
// With a screen, the display's colour depth follows the X screen's root depth (24 gives 32 bits
// per pixel, as the platform reports it) unless ZELKAR_DISPLAY_DEPTH is set; the depth found at
// start stays for the life of the process.
#pragma once

#include <string>

#include "platform/user/window_object.h"

namespace zelkar::user {

// Connects to the X server once per process (the window thread calls it as it makes its first
// window).
void StartScreen();

// True while windows are shown on an X server; connects first when that was not tried yet.
bool ScreenIsUp();

// The screen's size in pixels: the X screen's, else the virtual screen's 1024 x 768.
SIZE ScreenSize();

// A dialog unit is a quarter of `x` and an eighth of `y` pixels.
struct DialogBaseUnits {
    int x;
    int y;
};

// The base units of `font`: measured from the font with a screen, else those of the platform's
// dialog font, 6 x 13.
DialogBaseUnits BaseUnitsOf(const DialogFont& font);

// The size of an ANSI text in `font`, wrapped at words to `wrapWidth` pixels: measured with a
// screen, else estimated from the base units.
SIZE MeasureText(const DialogFont& font, const std::string& text, int wrapWidth);

}  // namespace zelkar::user
