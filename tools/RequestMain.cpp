// zelkar-request: reaches a running Zelkar helper through its window. See RequestUsage() for
// the commands and exit codes.
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/kernel/last_error.h"
#include "platform/kernel/proc_paths.h"
#include "platform/shell/shell_folders.h"
#include "platform/user/user.h"
#include "tools/OutputSnapshot.h"
#include "tools/RequestArguments.h"
#include "tools/TimeLimit.h"

namespace zelkar::tools {
namespace {

// Title that FindWindowA must match exactly when no --window handle is given; NoHelperMessage
// quotes the same text.
constexpr const char* kHelperTitle = "ZelkarWnd";

void Complain(const std::string& message) {
    std::fprintf(stderr, "zelkar-request: %s\n", message.c_str());
}

// Formats a handle in hex for messages and listings, so handle 0x1a4 prints as "0x1a4"; 32 bytes
// hold the widest 64-bit form, which is "0x", 16 digits and the terminator.
std::string HandleText(HWND hWnd) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%llx",
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(hWnd)));
    return text;
}

// The error log, where the helper says why a request made no file: in the application-data
// folder that the helper's own log set-up asks the shell for.
std::string ErrorLogPath() {
    char szFolder[MAX_PATH] = "";
    SHGetSpecialFolderPathA(nullptr, szFolder, CSIDL_APPDATA, FALSE);
    return std::string(szFolder) + "/Parvela/errimg.log";
}

// The helper runs as another process, so a relative path would be read against its working
// directory rather than this tool's. For example, "out.bmp" run from /tmp becomes "/tmp/out.bmp".
std::string AbsolutePath(const std::string& path) {
    if (!path.empty() && path[0] == '/') {
        return path;
    }
    std::vector<char> cwd(4096);
    // If getcwd fails, for instance because the directory name is longer than 4096 bytes, the path
    // is returned unchanged.
    if (::getcwd(cwd.data(), cwd.size()) == nullptr) {
        return path;
    }
    return std::string(cwd.data()) + "/" + path;
}

// The helper's window: the one given with --window, else the one titled "ZelkarWnd".
HWND HelperWindow(const RequestCommand& command) {
    if (command.window) {
        // The handle is a number given on the command line, so IsWindow turns a stale or made-up
        // value into nullptr, and Run then reports it through NoHelperMessage.
        const HWND hWnd = reinterpret_cast<HWND>(*command.window);
        return IsWindow(hWnd) ? hWnd : nullptr;
    }
    return FindWindowA(nullptr, kHelperTitle);
}

std::string NoHelperMessage(const RequestCommand& command) {
    if (command.window) {
        return "no window " + HandleText(reinterpret_cast<HWND>(*command.window));
    }
    return std::string("no Zelkar helper is running (no window titled \"") + kHelperTitle + "\")";
}

// Sends and reports a failed delivery; the result tells whether it was delivered (what the
// window answered is of no use to the tool).
bool SendDelivered(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // SendMessageA returns 0 both when delivery fails and when the window itself answers 0.
    // Clearing the last error first means that only a failed delivery leaves a nonzero error
    // behind.
    SetLastError(ERROR_SUCCESS);
    if (SendMessageA(hWnd, message, wParam, lParam) == 0 && GetLastError() != ERROR_SUCCESS) {
        Complain("the window " + HandleText(hWnd) + " did not answer (error " +
                 std::to_string(GetLastError()) + ")");
        return false;
    }
    return true;
}

bool PostDelivered(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // PostMessageA only queues the message and returns at once, so the result tells only whether
    // it was queued, not whether the window handled it.
    if (!PostMessageA(hWnd, message, wParam, lParam)) {
        Complain("could not post to the window " + HandleText(hWnd) + " (error " +
                 std::to_string(GetLastError()) + ")");
        return false;
    }
    return true;
}

