// The session's window entries: written by the owning process, read by everyone
// (published_windows.h describes the format).
#include "platform/user/publication.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>

#include "platform/kernel/fd_io.h"
#include "platform/kernel/last_error.h"
#include "platform/kernel/session_folder.h"
#include "platform/user/process_liveness.h"
#include "platform/user/published_windows.h"
#include "platform/user/message_record.h"
#include "platform/user/window_thread.h"

namespace zelkar::user {
namespace {

// Only names ending in this suffix are read as entries. EntryName appends it after the 16-digit
// hex handle.
constexpr const char* kEntrySuffix = ".wnd";

// Percent-encodes control bytes, DEL, '%' and ',' as %XX, so a value cannot break the one-line
// key=value format or the comma-separated fields of rect, menu and child. For example, "a,b"
// becomes "a%2Cb".
std::string Escape(const std::string& value) {
    std::string out;
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || c == '%' || c == ',') {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", byte);
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

// Reverses Escape: each '%' with at least two characters after it is read as a hex byte. A '%'
// nearer the end is kept as it is.
std::string Unescape(const std::string& value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '%' && i + 2 < value.size()) {
            out += static_cast<char>(std::strtoul(value.substr(i + 1, 2).c_str(), nullptr, 16));
            i += 2;
        } else {
            out += value[i];
        }
    }
    return out;
}

// Writes hex with a 0x prefix, which ParseNumber's base 0 reads back as hexadecimal.
std::string Hex(std::uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%" PRIx64, value);
    return text;
}

std::uint64_t HandleValue(HWND hWnd) {
    return reinterpret_cast<std::uint64_t>(hWnd);
}

// Gives the handle as 16 zero-padded hex digits plus ".wnd", so handle 0x2a gives
// "000000000000002a.wnd". The same handle always maps to the same file, so each rewrite replaces
// it.
std::string EntryName(HWND hWnd) {
    char name[32];
    std::snprintf(name, sizeof name, "%016" PRIx64 "%s", HandleValue(hWnd), kEntrySuffix);
    return name;
}

// Read once per process: a child made by fork() has a start time of its own.
std::uint64_t OwnStartTime() {
    static std::mutex mutex;
    static pid_t readFor = 0;
    static std::uint64_t start = 0;
    std::lock_guard lock(mutex);
    if (readFor != ::getpid()) {
        readFor = ::getpid();
        // If /proc cannot be read, the cached value is 0, and ProcessIsAlive then checks only that
        // the pid exists.
        start = ProcessStartTime(readFor).value_or(0);
    }
    return start;
}

bool HasTaskbarButton(const WindowObject& window) {
    const bool visible = (window.style & WS_VISIBLE) != 0;
    const bool appWindow = (window.exStyle & WS_EX_APPWINDOW) != 0;
    const bool plainUnowned = window.owner == nullptr && (window.exStyle & WS_EX_TOOLWINDOW) == 0;
    return visible && (appWindow || plainUnowned);
}

// Builds the entry text. ParseEntry applies each line by its key, so the order of lines here does
// not matter to readers.
std::string EntryText(const WindowObject& window) {
    std::ostringstream out;
    out << "handle=" << Hex(HandleValue(window.handle)) << "\n"
        << "pid=" << ::getpid() << "\n"
        << "start=" << OwnStartTime() << "\n"
        << "thread=" << WindowThreadId() << "\n"
        << "class=" << Escape(window.className) << "\n"
        << "title=" << Escape(window.text) << "\n"
        << "visible=" << ((window.style & WS_VISIBLE) != 0 ? 1 : 0) << "\n"
        << "iconic=" << (window.iconic ? 1 : 0) << "\n"
        << "taskbar=" << (HasTaskbarButton(window) ? 1 : 0) << "\n"
        << "rect=" << window.rect.left << "," << window.rect.top << "," << window.rect.right << ","
        << window.rect.bottom << "\n"
        << "style=" << Hex(window.style) << "\n"
        << "exstyle=" << Hex(window.exStyle) << "\n"
        << "owner=" << Hex(HandleValue(window.owner)) << "\n";
    // boxtype is written only for message boxes. Its presence alone sets isMessageBox when the
    // entry is read back.
    if (window.isMessageBox) {
        out << "boxtype=" << Hex(window.boxType) << "\n";
    }
    if (window.systemMenu != nullptr) {
        for (const MenuItem& item : window.systemMenu->items) {
            out << "menu=" << item.flags << "," << item.id << "," << Escape(item.text) << "\n";
        }
    }
    // Children are looked up in this process's registry. A handle that no longer finds a window is
    // left out.
    for (const HWND childHandle : window.children) {
        const WindowPtr child = FindLocalWindow(childHandle);
        if (child != nullptr) {
            out << "child=" << Hex(HandleValue(child->handle)) << "," << child->id << ","
                << Escape(child->className) << "," << Hex(child->style) << ","
                << Escape(child->text) << "\n";
        }
    }
    return out.str();
}

// Writes the file under a temporary name and renames it: readers see the old or the new
// entry, never a part of one. False, with errno set, when the entry was not written.
bool WriteAtomically(const std::string& folder, const std::string& name, const std::string& text) {
    // The temporary name carries the pid, so two processes writing the same entry do not share a
    // temporary file. The leading dot keeps ListPublishedWindows from reading it as an entry.
    const std::string temporary = folder + "/." + name + "." + std::to_string(::getpid()) + ".tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    const bool written = platform::WriteAll(fd, text.data(), text.size());
    // errno is saved before close, which may overwrite it, so a failed write reports the write's
    // own cause.
    const int writeError = errno;
    const bool closed = ::close(fd) == 0;
    if (written && closed && ::rename(temporary.c_str(), (folder + "/" + name).c_str()) == 0) {
        return true;
    }
    const int error = written ? errno : writeError;  // of the close or the rename otherwise
    ::unlink(temporary.c_str());
    // unlink may change errno, so the chosen cause is restored last for FailureFromErrno to read.
    errno = error;
    return false;
}

std::uint64_t ParseNumber(const std::string& text) {
    // Base 0 accepts both the 0x-prefixed hex written by Hex and plain decimal. Text that is not a
    // number yields 0.
    return std::strtoull(text.c_str(), nullptr, 0);
}

// Splits at commas into at most count fields, and the last field keeps any further commas. For
// example, count 3 on "1,2,a,b" gives "1", "2" and "a,b".
std::vector<std::string> SplitFields(const std::string& value, std::size_t count) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (fields.size() + 1 < count) {
        const auto comma = value.find(',', start);
        if (comma == std::string::npos) {
            break;
        }
        fields.push_back(value.substr(start, comma - start));
        start = comma + 1;
    }
    fields.push_back(value.substr(start));
    return fields;
}

