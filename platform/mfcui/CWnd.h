// The class library's window class: one C++ object per window, found from the window's handle
// through a map, with the window's messages dispatched through the object's message tables.
// Messages that no table handles go to the window's default processing.
#pragma once

#include "platform/base/windef.h"
#include "platform/mfcui/CCmdTarget.h"
#include "platform/user/user.h"

class CWnd : public CCmdTarget {
public:
    CWnd() = default;
    // A wrapper around a window that this object neither owns nor dispatches for (for example
    // the sender of a message, which may belong to another process).
    explicit CWnd(HWND hWnd) : m_hWnd(hWnd) {}
    ~CWnd() override;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    HWND m_hWnd = nullptr;

    // The object attached to `hWnd`, or nullptr.
    static CWnd* FromHandlePermanent(HWND hWnd);
    // Attaches this object to `hWnd`: from then on the window's messages reach the object.
    BOOL Attach(HWND hWnd);
    HWND Detach();

    virtual BOOL DestroyWindow();
    void MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint = TRUE);
    BOOL ShowWindow(int nCmdShow);
    void SetWindowText(LPCSTR lpszString);
    BOOL IsIconic() const;
    void GetClientRect(LPRECT lpRect) const;
    void GetWindowRect(LPRECT lpRect) const;
    // Moves the window, keeping its size, to the middle of the screen.
    void CenterWindow();
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    HICON SetIcon(HICON hIcon, BOOL bBigIcon);

    // The object's side of the window procedure: the message tables, else DefWindowProc.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);

    // The window procedure that dispatches to the attached object. Exceptions of the class
    // library raised by a handler are reported in an error box and the message returns 0.
    static LRESULT AfxWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

protected:
    // Looks the message up in the tables; TRUE with *pResult set when a handler ran.
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    // WM_COMMAND: the window's tables, then the application's.
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    // The window's default processing of a message.
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // The default processing of the message now being handled.
    LRESULT Default();

    // Handlers whose base behaviour is the default processing.
    void OnSysCommand(UINT nID, LPARAM lParam);
    void OnPaint();
    HCURSOR OnQueryDragIcon();
    BOOL OnCopyData(CWnd* pWnd, COPYDATASTRUCT* pCopyDataStruct);

    // The window procedure that was in place before this object attached; DefWindowProc
    // passes messages to it.
    WNDPROC m_pfnSuper = nullptr;

    DECLARE_MESSAGE_MAP()
};
