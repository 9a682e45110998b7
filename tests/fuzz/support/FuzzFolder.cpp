/*
 * Makes a temporary folder on the first call to FuzzFolder. Points XDG_RUNTIME_DIR and
 * XDG_DATA_HOME at new subfolders of it and clears DISPLAY.
 */
#include "tests/fuzz/support/FuzzFolder.h"

#include <sys/stat.h>

#include <cstdlib>

#include "tests/support/TempDir.h"

namespace zelkar::fuzz {
namespace {

struct PointedFolder {
    test::TempDir dir;

    PointedFolder() {
        PointInto("XDG_RUNTIME_DIR", "runtime");
        PointInto("XDG_DATA_HOME", "data");
        ::unsetenv("DISPLAY");
    }

    void PointInto(const char* variable, const char* name) const {
        const std::string path = dir / name;
        ::mkdir(path.c_str(), 0700);
        ::setenv(variable, path.c_str(), 1);
    }
};

}  // namespace

const std::string& FuzzFolder() {
    // As a function-local static, the folder and the environment changes are made once, on the
    // first call, and every later call returns the same path.
    static const PointedFolder folder;
    return folder.dir.Path();
}

}  // namespace zelkar::fuzz
