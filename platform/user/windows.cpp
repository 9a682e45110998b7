// Windows of the layer: creation, destruction, placement, visibility, texts and relations
// (window.h).
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/kernel/last_error.h"
#include "platform/user/dialog.h"
#include "platform/user/message_queue.h"
#include "platform/user/message_socket.h"
#include "platform/user/publication.h"
#include "platform/user/published_windows.h"
#include "platform/user/screen.h"
#include "platform/user/window.h"
#include "platform/user/window_creation.h"
#include "platform/user/window_registry.h"
#include "platform/user/window_thread.h"

namespace zelkar::user {
namespace {

// Set by each top-level window creation (window thread only).
std::optional<PublicationFailure> g_lastPublicationFailure;

// A class the layer implements itself; isDialog is copied into WindowObject::isDialog at creation,
// which gates the DWLP_* indexes.
struct LayerClass {
    const char* name;
    WNDPROC procedure;
    bool isDialog;
};

// Windows of the dialog class hand every message to DefDlgProcA.
LRESULT DialogClassProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefDlgProcA(hWnd, message, wParam, lParam);
}

const LayerClass* FindLayerClass(LPCSTR name) {
    static const LayerClass classes[] = {
        {WC_DIALOG, DialogClassProc, true},
        {WC_STATIC, StaticWindowProc, false},
        {WC_BUTTON, ButtonWindowProc, false},
    };
    // A class given as a resource number cannot be compared as text, so it matches no layer class.
    if (name == nullptr || IS_INTRESOURCE(name)) {
        return nullptr;
    }
    for (const LayerClass& layerClass : classes) {
        // The comparison ignores case, and the caller gets the table's own spelling back, so
        // "static" maps to WC_STATIC.
        if (::strcasecmp(layerClass.name, name) == 0) {
            return &layerClass;
        }
    }
    return nullptr;
}

WindowPtr LocalOrFail(HWND hWnd) {
    WindowPtr window = FindLocalWindow(hWnd);
    if (window == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    }
    return window;
}

// A window of another process, or of this one but another thread: it is changed only by its
// own thread.
WindowPtr OwnThreadWindowOrFail(HWND hWnd) {
    // Null fails with ERROR_INVALID_WINDOW_HANDLE, another process's handle or a live local window
    // used off the window thread fails with ERROR_ACCESS_DENIED, and an unknown local handle falls
    // through to LocalOrFail's ERROR_INVALID_WINDOW_HANDLE.
    if (!IsHandleOfThisProcess(hWnd) || (FindLocalWindow(hWnd) != nullptr && !IsWindowThread())) {
        SetLastError(hWnd == nullptr ? ERROR_INVALID_WINDOW_HANDLE : ERROR_ACCESS_DENIED);
        return nullptr;
    }
    return LocalOrFail(hWnd);
}

// Keeps the low 16 bits of each value: (10, 20) gives 0x0014000A, and x = -1 gives 0xFFFF in the
// low word.
LPARAM MakeLParam(LONG low, LONG high) {
    return static_cast<LPARAM>((static_cast<DWORD>(high & 0xFFFF) << 16) |
                               static_cast<DWORD>(low & 0xFFFF));
}

// WM_DESTROY goes to the window before its children and WM_NCDESTROY after them, depth first; the
// destroying flag stops a procedure that calls DestroyWindow again from re-entering.
void DestroyTree(const WindowPtr& window) {
    window->destroying = true;
    CallWindowProcedure(window->handle, WM_DESTROY, 0, 0);
    // Copied because a child's procedure may call DestroyWindow on itself, which erases it from
    // this vector during the loop.
    const std::vector<HWND> children = window->children;
    for (const HWND child : children) {
        const WindowPtr childWindow = FindLocalWindow(child);
        if (childWindow != nullptr && !childWindow->destroying) {
            DestroyTree(childWindow);
        }
    }
    CallWindowProcedure(window->handle, WM_NCDESTROY, 0, 0);
    // Marked destroyed before erasing, so any holder of the pointer sees it as gone and
    // FindLocalWindow already hides it.
    window->destroyed = true;
    RemoveWindow(window->handle);
}

}  // namespace

LPCSTR CanonicalClassName(LPCSTR className) {
    const LayerClass* layerClass = FindLayerClass(className);
    return layerClass != nullptr ? layerClass->name : nullptr;
}

