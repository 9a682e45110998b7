// A file written whole or not at all. Open gives a new file without a name in the output's
// folder (O_TMPFILE); Close names it: as the output when nothing bears that name, else under a
// temporary name beside it, renamed over the output at once. So the output name shows either
// what it held before or the complete new file, never a part of it and never an empty file, and
// a writer killed while writing leaves nothing behind. A file system that cannot make unnamed
// files gets the new file under a temporary name from Open on, as a hidden ".NAME.XXXXXXXX"
// beside the output. A file aborted, or destroyed before Close, leaves the output as it was and
// removes its temporary file, on every way out, a thrown exception included.
//
// The output name is followed through symbolic links: the file they lead to is replaced, in its
// own folder, and the links stay. An output that is no regular file (a device such as
// /dev/null, a FIFO) cannot be replaced: it is written through, as CFile writes it, but opened
// and written without waiting, so a FIFO nobody reads fails instead of holding the writer.
//
// Two outputs are refused, as files that may not be opened. A name that leads into /proc (see
// platform/kernel/proc_paths.h): its meaning is the writing process's own files, /dev/stderr
// its standard error, /proc/self/cwd/NAME a file in its working folder. And a file this process
// has open for writing itself (its standard output and error, its locks): writing over it would
// put the output in the place of what the process writes there. A device is written through,
// whoever holds it (/dev/null takes anything).
#pragma once

#include <sys/types.h>

#include <string>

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
    // file that may not be written (a name that leads into /proc too), 87 for any other mode;
    // and 32 (in use) for a file this process writes. Errors of the writes name the output.
    BOOL Open(LPCSTR lpszFileName, UINT nOpenFlags, CFileException* pError = nullptr) override;

    // Puts the written file in the output's place: its bytes reach the disk first, then the
    // rename. Throws the CFileException of a failure, after removing the temporary file.
    void Close() override;

    // Closes without putting anything in place and removes the temporary file.
    void Abort() override;

private:
    // Takes `fd` as the file being written for the output `target`; when it replaces a file,
    // it gets that file's permissions `mode`.
    BOOL Begin(zelkar::platform::UniqueFd fd, LPCSTR lpszFileName, const std::string& target,
               bool bReplaces, mode_t mode);
    // Gives the unnamed file being written its name (see the class); false with errno set.
    bool NameTheUnnamedFile();
    // Throws the CFileException for errno, naming the output, after aborting.
    [[noreturn]] void AbortAndThrow();

    bool m_bWriting = false;  // a new file for the output, not a device written through
    CString m_strTempName;    // the new file's temporary name, when it has one
    CString m_strTargetName;  // the file the output name leads to
};
