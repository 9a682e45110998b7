// The windows of this process: handles, lookup and calls into window procedures.
//
// A handle is (process id << 24) | counter, so handles are unique across the processes of the
// session and name the process that owns the window.
#pragma once

#include <sys/types.h>

#include <memory>
#include <vector>

#include "platform/user/window_object.h"

namespace zelkar::user {

using WindowPtr = std::shared_ptr<WindowObject>;

// A new handle for a window of this process.
HWND NewWindowHandle();

// The process that owns a window handle (0 for a null handle).
pid_t ProcessOfHandle(HWND hWnd);

bool IsHandleOfThisProcess(HWND hWnd);

void AddWindow(const WindowPtr& window);
void RemoveWindow(HWND hWnd);

// The live window of this process with that handle, or null.
WindowPtr FindLocalWindow(HWND hWnd);

// Every live window of this process, in creation order.
std::vector<WindowPtr> AllLocalWindows();

// The top-level window that holds `window` (itself when it is top-level).
WindowPtr TopLevelAncestor(const WindowPtr& window);

// Calls the window's current procedure. The window is kept alive during the call even when the
// procedure destroys it. 0 when the window is gone.
LRESULT CallWindowProcedure(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace zelkar::user