std::optional<PublicationFailure> LastPublicationFailure() {
    return g_lastPublicationFailure;
}

// Order matters: thread check, message socket for top-level windows, class lookup, parent lookup,
// object setup, prepare, registration and publication, then WM_CREATE, then visibility.
HWND CreateLayerWindow(const WindowCreation& creation) {
    if (!EnsureWindowThread()) {
        return nullptr;
    }
    const bool child = (creation.style & WS_CHILD) != 0;
    // Only top-level windows need the message socket; its outcome is kept for
    // LastPublicationFailure whether it succeeds or not.
    if (!child) {
        g_lastPublicationFailure = OpenMessageSocket();
        if (g_lastPublicationFailure) {
            SetLastError(g_lastPublicationFailure->error);
            return nullptr;
        }
    }
    StartScreen();
    const LayerClass* layerClass = FindLayerClass(creation.className);
    if (layerClass == nullptr) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    WindowPtr parent;
    // A child always needs a live local parent; an owner is checked only when it belongs to this
    // process, and a foreign owner is stored unchecked.
    if (child ||
        (creation.parentOrOwner != nullptr && IsHandleOfThisProcess(creation.parentOrOwner))) {
        parent = LocalOrFail(creation.parentOrOwner);
        if (parent == nullptr) {
            return nullptr;
        }
    }
    auto window = std::make_shared<WindowObject>();
    window->handle = NewWindowHandle();
    window->className = layerClass->name;
    // A resource number in place of a text (a template's icon control) is no text.
    const bool hasText = creation.text != nullptr && !IS_INTRESOURCE(creation.text);
    window->text = hasText ? creation.text : "";
    // The window starts hidden so that WS_VISIBLE is applied by ShowWindow after WM_CREATE, which
    // then sends WM_SHOWWINDOW.
    window->style = creation.style & ~WS_VISIBLE;
    window->exStyle = creation.exStyle;
    window->rect = creation.rect;
    window->instance = creation.instance;
    window->wndProc = layerClass->procedure;
    window->isDialog = layerClass->isDialog;
    if (child) {
        window->parent = creation.parentOrOwner;
        window->id = creation.id;
    } else {
        window->owner = creation.parentOrOwner;
    }
    // Runs before AddWindow and publication, so no other caller or process sees the window before
    // prepare has set its fields.
    if (creation.prepare) {
        creation.prepare(*window);
    }
    AddWindow(window);
    if (child) {
        // The child joins its parent's list in creation order, which GW_CHILD, GW_HWNDNEXT and
        // GetDlgItem follow, and the parent's entry is republished to show it.
        parent->children.push_back(window->handle);
        Republish(window);
    } else {
        g_lastPublicationFailure = PublishNewWindow(window);
        // A top-level window that cannot be published is taken back out of the registry and never
        // reaches WM_CREATE.
        if (g_lastPublicationFailure) {
            RemoveWindow(window->handle);
            SetLastError(g_lastPublicationFailure->error);
            return nullptr;
        }
    }

    // Sizes come from the rectangle: rect {10, 20, 110, 70} gives cy 50 and cx 100; the text is
    // passed as given, even when it is a resource number.
    CREATESTRUCTA create{creation.param,
                         creation.instance,
                         reinterpret_cast<HMENU>(static_cast<LONG_PTR>(creation.id)),
                         creation.parentOrOwner,
                         creation.rect.bottom - creation.rect.top,
                         creation.rect.right - creation.rect.left,
                         creation.rect.top,
                         creation.rect.left,
                         static_cast<LONG>(creation.style),
                         creation.text,
                         layerClass->name,
                         creation.exStyle};
    // A procedure that answers WM_CREATE with -1 refuses the window: it is destroyed, and the
    // caller gets null.
    if (CallWindowProcedure(window->handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) ==
        -1) {
        DestroyWindow(window->handle);
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    if ((creation.style & WS_VISIBLE) != 0) {
        ShowWindow(window->handle, SW_SHOW);
    }
    return window->handle;
}

}  // namespace zelkar::user

using namespace zelkar::user;

