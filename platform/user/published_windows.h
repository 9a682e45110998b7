// The session's published top-level windows, as any process of the user reads them.
//
// Each top-level window has one entry file in "<session folder>/windows/", named after its
// handle, rewritten atomically (temporary file and rename) on every change and removed when the
// window is destroyed. The file is text, one "key=value" per line; bytes below 0x20, '%', ','
// and 0x7F in values are written as %XX:
//   handle=0x<hex>  pid=<n>  start=<process start time, clock ticks>  thread=<tid>
//   class=<class>   title=<title>  visible=0|1  iconic=0|1  taskbar=0|1
//   rect=<left>,<top>,<right>,<bottom>  style=0x<hex>  exstyle=0x<hex>  owner=0x<hex>
//   boxtype=0x<hex>                       (message boxes only: their MB_ type)
//   menu=<flags>,<id>,<text>              (one per system-menu item, in order)
//   child=0x<handle>,<id>,<class>,0x<style>,<text>  (one per child window, in order)
// taskbar is 1 when the window would have a taskbar button: visible and either WS_EX_APPWINDOW
// or unowned without WS_EX_TOOLWINDOW.
//
// Entries whose process is dead (or whose pid now belongs to another process: the start time
// differs) are ignored and removed by whoever reads them, together with that process's socket.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/user/user_types.h"

namespace zelkar::user {

struct PublishedMenuItem {
    UINT flags;  // MF_STRING or MF_SEPARATOR
    UINT id;
    std::string text;
};

struct PublishedChild {
    HWND handle;
    int id;
    std::string className;
    DWORD style;
    std::string text;
};

struct PublishedWindow {
    HWND handle = nullptr;
    pid_t pid = 0;
    DWORD thread = 0;
    std::string className;
    std::string title;
    bool visible = false;
    bool iconic = false;
    bool taskbarButton = false;
    RECT rect{};
    DWORD style = 0;
    DWORD exStyle = 0;
    HWND owner = nullptr;
    UINT boxType = 0;
    bool isMessageBox = false;
    std::vector<PublishedMenuItem> systemMenu;
    std::vector<PublishedChild> children;
};

// Every live published window of the session; dead entries are cleaned on the way.
std::vector<PublishedWindow> ListPublishedWindows();

// The entry of one window, if it is published and its process is alive.
std::optional<PublishedWindow> ReadPublishedWindow(HWND hWnd);

// The path of the session's folder of entries ("<session folder>/windows"), empty when the
// session folder is refused.
std::string PublishedWindowsFolder();

// Why a top-level window of this process cannot be reached by other processes: its entry
// cannot be written or the process's message socket cannot be opened. Creating such a window
// fails (a window nobody can find could never be sent a request, nor be told to close).
struct PublicationFailure {
    std::string folder;  // the session folder
    std::string reason;  // for a person: "the folder is open to other users (mode 0755)"
    DWORD error = 0;     // the last error that the failed creation sets
};

// The failure that made the last top-level window creation of this process fail; none when
// that creation succeeded.
std::optional<PublicationFailure> LastPublicationFailure();

}  // namespace zelkar::user
