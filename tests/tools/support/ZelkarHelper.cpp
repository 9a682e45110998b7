/*
 * Starts a helper process for a test with a chosen environment, waits for the window it publishes,
 * and then reaches it through that window in one of three ways: the request tool, a direct
 * WM_COPYDATA message, or a quit message. The constructor records the window handle that every
 * later call aims at. WindowText turns that handle into the hex text that the tool's --window
 * option reads back. Free functions run the request tool without a helper, scan /proc for the
 * capture processes that a helper keeps, and read the centre pixel of a BMP output for checks.
 */
#include "tests/tools/support/ZelkarHelper.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "capture/worker/CaptureWorker.h"
#include "capture/worker/WorkerTemplate.h"
#include "tests/support/BmpFile.h"
#include "tests/tools/support/WaitUntil.h"

namespace zelkar::test {
namespace {

// The constructor matches this title among the windows that the helper's process publishes.
constexpr char kHelperTitle[] = "ZelkarWnd";

using EnvironmentChanges = std::map<std::string, std::optional<std::string>>;

// Copies each change over the environment, so a name in `changes` replaces any value set before
// it, and a nullopt entry stays nullopt, which unsets the variable.
void ApplyChanges(const EnvironmentChanges& changes, EnvironmentChanges& environment) {
    for (const auto& [name, value] : changes) {
        environment[name] = value;
    }
}

// The text of a file of /proc/PID; empty when the process ends while it is looked at (reading
// its files then fails, which the stream library reports by throwing).
std::string ProcText(const std::filesystem::path& path) {
    try {
        std::ifstream file(path);
        return std::string(std::istreambuf_iterator<char>(file), {});
    } catch (const std::ios_base::failure&) {
        return {};
    }
}

}  // namespace

// Both paths are fixed at build time by the ZELKAR_EXE_PATH and ZELKAR_REQUEST_PATH macros.
std::string ZelkarPath() {
    return ZELKAR_EXE_PATH;
}

std::string RequestToolPath() {
    return ZELKAR_REQUEST_PATH;
}

ZelkarHelper::ZelkarHelper(const HelperOptions& options) : m_options(options) {
    SpawnOptions spawn;
    spawn.arguments = options.arguments;
    spawn.argv0 = options.argv0;
    spawn.workingFolder = options.workingFolder;
    spawn.idleStandardInput = options.idleStandardInput;
    // The data folder goes in XDG_DATA_HOME, which is where InfoLogPath and ErrorLogPath look for
    // the Parvela logs.
    spawn.environment["XDG_DATA_HOME"] = options.dataFolder;
    if (options.waitBoxes) {
        spawn.environment["ZELKAR_BOXES"] = "wait";
    } else {
        // Setting nullopt unsets the variable, so boxes keep the helper's default behaviour unless
        // waitBoxes asks for "wait".
        spawn.environment["ZELKAR_BOXES"] = std::nullopt;
    }
    // These are applied last, so the test's own changes win over both XDG_DATA_HOME and
    // ZELKAR_BOXES set above.
    ApplyChanges(options.environment, spawn.environment);
    m_process = std::make_unique<SpawnedProcess>(options.program.value_or(ZelkarPath()), spawn);
    const pid_t pid = m_process->Pid();
    // The predicate ends the wait in one of two ways: a window of this pid with the helper title
    // is published, and its handle is stored; or the process has exited, in which case m_hWnd
    // stays null and Started() reports false.
    WaitUntil([&] {
        for (const auto& window : zelkar::user::ListPublishedWindows()) {
            if (window.pid == pid && window.title == kHelperTitle) {
                m_hWnd = window.handle;
                return true;
            }
        }
        return !m_process->IsRunning();
    });
}

std::string ZelkarHelper::WindowText() const {
    char text[32];
    // Formats the handle as hex with a 0x prefix, for example 0x2a, which the tool's ParseNumber
    // reads back with base 0. The 32 bytes hold the 18 characters of a 64-bit value plus the NUL.
    std::snprintf(text, sizeof text, "0x%llx",
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(m_hWnd)));
    return text;
}

