// The scratch folder of a fuzz target.
#pragma once

#include <string>

namespace zelkar::fuzz {

// A temporary folder made on the first call and removed when the target ends. The session folder
// (XDG_RUNTIME_DIR) and the data folder (XDG_DATA_HOME) are pointed into it at the same moment,
// so a fuzz run never touches the user's own, and DISPLAY is cleared, so no window of a run is
// shown on a screen.
const std::string& FuzzFolder();

}  // namespace zelkar::fuzz
