// Publishing this process's top-level windows in the session folder (published_windows.h).
#pragma once

#include <optional>
#include <string>

#include "platform/kernel/session_folder.h"
#include "platform/user/published_windows.h"
#include "platform/user/window_registry.h"

namespace zelkar::user {

// Writes the entry of a new top-level window; why it could not, or none when it is written.
std::optional<PublicationFailure> PublishNewWindow(const WindowPtr& window);

// Rewrites the entry of the top-level window that holds `window` (a child's change rewrites its
// top-level window's entry). Nothing for windows that are not in this process.
void Republish(const WindowPtr& window);
void Republish(HWND hWnd);

// Removes the entry of a destroyed top-level window.
void Unpublish(HWND hWnd);

// The published top-level window that is `hWnd` or holds it as a child, if any.
std::optional<PublishedWindow> PublishedHolderOf(HWND hWnd);

// The failure of a session folder that is refused (`check.refusal` is set).
PublicationFailure RefusedFolder(const platform::SessionFolderCheck& check);

// A failure of the operation `what` in `folder`, with errno's cause:
// "<what> (<cause>)" and the matching last error.
PublicationFailure FailureFromErrno(const std::string& folder, const std::string& what);

}  // namespace zelkar::user