std::optional<zelkar::user::PublishedWindow> ZelkarHelper::PublishedEntry() const {
    return zelkar::user::ReadPublishedWindow(m_hWnd);
}

std::vector<zelkar::user::PublishedWindow> ZelkarHelper::OtherWindows() const {
    std::vector<zelkar::user::PublishedWindow> others;
    for (auto& window : zelkar::user::ListPublishedWindows()) {
        // Keeps the windows of the helper's pid except the request window found at construction.
        // Elements are moved out because the temporary list is discarded.
        if (window.pid == m_process->Pid() && window.handle != m_hWnd) {
            others.push_back(std::move(window));
        }
    }
    return others;
}

ProgramResult ZelkarHelper::Request(const std::vector<std::string>& arguments) const {
    SpawnOptions spawn;
    // --window comes first because ParseLeadingOptions only takes it before the command word; the
    // test's arguments follow it.
    spawn.arguments = {"--window", WindowText()};
    spawn.arguments.insert(spawn.arguments.end(), arguments.begin(), arguments.end());
    spawn.environment["XDG_DATA_HOME"] = m_options.dataFolder;  // the logs the helper writes
    // ZELKAR_BOXES is not set for the tool; only the data folder and the test's environment
    // changes reach it, with the changes winning.
    ApplyChanges(m_options.environment, spawn.environment);
    return RunProgram(RequestToolPath(), spawn);
}

// Posting returns at once without waiting for a reply; the exit code comes from WaitExit, which is
// given kPatience.
std::optional<int> ZelkarHelper::Quit() {
    ::PostMessageA(m_hWnd, WM_QUIT, 0, 0);
    return m_process->WaitExit(kPatience);
}

// Passes no --window and no environment changes, so the tool finds the helper window by its title
// on its own.
ProgramResult RunRequestTool(const std::vector<std::string>& arguments,
                             std::chrono::milliseconds timeout) {
    SpawnOptions spawn;
    spawn.arguments = arguments;
    return RunProgram(RequestToolPath(), spawn, timeout);
}

// The caller owns the returned process and decides when to wait for it or end it.
std::unique_ptr<SpawnedProcess> StartRequestTool(const std::vector<std::string>& arguments) {
    SpawnOptions spawn;
    spawn.arguments = arguments;
    return std::make_unique<SpawnedProcess>(RequestToolPath(), spawn);
}

std::optional<BmpPixel> BmpCentrePixel(const std::string& path) {
    const auto bmp = BmpFile::Read(path);
    // Only 24-bit and 32-bit files are read; a failed read also gives nullopt.
    if (!bmp || (bmp->BitCount() != 24 && bmp->BitCount() != 32)) {
        return std::nullopt;
    }
    // A negative height marks a top-down BMP, so its magnitude is halved; for a 5 by -4 image the
    // pixel read is (2, 2).
    const Rgb centre = bmp->At(bmp->Width() / 2, std::abs(bmp->Height()) / 2);
    return BmpPixel{static_cast<std::uint8_t>(centre.b), static_cast<std::uint8_t>(centre.g),
                    static_cast<std::uint8_t>(centre.r)};
}

}  // namespace zelkar::test

