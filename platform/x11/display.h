// The open display of this process: the connection, its screen, visual and pixel layout, the
// atoms and the keyboard map that the windows use.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <vector>

namespace zelkar::x11 {

// How the screen's pixels are laid out in an image sent to the server.
struct PixelLayout {
    int depth = 0;
    int bitsPerPixel = 0;   // 8, 16, 24 or 32
    int scanlinePad = 32;   // bits each row is padded to
    bool msbFirst = false;  // the server's image byte order
    bool trueColor = true;  // else an 8-bit colormap of 3-3-2 colours (pixel = RRRGGGBB)
    std::uint32_t redMask = 0;
    std::uint32_t greenMask = 0;
    std::uint32_t blueMask = 0;
};

struct Atoms {
    xcb_atom_t wmProtocols = 0;
    xcb_atom_t wmDeleteWindow = 0;
    xcb_atom_t utf8String = 0;
    xcb_atom_t netWmName = 0;
    xcb_atom_t netWmIcon = 0;
    xcb_atom_t netWmPid = 0;
    xcb_atom_t netWmWindowType = 0;
    xcb_atom_t netWmWindowTypeDialog = 0;
    xcb_atom_t netWmState = 0;
    xcb_atom_t netWmStateAbove = 0;
    xcb_atom_t motifWmHints = 0;
};

struct Display {
    xcb_connection_t* connection = nullptr;
    xcb_screen_t* screen = nullptr;
    xcb_visualid_t visual = 0;
    xcb_colormap_t colormap = 0;
    xcb_gcontext_t gc = 0;  // for putting images into pixmaps of the root depth
    PixelLayout pixels;
    std::uint32_t maxRequestBytes = 0;
    Atoms atoms;
    xcb_keycode_t firstKeycode = 0;
    int keysymsPerKeycode = 0;
    std::vector<xcb_keysym_t> keysyms;
};

// The display when this process is connected and the connection has not failed, else null.
Display* OpenDisplay();

// Reads the keyboard map again (after the server says it changed).
void ReloadKeyboardMap(Display& display);

// The unshifted keysym of a key.
xcb_keysym_t KeysymOf(const Display& display, xcb_keycode_t keycode);

// Gives up the failed connection: from now on the process has no display.
void DropDisplay();

}  // namespace zelkar::x11