bool SendText(HWND hWnd, const std::string& text) {
    // The copy gains a terminating NUL so the receiver can read the bytes as a C string.
    // SendMessageA returns only after the window has handled WM_COPYDATA, which keeps block and
    // copyData alive for as long as the receiver reads them.
    std::vector<char> block(text.begin(), text.end());
    block.push_back('\0');
    COPYDATASTRUCT copyData{0, static_cast<DWORD>(block.size()), block.data()};
    return SendDelivered(hWnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copyData));
}

int RunRequest(HWND hWnd, const std::string& videoArg, const std::string& outputArg) {
    for (const std::string* path : {&videoArg, &outputArg}) {
        if (path->empty() || path->find('*') != std::string::npos) {
            Complain("a path must be non-empty and hold no '*' (the request separator): \"" +
                     *path + "\"");
            return kExitNoHelperOrUsage;
        }
    }
    const std::string video = AbsolutePath(videoArg);
    const std::string output = AbsolutePath(outputArg);
    if (zelkar::platform::PathLeadsIntoProc(output)) {
        // Such a name means the process that opens it: in the helper, the helper's own files.
        Complain("not sent: the output " + output +
                 " leads into /proc (as /dev/stdout, /dev/stderr, /dev/fd/N and /proc/self/... "
                 "do), where it would name the helper's own files; give the path of a file");
        return kExitNoOutput;
    }
    // The snapshot must be taken before sending, so that a file already present from an earlier
    // run is not mistaken for new output.
    const OutputSnapshot before = TakeOutputSnapshot(output);
    if (!SendText(hWnd, video + "*" + output)) {
        return kExitNotDelivered;
    }
    // Because SendText returns only after the helper has handled the request, this second snapshot
    // shows whatever the helper wrote.
    const OutputSnapshot after = TakeOutputSnapshot(output);
    // Success needs both a change between the two snapshots and a complete BMP. An existing file
    // left untouched, or a file written only in part, ends in kExitNoOutput.
    if (!WasWrittenBetween(before, after) || !after.completeBmp) {
        Complain("the request was served but no complete BMP file was written to " + output +
                 "; the error log says why: " + ErrorLogPath());
        return kExitNoOutput;
    }
    return kExitDone;
}

int ListWindows() {
    // Prints a header row, then one tab-separated row per published window, with visibility shown
    // as 1 or 0 and the rect as left,top,right,bottom.
    std::printf("handle\tpid\tclass\ttitle\tvisible\trect\n");
    for (const auto& window : zelkar::user::ListPublishedWindows()) {
        std::printf("%s\t%d\t%s\t%s\t%d\t%ld,%ld,%ld,%ld\n", HandleText(window.handle).c_str(),
                    static_cast<int>(window.pid), window.className.c_str(), window.title.c_str(),
                    window.visible ? 1 : 0, static_cast<long>(window.rect.left),
                    static_cast<long>(window.rect.top), static_cast<long>(window.rect.right),
                    static_cast<long>(window.rect.bottom));
    }
    return kExitDone;
}

int PrintMenu(HWND hWnd) {
    const auto window = zelkar::user::ReadPublishedWindow(hWnd);
    if (!window) {
        Complain("the window " + HandleText(hWnd) + " is not published");
        return kExitNoHelperOrUsage;
    }
    for (const auto& item : window->systemMenu) {
        // Separators have no useful id or text, so they print as a bare word. Other items print
        // their id as at least four hex digits, so id 0x12 prints as "0x0012".
        if ((item.flags & MF_SEPARATOR) != 0) {
            std::printf("separator\n");
        } else {
            std::printf("0x%04X\t%s\n", item.id, item.text.c_str());
        }
    }
    return kExitDone;
}

// The window's own text, then one line per control: identifier, class, text.
int PrintTexts(const std::string& title) {
    const HWND hWnd = FindWindowA(nullptr, title.c_str());
    // Both "no window with that title" and "a window that is not published" lead to the same
    // message and exit code.
    const auto window = hWnd != nullptr ? zelkar::user::ReadPublishedWindow(hWnd) : std::nullopt;
    if (!window) {
        Complain("no window titled \"" + title + "\"");
        return kExitNoHelperOrUsage;
    }
    std::printf("%s\n", window->title.c_str());
    for (const auto& child : window->children) {
        std::printf("%d\t%s\t%s\n", child.id, child.className.c_str(), child.text.c_str());
    }
    return kExitDone;
}