// Holds an entry as read, with the writer's start time kept aside for the liveness check.
struct ParsedEntry {
    PublishedWindow window;
    std::uint64_t startTime = 0;
};

// Unknown keys are ignored. A repeated key overwrites the earlier value, except menu and child,
// which append one item per line.
void ApplyField(ParsedEntry& entry, const std::string& key, const std::string& value) {
    PublishedWindow& w = entry.window;
    if (key == "handle") {
        w.handle = reinterpret_cast<HWND>(ParseNumber(value));
    } else if (key == "pid") {
        w.pid = static_cast<pid_t>(ParseNumber(value));
    } else if (key == "start") {
        entry.startTime = ParseNumber(value);
    } else if (key == "thread") {
        w.thread = static_cast<DWORD>(ParseNumber(value));
    } else if (key == "class") {
        w.className = Unescape(value);
    } else if (key == "title") {
        w.title = Unescape(value);
    } else if (key == "visible") {
        w.visible = value == "1";
    } else if (key == "iconic") {
        w.iconic = value == "1";
    } else if (key == "taskbar") {
        w.taskbarButton = value == "1";
    } else if (key == "rect") {
        // A rect with fewer than four fields leaves rect at its zero default.
        const auto f = SplitFields(value, 4);
        if (f.size() == 4) {
            w.rect = RECT{static_cast<LONG>(std::strtol(f[0].c_str(), nullptr, 10)),
                          static_cast<LONG>(std::strtol(f[1].c_str(), nullptr, 10)),
                          static_cast<LONG>(std::strtol(f[2].c_str(), nullptr, 10)),
                          static_cast<LONG>(std::strtol(f[3].c_str(), nullptr, 10))};
        }
    } else if (key == "style") {
        w.style = static_cast<DWORD>(ParseNumber(value));
    } else if (key == "exstyle") {
        w.exStyle = static_cast<DWORD>(ParseNumber(value));
    } else if (key == "owner") {
        w.owner = reinterpret_cast<HWND>(ParseNumber(value));
    } else if (key == "boxtype") {
        w.isMessageBox = true;
        w.boxType = static_cast<UINT>(ParseNumber(value));
    } else if (key == "menu") {
        const auto f = SplitFields(value, 3);
        if (f.size() == 3) {
            w.systemMenu.push_back(PublishedMenuItem{static_cast<UINT>(ParseNumber(f[0])),
                                                     static_cast<UINT>(ParseNumber(f[1])),
                                                     Unescape(f[2])});
        }
    } else if (key == "child") {
        const auto f = SplitFields(value, 5);
        if (f.size() == 5) {
            w.children.push_back(PublishedChild{
                reinterpret_cast<HWND>(ParseNumber(f[0])),
                static_cast<int>(std::strtol(f[1].c_str(), nullptr, 10)), Unescape(f[2]),
                static_cast<DWORD>(ParseNumber(f[3])), Unescape(f[4])});
        }
    }
}

