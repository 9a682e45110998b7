// The root of the class library's exceptions and those of a fixed text. As in the class library
// they are thrown by pointer and caught as `CException*`; the catcher calls Delete(), which frees
// a thrown object and leaves alone one that is not its to free (the memory exception is a static
// object, since none can be allocated when memory has run out).
//
// Strings throw the invalid-argument exception, so nothing here uses them; the file exception,
// which names its file, is in Exceptions.h.
#pragma once

#include <string>

#include "platform/base/windef.h"
#include "platform/mfc/CObject.h"

class CException : public CObject {
public:
    // Copies the exception's text into `lpszError` (at most `nMaxError` bytes with the NUL) and
    // returns TRUE; FALSE when there is no room. The help context is always 0.
    virtual BOOL GetErrorMessage(LPSTR lpszError, UINT nMaxError,
                                 UINT* pnHelpContext = nullptr) const;
    void Delete();

protected:
    explicit CException(BOOL bAutoDelete = TRUE) : m_bAutoDelete(bAutoDelete) {}
    // The exception's text; a class with a fixed text returns it.
    virtual std::string ErrorText() const = 0;

private:
    BOOL m_bAutoDelete;
};

class CInvalidArgException : public CException {
protected:
    std::string ErrorText() const override { return "Encountered an improper argument."; }
};

class CMemoryException : public CException {
public:
    CMemoryException() : CException(FALSE) {}

protected:
    std::string ErrorText() const override { return "Out of memory."; }
};

class CResourceException : public CException {
protected:
    std::string ErrorText() const override { return "A required resource was unavailable."; }
};

[[noreturn]] void AfxThrowInvalidArgException();
[[noreturn]] void AfxThrowMemoryException();
[[noreturn]] void AfxThrowResourceException();
