// The private folder that scopes named objects and windows to the user's logon session.
#pragma once

#include <optional>
#include <string>

namespace zelkar::platform {

// "$XDG_RUNTIME_DIR/zelkar" when XDG_RUNTIME_DIR is set, else "/tmp/zelkar-<uid>"; created with
// mode 0700 when missing. A folder that exists but is not a directory owned by the user (a
// symbolic link counts as none), or that is open to the group or others, is refused.
// The environment is read on every call, so tests may point it elsewhere.
struct SessionFolderCheck {
    std::string path;
    // Why the folder cannot be used, for a person to read ("the folder is open to other users
    // (mode 0755)"); none when it can.
    std::optional<std::string> refusal;
};
SessionFolderCheck CheckSessionFolder();

// The folder's path when it can be used; none when it is refused.
std::optional<std::string> SessionFolder();

}  // namespace zelkar::platform
