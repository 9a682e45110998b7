/*
 * Ties each window handle to one C++ object through a process-wide map. Attach records the pair
 * and swaps the window's procedure for AfxWndProc, keeping the old one in m_pfnSuper. AfxWndProc
 * finds the object, runs WindowProc under a thread-local record of the current message, and
 * detaches the object at WM_NCDESTROY. WindowProc tries the message tables and otherwise falls
 * back to DefWindowProc, which forwards to the saved procedure.
 */
#include "platform/mfcui/CWnd.h"

#include <new>
#include <unordered_map>

#include "platform/mfcui/CWinApp.h"
#include "platform/mfcui/ExceptionReport.h"

namespace {

// Window handle -> the object attached to it. Windows live on the one window thread.
std::unordered_map<HWND, CWnd*>& HandleMap() {
    // A function-local static, so the map is built on first use whatever order static objects are
    // constructed in.
    static std::unordered_map<HWND, CWnd*> map;
    return map;
}

// The message being handled, for Default(). Nested handling (a message sent while another is
// handled) saves and puts back the outer one.
struct CurrentMessage {
    HWND hWnd = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};
// Thread-local, so each thread tracks its own nesting; once the outermost handling ends it is back
// to zeros.
thread_local CurrentMessage t_currentMessage;

class CurrentMessageScope {
public:
    // Saves the outer message before overwriting it; the destructor puts it back even when a
    // handler throws, so Default() in the outer handler still sees its own message.
    explicit CurrentMessageScope(const CurrentMessage& message) : m_saved(t_currentMessage) {
        t_currentMessage = message;
    }
    ~CurrentMessageScope() { t_currentMessage = m_saved; }
    CurrentMessageScope(const CurrentMessageScope&) = delete;
    CurrentMessageScope& operator=(const CurrentMessageScope&) = delete;

private:
    CurrentMessage m_saved;
};

// Runs the object's handling of one message; exceptions of the class library become an error
// box and the result 0.
LRESULT AfxCallWndProc(CWnd* pWnd, HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    const CurrentMessageScope scope({hWnd, message, wParam, lParam});
    try {
        return pWnd->WindowProc(message, wParam, lParam);
    } catch (CException* e) {
        return AfxProcessWndProcException(e, hWnd);
    } catch (const std::bad_alloc&) {
        // Out of memory is reported through one static memory exception, so reporting it needs no
        // new allocation.
        static CMemoryException s_memoryException;
        return AfxProcessWndProcException(&s_memoryException, hWnd);
    }
}

}  // namespace

CWnd::~CWnd() {
    auto& map = HandleMap();
    // Only an entry that points at this object is removed: a wrapper made with CWnd(HWND), such as
    // the WM_COPYDATA sender, shares the handle of a window it does not own, and its destruction
    // must leave that window's entry alone.
    if (const auto it = map.find(m_hWnd); it != map.end() && it->second == this) {
        map.erase(it);
        // A window that outlives its object gets its own procedure back.
        if (m_pfnSuper != nullptr && ::IsWindow(m_hWnd)) {
            ::SetWindowLongPtrA(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
        }
    }
}

CWnd* CWnd::FromHandlePermanent(HWND hWnd) {
    const auto& map = HandleMap();
    const auto it = map.find(hWnd);
    return it != map.end() ? it->second : nullptr;
}

BOOL CWnd::Attach(HWND hWnd) {
    // Refuses a null handle, an object already attached, and a handle another object already
    // holds, so the map keeps one object per handle.
    if (hWnd == nullptr || m_hWnd != nullptr || FromHandlePermanent(hWnd) != nullptr) {
        return FALSE;
    }
    m_hWnd = hWnd;
    HandleMap()[hWnd] = this;
    // SetWindowLongPtrA returns the procedure it replaced; keeping it lets DefWindowProc pass
    // unhandled messages on to it.
    m_pfnSuper = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrA(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CWnd::AfxWndProc)));
    return TRUE;
}

HWND CWnd::Detach() {
    const HWND hWnd = m_hWnd;
    if (hWnd != nullptr) {
        HandleMap().erase(hWnd);
    }
    m_hWnd = nullptr;
    return hWnd;
}

