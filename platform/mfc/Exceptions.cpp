/*
 * Maps Windows error numbers to the causes of a file exception, throws heap-allocated
 * CFileException objects, and turns an exception's cause and file name into an English sentence.
 * ThrowOsError runs OsErrorToException and then AfxThrowFileException, so the thrown object keeps
 * both the mapped cause and the raw OS error. ErrorText reads only m_cause and m_strFileName.
 */
#include "platform/mfc/Exceptions.h"

#include "platform/kernel/last_error.h"

// Several OS errors share one cause: ERROR_PATH_NOT_FOUND, ERROR_INVALID_NAME and
// ERROR_FILENAME_EXCED_RANGE all give badPath, and ERROR_WRITE_PROTECT gives accessDenied. Any
// number not listed, including the default -1 seen as a DWORD, gives genericException.
int CFileException::OsErrorToException(LONG lOsError) {
    switch (static_cast<DWORD>(lOsError)) {
        case ERROR_SUCCESS:
            return none;
        case ERROR_FILE_NOT_FOUND:
            return fileNotFound;
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_FILENAME_EXCED_RANGE:
            return badPath;
        case ERROR_TOO_MANY_OPEN_FILES:
            return tooManyOpenFiles;
        case ERROR_ACCESS_DENIED:
        case ERROR_WRITE_PROTECT:
            return accessDenied;
        case ERROR_INVALID_HANDLE:
            return invalidFile;
        case ERROR_SHARING_VIOLATION:
            return sharingViolation;
        case ERROR_HANDLE_EOF:
            return endOfFile;
        case ERROR_DISK_FULL:
            return diskFull;
        case ERROR_DIR_NOT_EMPTY:
            return removeCurrentDir;
        default:
            return genericException;
    }
}

void CFileException::ThrowOsError(LONG lOsError, LPCSTR lpszFileName) {
    // The raw lOsError travels beside the cause, so a handler can still tell ERROR_WRITE_PROTECT
    // from ERROR_ACCESS_DENIED.
    AfxThrowFileException(OsErrorToException(lOsError), lOsError, lpszFileName);
}

std::string CFileException::ErrorText() const {
    // An empty name is replaced so every message stays a sentence, e.g. "Access to an unnamed file
    // was denied."
    const CString name = m_strFileName.IsEmpty() ? CString("an unnamed file") : m_strFileName;
    CString text;
    // Causes without their own case, such as directoryFull and genericException, reach the default
    // text. sharingViolation and lockViolation share one text.
    switch (m_cause) {
        case none:
            text.Format("No error occurred.");
            break;
        case fileNotFound:
            text.Format("%s was not found.", static_cast<LPCSTR>(name));
            break;
        case badPath:
            text.Format("%s contains an invalid path.", static_cast<LPCSTR>(name));
            break;
        case tooManyOpenFiles:
            text.Format("%s could not be opened because there are too many open files.",
                        static_cast<LPCSTR>(name));
            break;
        case accessDenied:
            text.Format("Access to %s was denied.", static_cast<LPCSTR>(name));
            break;
        case invalidFile:
            text.Format("An unsupported operation was attempted on %s.", static_cast<LPCSTR>(name));
            break;
        case removeCurrentDir:
            text.Format("%s could not be removed because it is not empty.",
                        static_cast<LPCSTR>(name));
            break;
        case badSeek:
            text.Format("An error occurred while seeking in %s.", static_cast<LPCSTR>(name));
            break;
        case hardIO:
            text.Format("A hardware error occurred while accessing %s.", static_cast<LPCSTR>(name));
            break;
        case sharingViolation:
        case lockViolation:
            text.Format("A sharing violation occurred while accessing %s.",
                        static_cast<LPCSTR>(name));
            break;
        case diskFull:
            text.Format("The disk is full while accessing %s.", static_cast<LPCSTR>(name));
            break;
        case endOfFile:
            text.Format("An attempt was made to access %s past its end.",
                        static_cast<LPCSTR>(name));
            break;
        default:
            text.Format("An unexpected error occurred while accessing %s.",
                        static_cast<LPCSTR>(name));
            break;
    }
    // Copies the text into a std::string before the local CString is destroyed.
    return static_cast<LPCSTR>(text);
}

void AfxThrowFileException(int cause, LONG lOsError, LPCSTR lpszFileName) {
    // Thrown as a pointer made with new, so a handler must catch CFileException* and the object
    // lives until something deletes it.
    throw new CFileException(cause, lOsError, lpszFileName);
}
