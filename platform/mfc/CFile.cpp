/*
 * Implements CFile over a POSIX descriptor held in m_fd; every call after opening goes through
 * Descriptor, which throws when no file is open. Failures become a CFileException carrying the
 * Windows code that the last-error helpers derive from errno. Open and the destructor both begin
 * with Abort, so an object holds at most one descriptor and a failed reopen leaves it closed.
 */
#include "platform/mfc/CFile.h"

#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/kernel/fd_io.h"
#include "platform/kernel/file_services.h"
#include "platform/kernel/last_error.h"

namespace {

int PosixOpenFlags(UINT nOpenFlags) {
    int flags = O_CLOEXEC;
    // Only the low two bits choose the access; the value 3 would fall to read-only here, but
    // OpenDescriptor refuses it before this is reached.
    switch (nOpenFlags & 0x3) {
        case CFile::modeWrite:
            flags |= O_WRONLY;
            break;
        case CFile::modeReadWrite:
            flags |= O_RDWR;
            break;
        default:
            flags |= O_RDONLY;
            break;
    }
    if ((nOpenFlags & CFile::modeCreate) != 0) {
        flags |= O_CREAT;
        // For example modeCreate | modeWrite (0x1001) gives O_WRONLY | O_CREAT | O_TRUNC with
        // O_CLOEXEC; adding modeNoTruncate drops O_TRUNC.
        if ((nOpenFlags & CFile::modeNoTruncate) == 0) {
            flags |= O_TRUNC;
        }
    }
    return flags;
}

}  // namespace

CFile::CFile(LPCSTR lpszFileName, UINT nOpenFlags) {
    CFileException error;
    if (!Open(lpszFileName, nOpenFlags, &error)) {
        // The failure filled a local exception, whose cause, code and name are copied into a newly
        // thrown one.
        AfxThrowFileException(error.m_cause, error.m_lOsError, error.m_strFileName);
    }
}

CFile::~CFile() {
    Abort();
}

BOOL CFile::Open(LPCSTR lpszFileName, UINT nOpenFlags, CFileException* pError) {
    return OpenDescriptor(lpszFileName, nOpenFlags, 0, pError);
}

BOOL CFile::OpenDescriptor(LPCSTR lpszFileName, UINT nOpenFlags, int extraFlags,
                           CFileException* pError) {
    Abort();
    DWORD code = ERROR_SUCCESS;
    if (lpszFileName == nullptr || lpszFileName[0] == '\0' || (nOpenFlags & 0x3) == 0x3) {
        code = ERROR_INVALID_PARAMETER;
    } else {
        zelkar::platform::UniqueFd fd(
            ::open(lpszFileName, PosixOpenFlags(nOpenFlags) | extraFlags, 0666));
        struct stat info {};
        if (!fd.IsValid()) {
            code = zelkar::platform::SetLastErrorFromErrnoForPath(lpszFileName);
        } else if (::fstat(fd.Get(), &info) == 0 && S_ISDIR(info.st_mode)) {
            code = ERROR_ACCESS_DENIED;  // a folder is not a file, as on Windows
        } else {
            m_fd = std::move(fd);
            m_strFileName = lpszFileName;
            return TRUE;
        }
    }
    return FailOpen(code, lpszFileName, pError);
}

BOOL CFile::FailOpen(DWORD dwError, LPCSTR lpszFileName, CFileException* pError) {
    SetLastError(dwError);
    if (pError != nullptr) {
        pError->m_lOsError = static_cast<LONG>(dwError);
        pError->m_cause = CFileException::OsErrorToException(static_cast<LONG>(dwError));
        pError->m_strFileName = lpszFileName;
    }
    return FALSE;
}

int CFile::Descriptor() const {
    if (!m_fd.IsValid()) {
        AfxThrowFileException(CFileException::invalidFile, static_cast<LONG>(ERROR_INVALID_HANDLE),
                              m_strFileName);
    }
    return m_fd.Get();
}