HWND CreateWindowExA(DWORD dwExStyle, LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle, int x,
                     int y, int nWidth, int nHeight, HWND hWndParent, HMENU hMenu,
                     HINSTANCE hInstance, LPVOID lpParam) {
    WindowCreation creation;
    creation.exStyle = dwExStyle;
    creation.className = lpClassName;
    creation.text = lpWindowName;
    creation.style = dwStyle;
    // Negative sizes become zero: x 10 with width -5 gives left and right both 10.
    creation.rect = RECT{x, y, x + std::max(nWidth, 0), y + std::max(nHeight, 0)};
    creation.parentOrOwner = hWndParent;
    // For a child, hMenu carries the control identifier rather than a menu.
    creation.id = static_cast<int>(reinterpret_cast<LONG_PTR>(hMenu));
    creation.instance = hInstance;
    creation.param = lpParam;
    return CreateLayerWindow(creation);
}

BOOL DestroyWindow(HWND hWnd) {
    const WindowPtr window = OwnThreadWindowOrFail(hWnd);
    // A window already being destroyed, for instance from its own WM_DESTROY handler, is not
    // destroyed twice and the call returns FALSE.
    if (window == nullptr || window->destroying) {
        return FALSE;
    }
    DestroyTree(window);
    // After the tree is gone, a child is taken off its parent's list and the parent republished; a
    // top-level window's entry is withdrawn.
    if (window->IsChild()) {
        const WindowPtr parent = FindLocalWindow(window->parent);
        if (parent != nullptr) {
            std::erase(parent->children, hWnd);
            Republish(parent);
        }
    } else {
        Unpublish(hWnd);
    }
    return TRUE;
}

// The repaint flag is ignored; the rectangle is stored as given, in screen coordinates for
// top-level windows and parent client coordinates for children.
BOOL MoveWindow(HWND hWnd, int x, int y, int nWidth, int nHeight, BOOL) {
    const WindowPtr window = OwnThreadWindowOrFail(hWnd);
    if (window == nullptr) {
        return FALSE;
    }
    nWidth = std::max(nWidth, 0);
    nHeight = std::max(nHeight, 0);
    window->rect = RECT{x, y, x + nWidth, y + nHeight};
    Republish(window);
    // WM_MOVE comes before WM_SIZE, and WM_SIZE carries the clamped sizes.
    CallWindowProcedure(hWnd, WM_MOVE, 0, MakeLParam(x, y));
    CallWindowProcedure(hWnd, WM_SIZE, 0, MakeLParam(nWidth, nHeight));
    return TRUE;
}

BOOL ShowWindow(HWND hWnd, int nCmdShow) {
    const WindowPtr window = OwnThreadWindowOrFail(hWnd);
    if (window == nullptr) {
        return FALSE;
    }
    const bool wasVisible = (window->style & WS_VISIBLE) != 0;
    // Every command other than SW_HIDE shows the window; SW_SHOW and the others not listed below
    // leave the minimized state as it was.
    const bool visible = nCmdShow != SW_HIDE;
    switch (nCmdShow) {
        case SW_MINIMIZE:
        case SW_SHOWMINIMIZED:
        case SW_SHOWMINNOACTIVE:
            window->iconic = true;
            break;
        case SW_SHOWNORMAL:
        case SW_RESTORE:
        case SW_SHOWMAXIMIZED:
            window->iconic = false;
            break;
        default:
            break;
    }
    window->style = visible ? (window->style | WS_VISIBLE) : (window->style & ~WS_VISIBLE);
    // WS_MINIMIZE mirrors iconic, so the published style agrees with IsIconic.
    window->style = window->iconic ? (window->style | WS_MINIMIZE) : (window->style & ~WS_MINIMIZE);
    Republish(window);
    // WM_SHOWWINDOW is sent only on a change of visibility; the result is the visibility before
    // the call.
    if (visible != wasVisible) {
        CallWindowProcedure(hWnd, WM_SHOWWINDOW, visible ? TRUE : FALSE, 0);
    }
    return wasVisible ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND hWnd) {
    // A local window is visible only if it and every ancestor up to its top-level window carry
    // WS_VISIBLE; a broken parent chain counts as not visible.
    if (IsHandleOfThisProcess(hWnd)) {
        for (WindowPtr window = FindLocalWindow(hWnd); window != nullptr;
             window = window->IsChild() ? FindLocalWindow(window->parent) : nullptr) {
            if ((window->style & WS_VISIBLE) == 0) {
                return FALSE;
            }
            if (!window->IsChild()) {
                return TRUE;
            }
        }
        return FALSE;
    }
    const auto published = ReadPublishedWindow(hWnd);
    return published && published->visible ? TRUE : FALSE;
}