namespace zelkar::test {

namespace {

// A child of the helper that capture keeps: a worker or the workers' template.
struct CaptureChild {
    pid_t pid = 0;
    bool isTemplate = false;
    unsigned long long started = 0;  // clock ticks after boot
};

// Field `field` (counted from 1, as proc(5) does) of a /proc/PID/stat text whose name ends at
// `close`; 0 when it has none.
unsigned long long StatField(const std::string& stat, std::size_t close, int field) {
    // close + 2 skips ") " to reach the state, which is field 3. Each read then takes one field,
    // so the last value read is field `field`; for field 22 that means 20 reads.
    std::istringstream fields(stat.substr(close + 2));  // from field 3, the state
    std::string value;
    for (int f = 3; f <= field; ++f) {
        if (!(fields >> value)) {
            return 0;
        }
    }
    // A field past the end of the text gives 0 through the early return above.
    return std::strtoull(value.c_str(), nullptr, 10);
}

// The children of `helper` that are capture workers or their template.
std::vector<CaptureChild> CaptureChildrenOf(pid_t helper) {
    std::vector<CaptureChild> children;
    // The names include their parentheses, to match the substring that is cut out of the stat text
    // below.
    const std::string workerName = std::string("(") + zelkar::capture::kCaptureWorkerName + ")";
    const std::string templateName = std::string("(") + zelkar::capture::kWorkerTemplateName + ")";
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        // Only all-digit entries are processes; entries such as /proc/self are skipped.
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        const std::string cmdline = ProcText(entry.path() / "cmdline");
        const std::string stat = ProcText(entry.path() / "stat");
        // "PID (NAME) STATE PPID ...". Workers and templates name themselves; a process started
        // as the program (a template, or a worker of an earlier build) is also known by its
        // argument.
        const std::size_t open = stat.find('(');
        // rfind is used because a name may itself contain ')'; the last one ends the name.
        const std::size_t close = stat.rfind(')');
        // Requires at least ") S " after the name so that close + 4 reaches the PPID: in "123 (w)
        // S 100 ..." close is 6 and close + 4 is where 100 begins. An empty text from a process
        // that has ended also fails this check.
        if (open == std::string::npos || close == std::string::npos || stat.size() < close + 4) {
            continue;
        }
        const std::string comm = stat.substr(open, close + 1 - open);
        const bool isTemplate = comm == templateName;
        // A process named as the template counts only as a template, even when its command line
        // contains the worker argument.
        const bool isWorker =
            comm == workerName ||
            (!isTemplate &&
             cmdline.find(zelkar::capture::kCaptureWorkerArgument) != std::string::npos);
        // atoi stops at the space after the PPID, so only that number is compared with `helper`.
        if ((isWorker || isTemplate) && std::atoi(stat.c_str() + close + 4) == helper) {
            // The pid is taken from the directory name, which was checked above to be all digits;
            // field 22 is the start time that CaptureTemplateOf compares.
            children.push_back({std::atoi(name.c_str()), isTemplate, StatField(stat, close, 22)});
        }
    }
    return children;
}

}  // namespace

// Drops the template-named children, keeping only the workers.
std::vector<pid_t> CaptureWorkersOf(pid_t helper) {
    std::vector<pid_t> workers;
    for (const CaptureChild& child : CaptureChildrenOf(helper)) {
        if (!child.isTemplate) {
            workers.push_back(child.pid);
        }
    }
    return workers;
}

std::vector<pid_t> CaptureProcessesOf(pid_t helper) {
    std::vector<pid_t> processes;
    for (const CaptureChild& child : CaptureChildrenOf(helper)) {
        processes.push_back(child.pid);
    }
    return processes;
}

// Among several template-named children, the one with the smallest start time wins. `children` is
// kept alive in a named vector so that `oldest` keeps pointing at valid storage.
pid_t CaptureTemplateOf(pid_t helper) {
    const CaptureChild* oldest = nullptr;
    const std::vector<CaptureChild> children = CaptureChildrenOf(helper);
    for (const CaptureChild& child : children) {
        if (child.isTemplate && (oldest == nullptr || child.started < oldest->started)) {
            oldest = &child;
        }
    }
    return oldest != nullptr ? oldest->pid : 0;
}

bool SendThumbnailRequest(HWND window, const std::string& video, const std::string& output) {
    const std::string text = video + "*" + output;
    // The size counts the terminating NUL, so the receiver gets a NUL-ended string; dwData is 0.
    COPYDATASTRUCT copyData{0, static_cast<DWORD>(text.size() + 1),
                            const_cast<char*>(text.c_str())};
    // SendMessageA returns only after the window procedure has handled the message, so the file
    // check below runs after the request is served.
    SendMessageA(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copyData));
    // Reports only whether OUTPUT can be opened for reading; its contents are not checked.
    return std::ifstream(output).good();
}

}  // namespace zelkar::test
