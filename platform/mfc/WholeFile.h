// A file written whole or not at all. Open gives a new file under a temporary name beside the
// output; Close puts it in the output's place with one rename, so the output name shows either
// what it held before or the complete new file, never a part of it and never an empty file. A
// file aborted, or destroyed before Close, leaves the output as it was and removes its
// temporary file, on every way out, a thrown exception included.
//
// The output name is followed through symbolic links: the file they lead to is replaced, in its
// own folder, and the links stay. An output that is no regular file (a device such as
// /dev/null, a FIFO) cannot be replaced: it is written through, as CFile writes it, but opened
// and written without waiting, so a FIFO nobody reads fails instead of holding the writer.
#pragma once

#include "platform/mfc/CFile.h"

class CWholeFile : public CFile {
public:
    CWholeFile() = default;
    ~CWholeFile() override;
    CWholeFile(const CWholeFile&) = delete;
    CWholeFile& operator=(const CWholeFile&) = delete;

    // Takes modeCreate | modeWrite, the one mode there is (the share and type flags are
    // ignored): the output is created or replaced, and written only. Fails as CFile::Open fails
    // for the output name, with the same last error: 3 for a missing folder, 5 for a folder or a
    // file that may not be written, 87 for any other mode. Errors of the writes name the output.
    BOOL Open(LPCSTR lpszFileName, UINT nOpenFlags, CFileException* pError = nullptr) override;

    // Puts the written file in the output's place: its bytes reach the disk first, then the
    // rename. Throws the CFileException of a failure, after removing the temporary file.
    void Close() override;

    // Closes without putting anything in place and removes the temporary file.
    void Abort() override;

private:
    // Throws the CFileException for errno, naming the output, after aborting.
    [[noreturn]] void AbortAndThrow();

    CString m_strTempName;    // empty while writing an output through
    CString m_strTargetName;  // the file the output name leads to
};
