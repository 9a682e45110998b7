// A test-only program with a global object in the application object's place: it prints what
// it sees of the settings object when it is constructed and when it is destroyed.
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "textfile/KelIniFile.h"

namespace {

void Report(const char* when) {
    // Plain write(2): standard streams may already be gone when the object is destroyed.
    char line[128];
    const int length = std::snprintf(line, sizeof line, "%s %s\n", when,
                                     static_cast<LPCSTR>(theIniFile.m_strIniName));
    (void)::write(STDOUT_FILENO, line, static_cast<std::size_t>(length));
}

struct ApplicationLike {
    ApplicationLike() { Report("constructed"); }
    ~ApplicationLike() { Report("destroyed"); }
};

ApplicationLike theApp;

}  // namespace

int main() {
    Report("running");
    return 0;
}
