#include "tests/log/LogTestSupport.h"

#include <sys/stat.h>

#include "log/LogSettings.h"
#include "platform/kernel/handles.h"

namespace zelkar::test {

void LogFolderTest::SetUp() {
    g_strInfoLogName = "aplimg.log";
    g_strErrorLogName = "errimg.log";
    g_strLogFolder = m_dir.Path().c_str();
    // Cleared, so TearDown closes only a handle that the test itself opened.
    g_hLogMutex = nullptr;
}

void LogFolderTest::TearDown() {
    if (g_hLogMutex != nullptr) {
        CloseHandle(g_hLogMutex);
        g_hLogMutex = nullptr;
    }
}

std::size_t FileSize(const std::string& path) {
    struct stat info {};
    // A missing file gives 0, as an empty file does.
    return ::stat(path.c_str(), &info) == 0 ? static_cast<std::size_t>(info.st_size) : 0;
}

}  // namespace zelkar::test