int Dismiss(const std::string& title) {
    const HWND hWnd = FindWindowA(nullptr, title.c_str());
    if (hWnd == nullptr) {
        Complain("no window titled \"" + title + "\"");
        return kExitNoHelperOrUsage;
    }
    // Sends the command the window would get for its IDOK control, with lParam 0.
    return SendDelivered(hWnd, WM_COMMAND, IDOK, 0) ? kExitDone : kExitNotDelivered;
}

int Run(const RequestCommand& command) {
    // These four commands do not need the helper's window, so they are handled before HelperWindow
    // is called.
    switch (command.kind) {
        case RequestCommandKind::Help:
            std::fputs(RequestUsage().c_str(), stdout);
            return kExitDone;
        case RequestCommandKind::List:
            return ListWindows();
        case RequestCommandKind::TextOf:
            return PrintTexts(command.operands[0]);
        case RequestCommandKind::Dismiss:
            return Dismiss(command.operands[0]);
        default:
            break;
    }

    const HWND hWnd = HelperWindow(command);
    if (hWnd == nullptr) {
        Complain(NoHelperMessage(command));
        return kExitNoHelperOrUsage;
    }
    switch (command.kind) {
        case RequestCommandKind::Request:
            return RunRequest(hWnd, command.operands[0], command.operands[1]);
        case RequestCommandKind::Text:
            return SendText(hWnd, command.operands[0]) ? kExitDone : kExitNotDelivered;
        case RequestCommandKind::Quit:
            // WM_QUIT is posted rather than sent, so that it reaches the helper's message loop and
            // is not passed to a window procedure.
            return PostDelivered(hWnd, WM_QUIT, 0, 0) ? kExitDone : kExitNotDelivered;
        case RequestCommandKind::Running:
            std::printf("%s\n", HandleText(hWnd).c_str());
            return kExitDone;
        case RequestCommandKind::Menu:
            return PrintMenu(hWnd);
        case RequestCommandKind::SysCommand:
            // commandId is dereferenced without a check, so the parser must have set it for
            // SysCommand and PostSysCommand.
            return SendDelivered(hWnd, WM_SYSCOMMAND, *command.commandId, 0) ? kExitDone
                                                                             : kExitNotDelivered;
        case RequestCommandKind::PostSysCommand:
            return PostDelivered(hWnd, WM_SYSCOMMAND, *command.commandId, 0) ? kExitDone
                                                                             : kExitNotDelivered;
        case RequestCommandKind::Close:
            return SendDelivered(hWnd, WM_CLOSE, 0, 0) ? kExitDone : kExitNotDelivered;
        default:
            return kExitNoHelperOrUsage;
    }
}

}  // namespace
}  // namespace zelkar::tools

int main(int argc, char** argv) {
    using namespace zelkar::tools;
    const ParsedArguments parsed =
        ParseRequestArguments(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.command) {
        Complain(parsed.error);
        std::fprintf(stderr, "Try 'zelkar-request --help'.\n");
        return kExitNoHelperOrUsage;
    }
    // The limit lives until main returns, so it covers all of Run and is dropped by ~TimeLimit
    // once Run has produced its result.
    std::optional<TimeLimit> limit;
    if (const auto seconds = parsed.command->timeoutSeconds) {
        // The tool gives up; the helper is not told and may still serve the request later.
        limit.emplace(std::chrono::duration<double>(*seconds), [seconds] {
            char text[64];
            std::snprintf(text, sizeof text, "no answer within %g s (--timeout)", *seconds);
            Complain(text);
            // _exit skips stdio cleanup, so output that is already printed must be flushed by
            // hand; stderr is unbuffered.
            std::fflush(stdout);
            ::_exit(kExitNoAnswerInTime);
        });
    }
    return Run(*parsed.command);
}
