// The virtual screen's settings.
#pragma once

#include "platform/base/windef.h"
#include "platform/gdi/pixel_format.h"

namespace zelkar::gdi {

// The display's pixel format now: 32 bits per pixel unless ZELKAR_DISPLAY_DEPTH names another
// depth (1, 4, 8, 15, 16 or 24); any other value of it counts as unset.
PixelFormat CurrentDisplayFormat();

// The handle GetDesktopWindow gives: a fixed value no real window of the layer takes.
inline const HWND kDesktopWindow = reinterpret_cast<HWND>(std::uintptr_t{0x00010010});

}  // namespace zelkar::gdi
