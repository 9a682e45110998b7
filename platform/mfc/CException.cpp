/*
 * Copies an exception's text into a caller's buffer, frees thrown exceptions on Delete unless
 * built with auto-delete off, and throws the fixed-text exceptions by pointer.
 */
#include "platform/mfc/CException.h"

#include <algorithm>
#include <cstring>

BOOL CException::GetErrorMessage(LPSTR lpszError, UINT nMaxError, UINT* pnHelpContext) const {
    if (pnHelpContext != nullptr) {
        *pnHelpContext = 0;
    }
    if (lpszError == nullptr || nMaxError == 0) {
        return FALSE;
    }
    const std::string text = ErrorText();
    // Cut to leave room for the NUL: with nMaxError 4, "Out of memory." becomes "Out".
    const std::size_t length = std::min<std::size_t>(text.size(), nMaxError - 1);
    std::memcpy(lpszError, text.data(), length);
    lpszError[length] = '\0';
    return TRUE;
}

void CException::Delete() {
    if (m_bAutoDelete) {
        delete this;
    }
}

void AfxThrowInvalidArgException() {
    throw new CInvalidArgException();
}

void AfxThrowMemoryException() {
    static CMemoryException s_memoryException;
    throw &s_memoryException;
}

void AfxThrowResourceException() {
    throw new CResourceException();
}
