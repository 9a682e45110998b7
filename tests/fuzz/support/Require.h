// The properties a fuzz target checks beyond "no crash and no sanitizer report".
#pragma once

#include <cstdio>
#include <cstdlib>

namespace zelkar::fuzz {

// Ends the run with the property that failed; libFuzzer keeps the input as a crash.
[[noreturn]] inline void Fail(const char* what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

inline void Require(bool holds, const char* what) {
    if (!holds) {
        Fail(what);
    }
}

}  // namespace zelkar::fuzz
