#include "platform/mfc/WholeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <random>
#include <string>

#include "platform/kernel/held_files.h"
#include "platform/kernel/last_error.h"
#include "platform/kernel/path_names.h"
#include "platform/kernel/proc_paths.h"

namespace {

using zelkar::platform::BaseNameOf;
using zelkar::platform::FileTheNameLeadsTo;
using zelkar::platform::FolderOf;
using zelkar::platform::SetLastErrorFromErrnoForPath;
using zelkar::platform::UniqueFd;

// The part of the output's name that the temporary name repeats, leaving room in a file name
// (255 bytes at most) for the dot in front and the suffix behind.
constexpr std::size_t kMaxTempBaseLength = 200;
constexpr int kTempNameAttempts = 100;

std::string RandomSuffix();

// A name beside `target` that nothing bears yet, made by `create` (which fails with EEXIST when
// the name is taken); the name, or nothing with errno set.
template <typename Create>
std::optional<std::string> MakeTempName(const std::string& target, Create create) {
    const std::string prefix =
        FolderOf(target) + "/." + BaseNameOf(target).substr(0, kMaxTempBaseLength) + ".";
    for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
        const std::string temp = prefix + RandomSuffix();
        if (create(temp)) {
            return temp;
        }
        if (errno != EEXIST) {
            return std::nullopt;
        }
    }
    errno = EEXIST;
    return std::nullopt;
}

// Gives the unnamed file open as `fd` the name `name`, which must not exist yet. Linking a
// descriptor directly takes a privilege most users lack; its /proc name works for everyone.
bool LinkUnnamed(int fd, const std::string& name) {
    if (::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) {
        return true;
    }
    if (errno == EEXIST) {
        return false;
    }
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

std::string RandomSuffix() {
    static constexpr char kChars[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static thread_local std::mt19937_64 generator(std::random_device{}() ^
                                                  static_cast<std::uint64_t>(::getpid()));
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kChars - 2);
    std::string suffix(8, '\0');
    for (char& c : suffix) {
        c = kChars[pick(generator)];
    }
    return suffix;
}

}  // namespace

CWholeFile::~CWholeFile() {
    Abort();
}

BOOL CWholeFile::Open(LPCSTR lpszFileName, UINT nOpenFlags, CFileException* pError) {
    Abort();
    constexpr UINT kModeBits = 0x3 | modeCreate | modeNoTruncate;
    if (lpszFileName == nullptr || lpszFileName[0] == '\0' ||
        (nOpenFlags & kModeBits) != (modeCreate | modeWrite)) {
        return FailOpen(ERROR_INVALID_PARAMETER, lpszFileName, pError);
    }
    const std::string name = lpszFileName;
    if (name.back() == '/') {
        return FailOpen(ERROR_ACCESS_DENIED, lpszFileName, pError);  // a folder's name
    }
    if (zelkar::platform::PathLeadsIntoProc(name)) {
        return FailOpen(ERROR_ACCESS_DENIED, lpszFileName, pError);  // the writer's own files
    }
    const std::string target = FileTheNameLeadsTo(name);

    // Opened neither to create nor to truncate: only to learn what stands there and whether it
    // may be written, with the error an open for writing would give.
    UniqueFd existing(::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    mode_t mode = 0666;
    bool bReplaces = false;
    if (existing.IsValid()) {
        struct stat info {};
        if (::fstat(existing.Get(), &info) != 0) {
            return FailOpen(SetLastErrorFromErrnoForPath(lpszFileName), lpszFileName, pError);
        }
        if (!S_ISCHR(info.st_mode) && zelkar::platform::ProcessWritesFile(info, existing.Get())) {
            return FailOpen(ERROR_SHARING_VIOLATION, lpszFileName, pError);  // in use here
        }
        if (!S_ISREG(info.st_mode)) {
            m_fd = std::move(existing);
            m_strFileName = lpszFileName;
            return TRUE;
        }
        mode = info.st_mode & 0777;
        bReplaces = true;
    } else if (errno != ENOENT) {
        return FailOpen(SetLastErrorFromErrnoForPath(lpszFileName), lpszFileName, pError);
    }
    existing.Reset();

    // Unnamed while it is written: a writer killed before Close leaves nothing behind. A file
    // system that cannot make unnamed files gets a named temporary file instead.
    UniqueFd unnamed(::open(FolderOf(target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
    if (unnamed.IsValid() || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) {
        if (!unnamed.IsValid()) {
            return FailOpen(SetLastErrorFromErrnoForPath(lpszFileName), lpszFileName, pError);
        }
        return Begin(std::move(unnamed), lpszFileName, target, bReplaces, mode);
    }
    UniqueFd named;
    const auto temp = MakeTempName(target, [&](const std::string& candidate) {
        named.Reset(
            ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        return named.IsValid();
    });
    if (!temp) {
        return FailOpen(
            errno == EEXIST ? ERROR_ALREADY_EXISTS : SetLastErrorFromErrnoForPath(lpszFileName),
            lpszFileName, pError);
    }
    m_strTempName = temp->c_str();
    return Begin(std::move(named), lpszFileName, target, bReplaces, mode);
}

BOOL CWholeFile::Begin(UniqueFd fd, LPCSTR lpszFileName, const std::string& target, bool bReplaces,
                       mode_t mode) {
    if (bReplaces) {
        ::fchmod(fd.Get(), mode);  // the old file's permissions, which the umask may cut
    }
    m_fd = std::move(fd);
    m_strFileName = lpszFileName;
    m_strTargetName = target.c_str();
    m_bWriting = true;
    return TRUE;
}

void CWholeFile::Close() {
    if (!IsOpen()) {
        return;
    }
    if (!m_bWriting) {
        CFile::Close();
        return;
    }
    // No fdatasync before the rename: a thumbnail is made again on request, and waiting for the
    // disk would cost every request several milliseconds. A file system that delays allocation
    // (ext4) writes a file renamed over another before the rename itself reaches the disk.
    if (m_strTempName.IsEmpty() && !NameTheUnnamedFile()) {
        AbortAndThrow();
    }
    if ((::close(m_fd.Release()) != 0 && errno != EINTR) ||
        (!m_strTempName.IsEmpty() && ::rename(m_strTempName, m_strTargetName) != 0)) {
        AbortAndThrow();
    }
    m_strTempName.Empty();
    m_bWriting = false;
}

// The unnamed file gets the output's name directly when nothing bears it: nothing could be left
// behind. Over an existing file it first gets a temporary name beside it, which the rename in
// Close then moves into place: a writer killed between the two leaves that name, holding the
// whole file, for the short time of one link.
bool CWholeFile::NameTheUnnamedFile() {
    const std::string target = static_cast<LPCSTR>(m_strTargetName);
    if (LinkUnnamed(m_fd.Get(), target)) {
        return true;
    }
    if (errno != EEXIST) {
        return false;
    }
    const auto temp = MakeTempName(
        target, [&](const std::string& candidate) { return LinkUnnamed(m_fd.Get(), candidate); });
    if (!temp) {
        return false;
    }
    m_strTempName = temp->c_str();
    return true;
}

void CWholeFile::Abort() {
    m_fd.Reset();
    if (!m_strTempName.IsEmpty()) {
        ::unlink(m_strTempName);
        m_strTempName.Empty();
    }
    m_bWriting = false;
}

void CWholeFile::AbortAndThrow() {
    const int error = errno;
    Abort();
    errno = error;
    ThrowFromErrno();
}
