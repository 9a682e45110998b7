// Window creation with the layer's own settings applied before the window is first seen
// (dialog and box fields), shared by CreateWindowExA, dialogs and message boxes.
#pragma once

#include <functional>

#include "platform/user/window_object.h"

namespace zelkar::user {

struct WindowCreation {
    DWORD exStyle = 0;
    LPCSTR className = nullptr;
    LPCSTR text = nullptr;
    DWORD style = 0;
    RECT rect{};
    HWND parentOrOwner = nullptr;
    int id = 0;
    HINSTANCE instance = nullptr;
    LPVOID param = nullptr;
    // Runs on the new window before WM_CREATE and before it is published.
    std::function<void(WindowObject&)> prepare;
};

// Creates the window (see CreateWindowExA); WS_VISIBLE is applied after WM_CREATE.
HWND CreateLayerWindow(const WindowCreation& creation);

// The layer's own spelling of a class name ("static" -> "Static"), or nullptr for no class of
// the layer.
LPCSTR CanonicalClassName(LPCSTR className);

// The procedures of the layer's control classes (controls.cpp).
LRESULT StaticWindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT ButtonWindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace zelkar::user
