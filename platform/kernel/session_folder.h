// The private folder that scopes named objects and windows to the user's logon session.
#pragma once

#include <optional>
#include <string>

namespace zelkar::platform {

// "$XDG_RUNTIME_DIR/zelkar" when XDG_RUNTIME_DIR is set, else "/tmp/zelkar-<uid>"; created with
// mode 0700 when missing. A folder that exists but is not a directory owned by the user, or that
// is open to the group or others, is refused: the result is then empty.
// The environment is read on every call, so tests may point it elsewhere.
std::optional<std::string> SessionFolder();

}  // namespace zelkar::platform
