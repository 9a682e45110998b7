// The system's own icons that message boxes show, drawn as vectors at 32 x 32 pixels.
#pragma once

#include <cairo.h>

#include "platform/x11/screen.h"

namespace zelkar::x11 {

// The size the icons are drawn at: the platform's standard icon size.
constexpr int kSystemIconSize = 32;

// Draws `icon` with its top-left corner at x, y; nothing for SystemIcon::None.
void DrawSystemIcon(cairo_t* cr, SystemIcon icon, int x, int y);

}  // namespace zelkar::x11
