// Drawing a scene into memory: the window's face, its texts, icons and push buttons.
#pragma once

#include <cairo.h>

#include <memory>

#include "platform/x11/screen.h"

namespace zelkar::x11 {

struct SurfaceRelease {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using ImagePtr = std::unique_ptr<cairo_surface_t, SurfaceRelease>;

// An image (CAIRO_FORMAT_RGB24) of the scene's size; the push button at index `pressedControl`
// is drawn pushed in.
ImagePtr RenderScene(const Scene& scene, int pressedControl);

}  // namespace zelkar::x11
