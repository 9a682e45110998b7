// A Zelkar helper process started for a test, with the test's session folder and a data folder
// of the test's choosing, and the requester tool run against it.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/user/user.h"
#include "tests/tools/support/SpawnedProcess.h"

namespace zelkar::test {

// The built programs.
std::string ZelkarPath();
std::string RequestToolPath();

struct HelperOptions {
    std::string dataFolder;                    // XDG_DATA_HOME of the helper: its logs go there
    std::vector<std::string> arguments;        // command-line arguments after the program
    std::optional<std::string> argv0;          // how the program names itself
    bool waitBoxes = false;                    // ZELKAR_BOXES=wait: boxes stay open until ended
    std::optional<std::string> workingFolder;  // where relative request paths lead
    // Further changes to the environment, for the helper and for the tool run by Request (set,
    // or unset with nullopt); they win over dataFolder.
    std::map<std::string, std::optional<std::string>> environment;
    bool idleStandardInput = false;  // standard input: a pipe nobody writes to (see SpawnOptions)
    std::optional<std::string> program;  // another build of the helper than ZelkarPath()
};

class ZelkarHelper {
public:
    // Starts the helper and waits until its window titled "ZelkarWnd" is published.
    explicit ZelkarHelper(const HelperOptions& options);

    bool Started() const { return m_hWnd != nullptr; }
    HWND Window() const { return m_hWnd; }
    std::string WindowText() const;  // the handle as the tool takes it
    SpawnedProcess& Process() { return *m_process; }
    const HelperOptions& Options() const { return m_options; }

    std::string InfoLogPath() const { return m_options.dataFolder + "/Parvela/aplimg.log"; }
    std::string ErrorLogPath() const { return m_options.dataFolder + "/Parvela/errimg.log"; }

    // The published entry of its window, if the window still exists.
    std::optional<zelkar::user::PublishedWindow> PublishedEntry() const;
    // Its published windows that are message boxes or dialogs other than the request window.
    std::vector<zelkar::user::PublishedWindow> OtherWindows() const;

    // Runs zelkar-request aimed at this helper's window (--window) with `arguments`, in the
    // helper's data folder, as a requester of the same user would.
    ProgramResult Request(const std::vector<std::string>& arguments) const;

    // Posts WM_QUIT and waits for the exit code.
    std::optional<int> Quit();

private:
    HelperOptions m_options;
    std::unique_ptr<SpawnedProcess> m_process;
    HWND m_hWnd = nullptr;
};

// The capture worker processes whose parent is `helper`, once they have named themselves (the
// first thing a worker does), and an earlier build's workers started as the program.
std::vector<pid_t> CaptureWorkersOf(pid_t helper);

// Those and the workers' template: every process that capture keeps for the helper.
std::vector<pid_t> CaptureProcessesOf(pid_t helper);

// The workers' template of `helper`, 0 when it has none. A worker the template has just made
// bears the template's name until it names itself; the template is the older.
pid_t CaptureTemplateOf(pid_t helper);

// Sends the request "video*output" to `window` as WM_COPYDATA, as the product does, and waits
// for its reply (faster than the tool, for the benchmarks); whether the output was written.
bool SendThumbnailRequest(HWND window, const std::string& video, const std::string& output);

// Runs zelkar-request with `arguments` as given.
ProgramResult RunRequestTool(const std::vector<std::string>& arguments,
                             std::chrono::milliseconds timeout = std::chrono::seconds(60));
// Starts zelkar-request without waiting for it (for a sender that stays blocked).
std::unique_ptr<SpawnedProcess> StartRequestTool(const std::vector<std::string>& arguments);

// The pixel in the middle of a BMP file of 24 or 32 bits per pixel, as blue, green, red; none
// when the file is missing or of another kind.
struct BmpPixel {
    std::uint8_t b, g, r;
    bool IsBlack() const { return b == 0 && g == 0 && r == 0; }
};
std::optional<BmpPixel> BmpCentrePixel(const std::string& path);

}  // namespace zelkar::test
