// The default processing of window messages (DefWindowProcA).
#include <algorithm>
#include <cstring>

#include "platform/user/message_queue.h"
#include "platform/user/paint.h"
#include "platform/user/publication.h"
#include "platform/user/window.h"
#include "platform/user/window_registry.h"

namespace zelkar::user {
namespace {

// A null lParam sets an empty text; the window is republished after the change, and the result is
// always TRUE.
LRESULT SetText(WindowObject& window, LPARAM lParam) {
    window.text = lParam != 0 ? reinterpret_cast<LPCSTR>(lParam) : "";
    Republish(window.handle);
    return TRUE;
}

// size counts the terminating null: text "Hello" with size 4 copies "Hel" and a null and returns
// 3, the characters copied without the null. A zero size or null buffer writes nothing and returns
// 0.
LRESULT GetText(const WindowObject& window, WPARAM size, LPARAM lParam) {
    if (size == 0 || lParam == 0) {
        return 0;
    }
    const std::size_t copied = std::min<std::size_t>(window.text.size(), size - 1);
    auto* buffer = reinterpret_cast<char*>(lParam);
    std::memcpy(buffer, window.text.data(), copied);
    buffer[copied] = '\0';
    return static_cast<LRESULT>(copied);
}

// ICON_BIG selects the big slot and any other wParam the small one; the slot's previous handle is
// returned.
LRESULT SetIcon(WindowObject& window, WPARAM which, LPARAM lParam) {
    HICON& slot = which == ICON_BIG ? window.iconBig : window.iconSmall;
    const HICON previous = slot;
    slot = reinterpret_cast<HICON>(lParam);
    return reinterpret_cast<LRESULT>(previous);
}

LRESULT SystemCommand(HWND hWnd, WPARAM command) {
    // The low four bits of the command are masked off before matching, so SC_CLOSE with any of
    // them set still closes.
    switch (command & 0xFFF0) {
        case SC_CLOSE:
            // Sent rather than handled here, so the window procedure sees WM_CLOSE first; a dialog
            // turns it into IDCANCEL, a plain window reaches the WM_CLOSE case below and is
            // destroyed.
            SendMessageA(hWnd, WM_CLOSE, 0, 0);
            break;
        case SC_MINIMIZE:
            ShowWindow(hWnd, SW_MINIMIZE);
            break;
        case SC_RESTORE:
            ShowWindow(hWnd, SW_RESTORE);
            break;
        case SC_MAXIMIZE:
            ShowWindow(hWnd, SW_SHOWMAXIMIZED);
            break;
        default:
            break;  // moving and sizing need a pointer; the program's own commands are its own
    }
    return 0;
}

}  // namespace
}  // namespace zelkar::user

using namespace zelkar::user;

LRESULT DefWindowProcA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    const WindowPtr window = FindLocalWindow(hWnd);
    if (window == nullptr) {
        return 0;
    }
    switch (Msg) {
        case WM_SETTEXT:
            return SetText(*window, lParam);
        case WM_GETTEXT:
            return GetText(*window, wParam, lParam);
        case WM_GETTEXTLENGTH:
            return static_cast<LRESULT>(window->text.size());
        case WM_SETICON:
            return SetIcon(*window, wParam, lParam);
        case WM_GETICON:
            return reinterpret_cast<LRESULT>(wParam == ICON_BIG ? window->iconBig
                                                                : window->iconSmall);
        case WM_CLOSE:
            DestroyWindow(hWnd);
            return 0;
        case WM_SYSCOMMAND:
            return SystemCommand(hWnd, wParam);
        // Nothing is drawn; EndPaint is called only when BeginPaint returned non-null.
        case WM_PAINT: {
            PAINTSTRUCT paint{};
            if (BeginPaint(hWnd, &paint) != nullptr) {
                EndPaint(hWnd, &paint);
            }
            return 0;
        }
        case WM_ERASEBKGND:
        case WM_ICONERASEBKGND:
            return 1;
        case WM_QUERYDRAGICON:
            // The small icon is preferred, the big one used when no small icon is set; null when
            // neither is.
            return reinterpret_cast<LRESULT>(window->iconSmall != nullptr ? window->iconSmall
                                                                          : window->iconBig);
        default:
            return 0;
    }
}

LRESULT CallWindowProcA(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    // A null previous procedure gives 0 instead of a call.
    return lpPrevWndFunc != nullptr ? lpPrevWndFunc(hWnd, Msg, wParam, lParam) : 0;
}
