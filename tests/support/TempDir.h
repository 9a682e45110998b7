// A temporary folder that is removed with everything in it when the owner goes away.
#pragma once

#include <string>

namespace zelkar::test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// Sets an environment variable for the owner's lifetime and puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string m_name;
    bool m_hadValue;
    std::string m_oldValue;
};

// A session folder and a data folder of their own (XDG_RUNTIME_DIR, XDG_DATA_HOME) for this
// process and the helpers it starts, for the owner's lifetime: a benchmark's run never touches
// the user's.
struct ScopedRunFolders {
    TempDir runtime;
    TempDir data;
    ScopedEnv runtimeEnv{"XDG_RUNTIME_DIR", runtime.Path()};
    ScopedEnv dataEnv{"XDG_DATA_HOME", data.Path()};
};

}  // namespace zelkar::test
