// The class library's file classes. CFile passes bytes unchanged; CStdioFile adds lines and,
// unless opened with typeBinary, text mode: a written "\n" is stored as "\r\n" and a read
// "\r\n" comes back as "\n".
//
// Failures are reported as the class library reports them: Open returns FALSE (and fills the
// optional CFileException); every other operation throws a CFileException* that the catcher
// frees with Delete(). A failed Open also sets the thread's last error to the Windows number
// (3 when a folder on the way is missing).
#pragma once

#include "platform/base/windef.h"
#include "platform/kernel/unique_fd.h"
#include "platform/mfc/CObject.h"
#include "platform/mfc/CString.h"
#include "platform/mfc/Exceptions.h"

class CFile : public CObject {
public:
    enum OpenFlags : UINT {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareCompat = 0x0000,
        shareExclusive = 0x0010,
        shareDenyWrite = 0x0020,
        shareDenyRead = 0x0030,
        shareDenyNone = 0x0040,
        modeNoInherit = 0x0080,
        modeCreate = 0x1000,
        modeNoTruncate = 0x2000,
        typeText = 0x4000,
        typeBinary = 0x8000,
    };
    enum SeekPosition : UINT { begin = 0, current = 1, end = 2 };

    CFile() = default;
    // Opens at once; throws a CFileException* when the open fails.
    CFile(LPCSTR lpszFileName, UINT nOpenFlags);
    // Closes an open file; errors of that close are not reported.
    ~CFile() override;
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    // Opens the file with the numeric flags above. The share flags are accepted and not
    // enforced: other processes may always read and write the file. The file is never
    // inherited by child processes.
    virtual BOOL Open(LPCSTR lpszFileName, UINT nOpenFlags, CFileException* pError = nullptr);
    virtual UINT Read(void* lpBuf, UINT nCount);
    virtual void Write(const void* lpBuf, UINT nCount);
    virtual ULONGLONG Seek(LONGLONG lOff, UINT nFrom);
    void SeekToBegin() { Seek(0, begin); }
    ULONGLONG SeekToEnd() { return Seek(0, end); }
    virtual ULONGLONG GetLength() const;
    // Makes the file `dwNewLen` bytes long: cut back, or grown with zero bytes. The position is
    // left where it was. Throws a CFileException* when it cannot.
    virtual void SetLength(ULONGLONG dwNewLen);
    virtual ULONGLONG GetPosition() const;
    virtual void Flush() {}
    virtual void Close();
    // Closes without reporting errors.
    virtual void Abort();

    BOOL IsOpen() const { return m_fd.IsValid() ? TRUE : FALSE; }
    CString GetFilePath() const { return m_strFileName; }
    virtual void SetFilePath(LPCSTR lpszNewName) { m_strFileName = lpszNewName; }

    // Deletes the file; throws a CFileException* when it cannot.
    static void Remove(LPCSTR lpszFileName);

protected:
    // Checks that a file is open (else throws) and returns its descriptor.
    int Descriptor() const;
    // Throws the CFileException for the current errno, naming this file.
    [[noreturn]] void ThrowFromErrno() const;
    // Writes every byte, retrying short writes; throws on failure.
    void WriteRaw(const char* data, std::size_t size);
    // Reads up to `size` bytes, fewer only at the end of the file; throws on failure.
    std::size_t ReadRaw(char* data, std::size_t size);
    // Opens with the extra POSIX flags a subclass needs (O_APPEND).
    BOOL OpenDescriptor(LPCSTR lpszFileName, UINT nOpenFlags, int extraFlags,
                        CFileException* pError);
    // A failed open: sets the last error and fills the optional exception; returns FALSE.
    static BOOL FailOpen(DWORD dwError, LPCSTR lpszFileName, CFileException* pError);

    zelkar::platform::UniqueFd m_fd;
    CString m_strFileName;
};

class CStdioFile : public CFile {
public:
    CStdioFile() = default;
    CStdioFile(LPCSTR lpszFileName, UINT nOpenFlags);

    // As CFile::Open, in text mode unless typeBinary is given. A file opened for writing with
    // modeCreate | modeNoTruncate appends: every write lands at the end of the file, whatever
    // other processes wrote meanwhile.
    BOOL Open(LPCSTR lpszFileName, UINT nOpenFlags, CFileException* pError = nullptr) override;
    UINT Read(void* lpBuf, UINT nCount) override;
    void Write(const void* lpBuf, UINT nCount) override;

    // Writes the text as one write; in text mode each "\n" becomes "\r\n".
    virtual void WriteString(LPCSTR lpsz);
    // Reads one line without its line feed (and, in text mode, without the CR before it).
    // FALSE at the end of the file, the string unchanged.
    virtual BOOL ReadString(CString& rString);

    BOOL IsTextMode() const { return m_bTextMode ? TRUE : FALSE; }

private:
    bool m_bTextMode = true;
};
