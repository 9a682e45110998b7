// Every test program starts here. The session folder and the data folder are pointed at
// temporary folders before any test runs, so no test ever touches the user's own; and no test
// shows windows on the user's screen: the tests of windows on a screen start X servers of their
// own.
#include <gtest/gtest.h>

#include <cstdlib>

#include <memory>

#include "tests/support/TempDir.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    ::unsetenv("DISPLAY");
    auto runtimeDir = std::make_unique<zelkar::test::TempDir>();
    auto dataDir = std::make_unique<zelkar::test::TempDir>();
    zelkar::test::ScopedEnv runtime("XDG_RUNTIME_DIR", runtimeDir->Path());
    zelkar::test::ScopedEnv data("XDG_DATA_HOME", dataDir->Path());
    return RUN_ALL_TESTS();
}