// Applies every line that holds '='. An unreadable file gives nullopt, and so does an entry
// without a handle or with a pid that is not positive.
std::optional<ParsedEntry> ParseEntry(const std::string& path) {
    std::ifstream file(path);
    if (!file) {
        return std::nullopt;
    }
    ParsedEntry entry;
    std::string line;
    while (std::getline(file, line)) {
        const auto equals = line.find('=');
        if (equals != std::string::npos) {
            ApplyField(entry, line.substr(0, equals), line.substr(equals + 1));
        }
    }
    if (entry.window.handle == nullptr || entry.window.pid <= 0) {
        return std::nullopt;
    }
    return entry;
}

// The process of a dead entry is gone: its entry goes, and its socket too unless the process id
// already names a new process (which may have a socket of its own).
void RemoveDeadEntry(const std::string& path, const ParsedEntry& entry) {
    ::unlink(path.c_str());
    if (!ProcessStartTime(entry.window.pid).has_value()) {
        const std::string socket = MessageSocketPath(entry.window.pid);
        if (!socket.empty()) {
            ::unlink(socket.c_str());
        }
    }
}

// A temporary file ".<entry>.<pid>.tmp" left by a process that died while writing.
void RemoveTemporaryIfDead(const std::string& folder, const std::string& name) {
    // For ".x.wnd.123.tmp", lastDot is at ".tmp" and pidDot is the dot before "123". strtol stops
    // at the '.' of ".tmp", so the pid read is 123.
    const auto lastDot = name.rfind(".tmp");
    const auto pidDot = name.rfind('.', lastDot - 1);
    if (lastDot == std::string::npos || pidDot == std::string::npos) {
        return;
    }
    const auto pid = static_cast<pid_t>(std::strtol(name.c_str() + pidDot + 1, nullptr, 10));
    // Only a file whose writer pid has no running process is removed. A live writer may still
    // rename its file.
    if (!ProcessStartTime(pid).has_value()) {
        ::unlink((folder + "/" + name).c_str());
    }
}

bool EndsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// A process that ends without destroying its windows takes their entries with it.
void UnpublishAllAtExit() {
    // Child windows are skipped because only top-level windows have entries. Handles that
    // IsHandleOfThisProcess rejects are left alone.
    for (const WindowPtr& window : AllLocalWindows()) {
        if (!window->IsChild() && IsHandleOfThisProcess(window->handle)) {
            Unpublish(window->handle);
        }
    }
}

// The folder of entries, made when missing, or why it cannot be used.
struct EntriesFolder {
    // session is the session folder, reported in failures. path is its windows subfolder, empty
    // whenever failure is set.
    std::string session;
    std::string path;
    std::optional<PublicationFailure> failure;
};

EntriesFolder OpenEntriesFolder() {
    const platform::SessionFolderCheck session = platform::CheckSessionFolder();
    if (session.refusal) {
        return {session.path, {}, RefusedFolder(session)};
    }
    // The folder is made owner-only. EEXIST is accepted, so a folder made earlier, or by another
    // process, is reused.
    std::string folder = session.path + "/windows";
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return {session.path,
                {},
                FailureFromErrno(session.path, "the folder of window entries cannot be made")};
    }
    return {session.path, std::move(folder), std::nullopt};
}

// Writes the entry of the top-level window that holds `window`; why it could not, if it could
// not.
std::optional<PublicationFailure> WriteEntry(const WindowPtr& window) {
    // The exit handler is registered the first time any entry is written, so a process that never
    // publishes never runs it.
    static std::once_flag atExit;
    std::call_once(atExit, [] { std::atexit(UnpublishAllAtExit); });
    const WindowPtr top = TopLevelAncestor(window);
    // A missing or destroyed top-level window is not a failure: nothing is written and none is
    // returned.
    if (top == nullptr || top->destroyed) {
        return std::nullopt;
    }
    // The session folder is checked on every write, so one that becomes refused stops publication
    // from then on.
    const EntriesFolder folder = OpenEntriesFolder();
    if (folder.failure) {
        return folder.failure;
    }
    if (!WriteAtomically(folder.path, EntryName(top->handle), EntryText(*top))) {
        return FailureFromErrno(folder.session, "the window entry cannot be written");
    }
    return std::nullopt;
}

}  // namespace

