// Windows: creation, placement, visibility, texts, relations and the default window procedure.
//
// A window belongs to the thread that created it (its window thread, see message_queue.h).
// Handles are unique across the processes of the session: a handle carries the id of the process
// that owns the window, so any process can address it.
//
// Every top-level window (one without WS_CHILD) is published in the session folder with its
// handle, process, class, title, visibility, rectangle and system menu; the entry is rewritten
// on each change and removed when the window is destroyed. See published_windows.h.
#pragma once

#include "platform/user/user_types.h"

// Creates a window of one of the layer's classes: WC_DIALOG ("#32770", the dialog class, whose
// procedure is DefDlgProcA), "Static" and "Button" (case does not matter). A child (WS_CHILD)
// needs a parent and takes `hMenu` as its control identifier; a top-level window takes
// `hWndParent` as its owner. WS_VISIBLE in `dwStyle` shows the window once created. Sends
// WM_CREATE; a result of -1 destroys the window again and the call fails.
// Fails with nullptr and ERROR_CANNOT_FIND_WND_CLASS for another class, ERROR_INVALID_WINDOW_HANDLE
// for a bad parent. A top-level window that other processes could not reach (its entry cannot
// be published, or the process's message socket cannot be opened) is not created either: the
// last error says why in a number (ERROR_ACCESS_DENIED for a refused session folder) and
// LastPublicationFailure (published_windows.h) in words.
HWND CreateWindowExA(DWORD dwExStyle, LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle, int x,
                     int y, int nWidth, int nHeight, HWND hWndParent, HMENU hMenu,
                     HINSTANCE hInstance, LPVOID lpParam);

// Destroys a window of the calling thread and its children: WM_DESTROY, then WM_NCDESTROY, to
// each; the published entry is removed. Windows of other threads or processes are refused with
// ERROR_ACCESS_DENIED, as on the platform.
BOOL DestroyWindow(HWND hWnd);

// TRUE for a live window of this process; for a handle of another process, TRUE while that
// process is alive and publishes the window (top-level windows) or answers for it.
BOOL IsWindow(HWND hWnd);

// Places the window (screen coordinates for top-level windows, parent client coordinates for
// children); sends WM_MOVE and WM_SIZE.
BOOL MoveWindow(HWND hWnd, int x, int y, int nWidth, int nHeight, BOOL bRepaint);

// Shows, hides, minimises or restores; returns whether the window was visible before. Sends
// WM_SHOWWINDOW when the visibility changes.
BOOL ShowWindow(HWND hWnd, int nCmdShow);
BOOL IsWindowVisible(HWND hWnd);
BOOL IsIconic(HWND hWnd);  // minimised (SW_MINIMIZE, SC_MINIMIZE)

// Texts go through WM_SETTEXT / WM_GETTEXT. Another process's window text can be read, but not
// set: its title is how others find it, so WM_SETTEXT (like WM_SETICON) from another process is
// refused (FALSE, ERROR_ACCESS_DENIED).
BOOL SetWindowTextA(HWND hWnd, LPCSTR lpString);
int GetWindowTextA(HWND hWnd, LPSTR lpString, int nMaxCount);
int GetWindowTextLengthA(HWND hWnd);

// Rectangles of windows of this process. The client area is the whole window: the layer draws
// no borders or title bars.
BOOL GetClientRect(HWND hWnd, LPRECT lpRect);
BOOL GetWindowRect(HWND hWnd, LPRECT lpRect);

HWND GetParent(HWND hWnd);                   // the parent of a child, else the owner
HWND GetWindow(HWND hWnd, UINT uCmd);        // GW_OWNER, GW_CHILD (first child), GW_HWNDNEXT
HWND GetDlgItem(HWND hDlg, int nIDDlgItem);  // the child with that control identifier
int GetDlgCtrlID(HWND hWnd);

// Window data of this process: GWLP_WNDPROC (subclassing), GWLP_USERDATA, GWLP_ID,
// GWLP_HWNDPARENT, GWL_STYLE, GWL_EXSTYLE, and on dialogs DWLP_MSGRESULT, DWLP_DLGPROC, DWLP_USER.
// Returns the previous value.
LONG_PTR SetWindowLongPtrA(HWND hWnd, int nIndex, LONG_PTR dwNewLong);
LONG_PTR GetWindowLongPtrA(HWND hWnd, int nIndex);

// The process and the window thread of a window, of this or another process. Thread ids are the
// system's thread ids; 0 when the window is unknown.
DWORD GetWindowThreadProcessId(HWND hWnd, DWORD* lpdwProcessId);

// The default processing of every message the layer knows:
// WM_SETTEXT / WM_GETTEXT / WM_GETTEXTLENGTH (the window's text), WM_SETICON / WM_GETICON (the
// big and small icon, returning the previous one), WM_CLOSE (DestroyWindow), WM_SYSCOMMAND
// (SC_CLOSE sends WM_CLOSE, SC_MINIMIZE / SC_RESTORE / SC_MAXIMIZE change the show state, other
// commands do nothing), WM_PAINT (BeginPaint / EndPaint), WM_ERASEBKGND (1),
// WM_QUERYDRAGICON (the small icon, else the big one). Everything else returns 0.
LRESULT DefWindowProcA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);

// Calls a window procedure, as a subclassing procedure does with the one it replaced.
LRESULT CallWindowProcA(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);

// Finds a top-level window of the session, in this or any other live process, by class (case
// does not matter) and/or title (ASCII case does not matter either); a null argument matches any.
// Hidden windows are found too. When several match, this process's own newest window is preferred,
// else any one of the others. Fails with nullptr and ERROR_FILE_NOT_FOUND.
HWND FindWindowA(LPCSTR lpClassName, LPCSTR lpWindowName);
