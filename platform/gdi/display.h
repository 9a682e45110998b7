// The virtual screen's settings.
#pragma once

#include "platform/base/windef.h"
#include "platform/gdi/pixel_format.h"

namespace zelkar::gdi {

// The display's pixel format now: the depth ZELKAR_DISPLAY_DEPTH names (1, 4, 8, 15, 16, 24 or
// 32; any other value of it counts as unset), else the depth of the screen the windows are shown
// on (FollowScreenDepth), else 32 bits per pixel.
PixelFormat CurrentDisplayFormat();

// The windows are shown on a screen whose pixels have `rootDepth` significant bits: the display
// takes the format the platform gives such a screen (24 bits of colour are stored in 32 bits per
// pixel). A depth the drawing layer has no format for is ignored.
void FollowScreenDepth(int rootDepth);

// The handle GetDesktopWindow gives: a fixed value no real window of the layer takes.
inline const HWND kDesktopWindow = reinterpret_cast<HWND>(std::uintptr_t{0x00010010});

}  // namespace zelkar::gdi