PublicationFailure RefusedFolder(const platform::SessionFolderCheck& check) {
    // Every refusal maps to ERROR_ACCESS_DENIED, and the refusal text becomes the reason.
    return PublicationFailure{check.path, check.refusal.value_or(""), ERROR_ACCESS_DENIED};
}

PublicationFailure FailureFromErrno(const std::string& folder, const std::string& what) {
    // errno is copied first, so building the message cannot change the cause that is reported.
    const int error = errno;
    return PublicationFailure{folder, what + " (" + std::strerror(error) + ")",
                              platform::WinErrorFromErrno(error)};
}

std::string PublishedWindowsFolder() {
    // Asking for the path also creates the windows folder when it is missing. The path is empty
    // when the session folder is refused or mkdir fails.
    return OpenEntriesFolder().path;
}

std::optional<PublicationFailure> PublishNewWindow(const WindowPtr& window) {
    return WriteEntry(window);
}

// A change that cannot be written leaves the entry as it was; the window itself goes on, and
// the next change writes the entry anew.
void Republish(const WindowPtr& window) {
    WriteEntry(window);
}

void Republish(HWND hWnd) {
    Republish(FindLocalWindow(hWnd));
}

void Unpublish(HWND hWnd) {
    // This also runs from the exit handler. If the entry is already gone, the unlink simply fails
    // and nothing is reported.
    const std::string folder = PublishedWindowsFolder();
    if (!folder.empty()) {
        ::unlink((folder + "/" + EntryName(hWnd)).c_str());
    }
}

std::vector<PublishedWindow> ListPublishedWindows() {
    std::vector<PublishedWindow> windows;
    const std::string folder = PublishedWindowsFolder();
    DIR* directory = folder.empty() ? nullptr : ::opendir(folder.c_str());
    if (directory == nullptr) {
        return windows;
    }
    // Names are collected and the directory closed before any file is removed. Sorting the
    // zero-padded hex names puts entries in numeric handle order.
    std::vector<std::string> names;
    while (const dirent* item = ::readdir(directory)) {
        names.emplace_back(item->d_name);
    }
    ::closedir(directory);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        // Dot files that end in .tmp are leftovers of writes. Other dot files, including "." and
        // "..", and names without .wnd are skipped.
        if (name.starts_with(".") && EndsWith(name, ".tmp")) {
            RemoveTemporaryIfDead(folder, name);
            continue;
        }
        if (name.starts_with(".") || !EndsWith(name, kEntrySuffix)) {
            continue;
        }
        const std::string path = folder + "/" + name;
        const auto entry = ParseEntry(path);
        if (!entry) {
            continue;  // being replaced, or not ours to judge
        }
        // Any reader deletes an entry whose pid is gone or whose start time differs.
        if (!ProcessIsAlive(entry->window.pid, entry->startTime)) {
            RemoveDeadEntry(path, *entry);
            continue;
        }
        windows.push_back(entry->window);
    }
    return windows;
}

// Reads only the file named after hWnd instead of listing the folder, with the same liveness rule
// and cleanup as ListPublishedWindows.
std::optional<PublishedWindow> ReadPublishedWindow(HWND hWnd) {
    const std::string folder = PublishedWindowsFolder();
    if (folder.empty() || hWnd == nullptr) {
        return std::nullopt;
    }
    const std::string path = folder + "/" + EntryName(hWnd);
    const auto entry = ParseEntry(path);
    if (!entry) {
        return std::nullopt;
    }
    if (!ProcessIsAlive(entry->window.pid, entry->startTime)) {
        RemoveDeadEntry(path, *entry);
        return std::nullopt;
    }
    return entry->window;
}

// Scans every live entry, so dead ones are removed on the way. A child handle matches through the
// child lines of its top-level window.
std::optional<PublishedWindow> PublishedHolderOf(HWND hWnd) {
    for (const PublishedWindow& published : ListPublishedWindows()) {
        if (published.handle == hWnd) {
            return published;
        }
        for (const PublishedChild& child : published.children) {
            if (child.handle == hWnd) {
                return published;
            }
        }
    }
    return std::nullopt;
}

}  // namespace zelkar::user