void CFile::ThrowFromErrno() const {
    CFileException::ThrowOsError(static_cast<LONG>(zelkar::platform::SetLastErrorFromErrno()),
                                 m_strFileName);
}

void CFile::WriteRaw(const char* data, std::size_t size) {
    if (!zelkar::platform::WriteAll(Descriptor(), data, size)) {
        ThrowFromErrno();
    }
}

std::size_t CFile::ReadRaw(char* data, std::size_t size) {
    const int fd = Descriptor();
    std::size_t total = 0;
    while (total < size) {
        // A pipe or terminal may return fewer bytes than asked, so the loop keeps reading until
        // the count is reached, the end of the file, or an error other than EINTR.
        const ssize_t got = ::read(fd, data + total, size - total);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            ThrowFromErrno();
        }
        if (got == 0) {
            break;
        }
        total += static_cast<std::size_t>(got);
    }
    return total;
}

UINT CFile::Read(void* lpBuf, UINT nCount) {
    // A zero count returns before the null check, so a null buffer with nothing to read is
    // accepted.
    if (nCount == 0) {
        return 0;
    }
    if (lpBuf == nullptr) {
        AfxThrowInvalidArgException();
    }
    return static_cast<UINT>(ReadRaw(static_cast<char*>(lpBuf), nCount));
}

void CFile::Write(const void* lpBuf, UINT nCount) {
    if (nCount == 0) {
        return;
    }
    if (lpBuf == nullptr) {
        AfxThrowInvalidArgException();
    }
    WriteRaw(static_cast<const char*>(lpBuf), nCount);
}

ULONGLONG CFile::Seek(LONGLONG lOff, UINT nFrom) {
    const int whence = nFrom == current ? SEEK_CUR : (nFrom == end ? SEEK_END : SEEK_SET);
    // A value past end would have mapped to SEEK_SET above, so it is refused here before any seek.
    if (nFrom > end) {
        AfxThrowInvalidArgException();
    }
    const off_t position = ::lseek(Descriptor(), static_cast<off_t>(lOff), whence);
    if (position < 0) {
        // A failed seek reports the cause badSeek whatever errno says, keeping errno's Windows
        // code as the OS error.
        const DWORD code = zelkar::platform::SetLastErrorFromErrno();
        AfxThrowFileException(CFileException::badSeek, static_cast<LONG>(code), m_strFileName);
    }
    return static_cast<ULONGLONG>(position);
}

ULONGLONG CFile::GetLength() const {
    struct stat info {};
    if (::fstat(Descriptor(), &info) != 0) {
        ThrowFromErrno();
    }
    return static_cast<ULONGLONG>(info.st_size);
}

void CFile::SetLength(ULONGLONG dwNewLen) {
    const int fd = Descriptor();
    // ftruncate takes a signed off_t, so a length above its maximum would turn negative when cast.
    if (dwNewLen > static_cast<ULONGLONG>(std::numeric_limits<off_t>::max())) {
        AfxThrowInvalidArgException();
    }
    while (::ftruncate(fd, static_cast<off_t>(dwNewLen)) != 0) {
        if (errno != EINTR) {
            ThrowFromErrno();
        }
    }
}

ULONGLONG CFile::GetPosition() const {
    const off_t position = ::lseek(Descriptor(), 0, SEEK_CUR);
    if (position < 0) {
        ThrowFromErrno();
    }
    return static_cast<ULONGLONG>(position);
}

void CFile::Close() {
    // Closing a file that is not open does nothing, so Close may follow Close or Abort.
    if (!m_fd.IsValid()) {
        return;
    }
    // The descriptor is gone whatever close says; only the report remains.
    if (::close(m_fd.Release()) != 0 && errno != EINTR) {
        ThrowFromErrno();
    }
}

void CFile::Abort() {
    m_fd.Reset();
}

void CFile::Remove(LPCSTR lpszFileName) {
    // DeleteFileA sets the thread's last error, which becomes the exception's OS error.
    if (!DeleteFileA(lpszFileName)) {
        CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), lpszFileName);
    }
}
