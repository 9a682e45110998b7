// Publishing this process's top-level windows in the session folder (published_windows.h).
#pragma once

#include "platform/user/window_registry.h"

namespace zelkar::user {

// Rewrites the entry of the top-level window that holds `window` (a child's change rewrites its
// top-level window's entry). Nothing for windows that are not in this process.
void Republish(const WindowPtr& window);
void Republish(HWND hWnd);

// Removes the entry of a destroyed top-level window.
void Unpublish(HWND hWnd);

}  // namespace zelkar::user
