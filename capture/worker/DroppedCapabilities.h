// The worker's capabilities, given up before its lock-down. A helper run by root starts its
// workers as root, with every capability: the system call filter alone would then stand between
// a decoder taken over by a video and the machine. With none left, even a call the filter let
// through has no more power than any user's.
#pragma once

namespace zelkar::capture {

// Empties the bounding set (when the process may: that takes CAP_SETPCAP, which a process
// started by another user lacks, and with no new privileges and no capability permitted nothing
// in the set can be gained anyway), the ambient set, and the effective, permitted and
// inheritable sets. False when a step failed; the process must then not go on.
bool DropCapabilities();

}  // namespace zelkar::capture