BOOL IsIconic(HWND hWnd) {
    if (IsHandleOfThisProcess(hWnd)) {
        const WindowPtr window = FindLocalWindow(hWnd);
        return window != nullptr && window->iconic ? TRUE : FALSE;
    }
    const auto published = ReadPublishedWindow(hWnd);
    return published && published->iconic ? TRUE : FALSE;
}

BOOL SetWindowTextA(HWND hWnd, LPCSTR lpString) {
    // Goes through WM_SETTEXT so the window's procedure decides how the text is stored.
    return SendMessageA(hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(lpString)) != 0 ? TRUE
                                                                                      : FALSE;
}

int GetWindowTextA(HWND hWnd, LPSTR lpString, int nMaxCount) {
    if (lpString == nullptr || nMaxCount <= 0) {
        return 0;
    }
    // Cleared first so the caller gets an empty string when the message is not answered.
    lpString[0] = '\0';
    return static_cast<int>(SendMessageA(hWnd, WM_GETTEXT, static_cast<WPARAM>(nMaxCount),
                                         reinterpret_cast<LPARAM>(lpString)));
}

int GetWindowTextLengthA(HWND hWnd) {
    return static_cast<int>(SendMessageA(hWnd, WM_GETTEXTLENGTH, 0, 0));
}

// The client area is the whole window rectangle moved to the origin: {10, 20, 110, 70} gives {0,
// 0, 100, 50}.
BOOL GetClientRect(HWND hWnd, LPRECT lpRect) {
    const WindowPtr window = LocalOrFail(hWnd);
    if (window == nullptr || lpRect == nullptr) {
        return FALSE;
    }
    *lpRect =
        RECT{0, 0, window->rect.right - window->rect.left, window->rect.bottom - window->rect.top};
    return TRUE;
}

BOOL GetWindowRect(HWND hWnd, LPRECT lpRect) {
    WindowPtr window = LocalOrFail(hWnd);
    if (window == nullptr || lpRect == nullptr) {
        return FALSE;
    }
    RECT rect = window->rect;
    // Adds each ancestor's offset up to the top-level window's screen position: a child at {5, 5,
    // 25, 15} in a top-level window at {100, 200, ...} gives {105, 205, 125, 215}.
    while (window->IsChild() && (window = FindLocalWindow(window->parent)) != nullptr) {
        rect.left += window->rect.left;
        rect.right += window->rect.left;
        rect.top += window->rect.top;
        rect.bottom += window->rect.top;
    }
    *lpRect = rect;
    return TRUE;
}

HWND GetParent(HWND hWnd) {
    const WindowPtr window = LocalOrFail(hWnd);
    if (window == nullptr) {
        return nullptr;
    }
    // The same field answers for both kinds: the parent of a child, the owner of a top-level
    // window.
    return window->IsChild() ? window->parent : window->owner;
}

HWND GetWindow(HWND hWnd, UINT uCmd) {
    const WindowPtr window = LocalOrFail(hWnd);
    if (window == nullptr) {
        return nullptr;
    }
    switch (uCmd) {
        case GW_OWNER:
            return window->IsChild() ? nullptr : window->owner;
        case GW_CHILD:
            return window->children.empty() ? nullptr : window->children.front();
        // The next sibling in the parent's creation-ordered list; a top-level window has none
        // here.
        case GW_HWNDNEXT: {
            const WindowPtr parent = window->IsChild() ? FindLocalWindow(window->parent) : nullptr;
            if (parent == nullptr) {
                return nullptr;
            }
            const auto self = std::find(parent->children.begin(), parent->children.end(), hWnd);
            return self == parent->children.end() || self + 1 == parent->children.end()
                       ? nullptr
                       : *(self + 1);
        }
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
    }
}

HWND GetDlgItem(HWND hDlg, int nIDDlgItem) {
    if (IsHandleOfThisProcess(hDlg)) {
        const WindowPtr dialog = LocalOrFail(hDlg);
        if (dialog == nullptr) {
            return nullptr;
        }
        // Only direct children are searched, and the first one with that identifier wins.
        for (const HWND childHandle : dialog->children) {
            const WindowPtr child = FindLocalWindow(childHandle);
            if (child != nullptr && child->id == nIDDlgItem) {
                return childHandle;
            }
        }
    } else if (const auto published = ReadPublishedWindow(hDlg)) {
        for (const PublishedChild& child : published->children) {
            if (child.id == nIDDlgItem) {
                return child.handle;
            }
        }
    }
    SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
    return nullptr;
}

