// Finding windows by title and telling whether a handle names one (window.h): through the
// published entries, so that a program that only messages other processes' windows needs
// nothing of the screen or of window creation.
#include <strings.h>
#include <unistd.h>

#include "platform/kernel/last_error.h"
#include "platform/user/publication.h"
#include "platform/user/published_windows.h"
#include "platform/user/window.h"
#include "platform/user/window_registry.h"

using namespace zelkar::user;

BOOL IsWindow(HWND hWnd) {
    if (hWnd == nullptr) {
        return FALSE;
    }
    if (IsHandleOfThisProcess(hWnd)) {
        return FindLocalWindow(hWnd) != nullptr ? TRUE : FALSE;
    }
    return PublishedHolderOf(hWnd).has_value() ? TRUE : FALSE;
}

HWND FindWindowA(LPCSTR lpClassName, LPCSTR lpWindowName) {
    HWND found = nullptr;
    for (const PublishedWindow& window : ListPublishedWindows()) {
        const bool classMatches =
            lpClassName == nullptr || ::strcasecmp(lpClassName, window.className.c_str()) == 0;
        const bool titleMatches =
            lpWindowName == nullptr || ::strcasecmp(lpWindowName, window.title.c_str()) == 0;
        if (!classMatches || !titleMatches) {
            continue;
        }
        if (window.pid == ::getpid()) {
            found = window.handle;  // entries sort by handle: the last one is the newest
        } else if (found == nullptr) {
            found = window.handle;
        }
    }
    if (found == nullptr) {
        SetLastError(ERROR_FILE_NOT_FOUND);
    }
    return found;
}
