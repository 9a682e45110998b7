// The nine images of the program's icon (resource 128).
#pragma once

#include <span>

#include "platform/user/resources.h"

// 48 x 48, 32 x 32 and 16 x 16 pixels, each at 4, 8 and 24 bits per pixel. Static data: valid
// for the whole process.
std::span<const ICONIMAGEDATA> ZelkarIconImages();