int GetDlgCtrlID(HWND hWnd) {
    const WindowPtr window = LocalOrFail(hWnd);
    // Top-level windows have no control identifier, so they give 0.
    return window != nullptr && window->IsChild() ? window->id : 0;
}

LONG_PTR SetWindowLongPtrA(HWND hWnd, int nIndex, LONG_PTR dwNewLong) {
    const WindowPtr window = OwnThreadWindowOrFail(hWnd);
    if (window == nullptr) {
        return 0;
    }
    // The old value is read before the change, so each index's current value is what the caller
    // gets back.
    const LONG_PTR previous = GetWindowLongPtrA(hWnd, nIndex);
    switch (nIndex) {
        case GWLP_WNDPROC:
            window->wndProc = reinterpret_cast<WNDPROC>(dwNewLong);
            break;
        case GWLP_USERDATA:
            window->userData = dwNewLong;
            break;
        case GWLP_ID:
            window->id = static_cast<int>(dwNewLong);
            break;
        case GWLP_HWNDPARENT:
            window->owner = reinterpret_cast<HWND>(dwNewLong);
            break;
        case GWL_STYLE:
            window->style = static_cast<DWORD>(dwNewLong);
            break;
        case GWL_EXSTYLE:
            window->exStyle = static_cast<DWORD>(dwNewLong);
            break;
        case DWLP_MSGRESULT:
            window->msgResult = dwNewLong;
            return previous;  // no republishing for a message result
        case DWLP_DLGPROC:
            window->dlgProc = reinterpret_cast<DLGPROC>(dwNewLong);
            break;
        case DWLP_USER:
            window->dlgUser = dwNewLong;
            break;
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
    }
    // Every change except a dialog's message result is republished, so other processes see it.
    Republish(window);
    return previous;
}

LONG_PTR GetWindowLongPtrA(HWND hWnd, int nIndex) {
    const WindowPtr window = LocalOrFail(hWnd);
    if (window == nullptr) {
        return 0;
    }
    const bool dialogIndex =
        nIndex == DWLP_MSGRESULT || nIndex == DWLP_DLGPROC || nIndex == DWLP_USER;
    // The dialog indexes belong only to windows of the dialog class.
    if (dialogIndex && !window->isDialog) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    switch (nIndex) {
        case GWLP_WNDPROC:
            return reinterpret_cast<LONG_PTR>(window->wndProc);
        case GWLP_HINSTANCE:
            return reinterpret_cast<LONG_PTR>(window->instance);
        case GWLP_USERDATA:
            return window->userData;
        case GWLP_ID:
            return window->id;
        case GWLP_HWNDPARENT:
            return reinterpret_cast<LONG_PTR>(window->IsChild() ? window->parent : window->owner);
        case GWL_STYLE:
            return static_cast<LONG_PTR>(window->style);
        case GWL_EXSTYLE:
            return static_cast<LONG_PTR>(window->exStyle);
        case DWLP_MSGRESULT:
            return window->msgResult;
        case DWLP_DLGPROC:
            return reinterpret_cast<LONG_PTR>(window->dlgProc);
        case DWLP_USER:
            return window->dlgUser;
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
    }
}

DWORD GetWindowThreadProcessId(HWND hWnd, DWORD* lpdwProcessId) {
    DWORD process = 0;
    DWORD thread = 0;
    if (IsHandleOfThisProcess(hWnd)) {
        if (FindLocalWindow(hWnd) != nullptr) {
            process = static_cast<DWORD>(::getpid());
            // A local window reports the window thread, the only thread that may change it.
            thread = WindowThreadId();
        }
    } else if (const auto holder = PublishedHolderOf(hWnd)) {
        process = static_cast<DWORD>(holder->pid);
        thread = holder->thread;
    }
    // The process id is written even when the window is unknown, in which case it is 0; a thread
    // id of 0 is the sign of failure.
    if (lpdwProcessId != nullptr) {
        *lpdwProcessId = process;
    }
    if (thread == 0) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    }
    return thread;
}
