// Where a message box puts its parts, as the platform's message boxes do: the icon at the top
// left of a white message area, the text beside it (centred on the icon when it is shorter,
// wrapped at words when it would make the box wider than five eighths of the screen), and the
// push buttons at the bottom right, in a grey band below the message area.
#pragma once

#include <functional>
#include <vector>

#include "platform/user/screen.h"

namespace zelkar::user {

// A rectangle in dialog units.
struct UnitRect {
    short x;
    short y;
    short cx;
    short cy;
};

struct BoxLayout {
    short width;              // the box's client area
    short height;
    short messageAreaHeight;  // the white area above the buttons
    UnitRect icon;            // meaningful when the box has an icon
    UnitRect text;
    std::vector<UnitRect> buttons;
};

// `measure` gives the text's size in pixels when wrapped at the given width.
BoxLayout LayOutMessageBox(const DialogBaseUnits& units, bool hasIcon, int buttonCount,
                           int screenWidth, const std::function<SIZE(int wrapWidth)>& measure);

// The size of the system's message-box icons, in pixels.
constexpr int kBoxIconSize = 32;

}  // namespace zelkar::user