LRESULT CWnd::AfxWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    CWnd* pWnd = FromHandlePermanent(hWnd);
    if (pWnd == nullptr) {
        return ::DefWindowProcA(hWnd, message, wParam, lParam);
    }
    const LRESULT lResult = AfxCallWndProc(pWnd, hWnd, message, wParam, lParam);
    // WM_NCDESTROY is the last message a window gets, so the handler runs first and only then is
    // the map entry dropped.
    if (message == WM_NCDESTROY) {
        // The window is gone: the object stays, no longer attached.
        pWnd->Detach();
    }
    return lResult;
}

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
END_MESSAGE_MAP()

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT lResult = 0;
    if (!OnWndMsg(message, wParam, lParam, &lResult)) {
        lResult = DefWindowProc(message, wParam, lParam);
    }
    return lResult;
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    // A command that no table handles returns FALSE, so WindowProc hands it to DefWindowProc.
    if (message == WM_COMMAND) {
        if (OnCommand(wParam, lParam)) {
            *pResult = 0;
            return TRUE;
        }
        return FALSE;
    }
    const AFX_MSGMAP_ENTRY* pEntry = FindMessageEntry(message, 0);
    if (pEntry == nullptr) {
        return FALSE;
    }
    *pResult = pEntry->pfn(this, wParam, lParam);
    return TRUE;
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM /*lParam*/) {
    // The low word of wParam is the command identifier; for example wParam 0x0000E146 gives
    // ID_HELP, which is tried in the application's tables when the window's lack it.
    const UINT nID = LOWORD(wParam);
    if (OnCmdMsg(nID)) {
        return TRUE;
    }
    CWinApp* pApp = AfxGetApp();
    return pApp != nullptr && pApp->OnCmdMsg(nID);
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (m_pfnSuper != nullptr) {
        return ::CallWindowProcA(m_pfnSuper, m_hWnd, message, wParam, lParam);
    }
    return ::DefWindowProcA(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::Default() {
    // Meaningful only while a message is being handled; the window used is this object's, not the
    // recorded hWnd.
    const CurrentMessage& current = t_currentMessage;
    return DefWindowProc(current.message, current.wParam, current.lParam);
}

BOOL CWnd::DestroyWindow() {
    return m_hWnd != nullptr && ::DestroyWindow(m_hWnd);
}

void CWnd::MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint) {
    ::MoveWindow(m_hWnd, x, y, nWidth, nHeight, bRepaint);
}

BOOL CWnd::ShowWindow(int nCmdShow) {
    return ::ShowWindow(m_hWnd, nCmdShow);
}

void CWnd::SetWindowText(LPCSTR lpszString) {
    ::SetWindowTextA(m_hWnd, lpszString);
}

BOOL CWnd::IsIconic() const {
    return ::IsIconic(m_hWnd);
}

void CWnd::GetClientRect(LPRECT lpRect) const {
    ::GetClientRect(m_hWnd, lpRect);
}

void CWnd::GetWindowRect(LPRECT lpRect) const {
    ::GetWindowRect(m_hWnd, lpRect);
}

void CWnd::CenterWindow() {
    RECT rect{};
    GetWindowRect(&rect);
    const int nWidth = rect.right - rect.left;
    const int nHeight = rect.bottom - rect.top;
    // Half the spare screen space on each side: an 800-pixel-wide window on a 1920-pixel screen
    // gets x = (1920 - 800) / 2 = 560; a window wider than the screen gets a negative x.
    const int x = (::GetSystemMetrics(SM_CXSCREEN) - nWidth) / 2;
    const int y = (::GetSystemMetrics(SM_CYSCREEN) - nHeight) / 2;
    ::MoveWindow(m_hWnd, x, y, nWidth, nHeight, FALSE);
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return ::SendMessageA(m_hWnd, message, wParam, lParam);
}

HICON CWnd::SetIcon(HICON hIcon, BOOL bBigIcon) {
    return reinterpret_cast<HICON>(
        SendMessage(WM_SETICON, bBigIcon ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(hIcon)));
}

void CWnd::OnSysCommand(UINT /*nID*/, LPARAM /*lParam*/) {
    Default();
}

void CWnd::OnPaint() {
    Default();
}

HCURSOR CWnd::OnQueryDragIcon() {
    return reinterpret_cast<HCURSOR>(Default());
}

BOOL CWnd::OnCopyData(CWnd* /*pWnd*/, COPYDATASTRUCT* /*pCopyDataStruct*/) {
    return static_cast<BOOL>(Default());
}
