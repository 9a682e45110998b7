// The class library's exceptions. As in the class library they are thrown by pointer and
// caught as `CException*`; the catcher calls Delete(), which frees a thrown object and leaves
// alone one that is not its to free (the memory exception is a static object, since none can
// be allocated when memory has run out).
#pragma once

#include "platform/base/windef.h"
#include "platform/mfc/CObject.h"
#include "platform/mfc/CString.h"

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
    virtual CString ErrorText() const = 0;

private:
    BOOL m_bAutoDelete;
};

class CInvalidArgException : public CException {
protected:
    CString ErrorText() const override { return "Encountered an improper argument."; }
};

class CMemoryException : public CException {
public:
    CMemoryException() : CException(FALSE) {}

protected:
    CString ErrorText() const override { return "Out of memory."; }
};

class CResourceException : public CException {
protected:
    CString ErrorText() const override { return "A required resource was unavailable."; }
};

class CFileException : public CException {
public:
    enum {
        none,
        genericException,
        fileNotFound,
        badPath,
        tooManyOpenFiles,
        accessDenied,
        invalidFile,
        removeCurrentDir,
        directoryFull,
        badSeek,
        hardIO,
        sharingViolation,
        lockViolation,
        diskFull,
        endOfFile,
    };

    explicit CFileException(int cause = none, LONG lOsError = -1, LPCSTR lpszFileName = nullptr)
        : m_cause(cause), m_lOsError(lOsError), m_strFileName(lpszFileName) {}

    // The cause that corresponds to a Windows error number.
    static int OsErrorToException(LONG lOsError);
    [[noreturn]] static void ThrowOsError(LONG lOsError, LPCSTR lpszFileName = nullptr);

    int m_cause;
    LONG m_lOsError;
    CString m_strFileName;

protected:
    CString ErrorText() const override;
};

[[noreturn]] void AfxThrowInvalidArgException();
[[noreturn]] void AfxThrowMemoryException();
[[noreturn]] void AfxThrowResourceException();
[[noreturn]] void AfxThrowFileException(int cause, LONG lOsError = -1,
                                        LPCSTR lpszFileName = nullptr);
