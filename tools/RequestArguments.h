// The command line of zelkar-request: which command to run, on which window, with what.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zelkar::tools {

enum class RequestCommandKind {
    Help,            // --help
    Request,         // VIDEO OUTPUT
    Text,            // --text TEXT
    Quit,            // --quit
    Running,         // --running
    List,            // --list
    Menu,            // --menu
    SysCommand,      // --syscommand ID (sent: waits until handled)
    PostSysCommand,  // --post-syscommand ID (posted: returns at once)
    Close,           // --close
    TextOf,          // --text-of TITLE
    Dismiss,         // --dismiss TITLE
};

struct RequestCommand {
    RequestCommandKind kind = RequestCommandKind::Help;
    std::vector<std::string> operands;       // the command's own arguments, in order
    std::optional<std::uintptr_t> window;    // --window HANDLE: this window, not "ZelkarWnd"
    std::optional<std::uint32_t> commandId;  // the ID of --syscommand / --post-syscommand
    std::optional<double> timeoutSeconds;    // --timeout SECONDS: give up waiting after that
};

struct ParsedArguments {
    std::optional<RequestCommand> command;  // empty when the arguments are wrong
    std::string error;                      // why they are wrong
};

// Reads the arguments after the program name. Never fails loudly: wrong arguments give an
// empty command and a one-line reason.
ParsedArguments ParseRequestArguments(const std::vector<std::string>& args);

// The text that --help prints.
std::string RequestUsage();

// Exit codes, as --help documents them.
constexpr int kExitDone = 0;
constexpr int kExitNoOutput = 1;
constexpr int kExitNoHelperOrUsage = 2;
constexpr int kExitNotDelivered = 3;
constexpr int kExitNoAnswerInTime = 4;

}  // namespace zelkar::tools
