#include "tools/RequestArguments.h"

#include <cerrno>
#include <cstdlib>
#include <map>

namespace zelkar::tools {
namespace {

struct OptionShape {
    RequestCommandKind kind;
    int operandCount;
};

const std::map<std::string, OptionShape>& Options() {
    static const std::map<std::string, OptionShape> options = {
        {"--help", {RequestCommandKind::Help, 0}},
        {"--text", {RequestCommandKind::Text, 1}},
        {"--quit", {RequestCommandKind::Quit, 0}},
        {"--running", {RequestCommandKind::Running, 0}},
        {"--list", {RequestCommandKind::List, 0}},
        {"--menu", {RequestCommandKind::Menu, 0}},
        {"--syscommand", {RequestCommandKind::SysCommand, 1}},
        {"--post-syscommand", {RequestCommandKind::PostSysCommand, 1}},
        {"--close", {RequestCommandKind::Close, 0}},
        {"--text-of", {RequestCommandKind::TextOf, 1}},
        {"--dismiss", {RequestCommandKind::Dismiss, 1}},
    };
    return options;
}

// A number written in decimal or, with "0x", in hexadecimal; nothing else.
std::optional<std::uint64_t> ParseNumber(const std::string& text) {
    if (text.empty() || text[0] == '-' || text[0] == '+') {
        return std::nullopt;
    }
    errno = 0;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text.c_str(), &end, 0);
    if (errno != 0 || end == text.c_str() || *end != '\0') {
        return std::nullopt;
    }
    return value;
}

ParsedArguments Fail(std::string reason) {
    return {std::nullopt, std::move(reason)};
}

bool IsOption(const std::string& arg) {
    return arg.size() > 2 && arg.compare(0, 2, "--") == 0;
}

}  // namespace

ParsedArguments ParseRequestArguments(const std::vector<std::string>& args) {
    RequestCommand command;
    std::size_t next = 0;
    if (next < args.size() && args[next] == "--window") {
        if (next + 1 >= args.size()) {
            return Fail("--window needs a window handle");
        }
        const auto handle = ParseNumber(args[next + 1]);
        if (!handle || *handle == 0) {
            return Fail("--window: not a window handle: " + args[next + 1]);
        }
        command.window = static_cast<std::uintptr_t>(*handle);
        next += 2;
    }
    if (next >= args.size()) {
        return Fail("nothing to do: give VIDEO OUTPUT or an option (see --help)");
    }

    const std::string& first = args[next];
    std::size_t operandCount = 2;
    if (IsOption(first)) {
        const auto option = Options().find(first);
        if (option == Options().end()) {
            return Fail("unknown option: " + first);
        }
        command.kind = option->second.kind;
        operandCount = static_cast<std::size_t>(option->second.operandCount);
        ++next;
    } else {
        command.kind = RequestCommandKind::Request;
    }

    const std::size_t given = args.size() - next;
    if (given != operandCount) {
        const std::string what =
            command.kind == RequestCommandKind::Request ? "VIDEO OUTPUT" : first;
        return Fail(what + ": expected " + std::to_string(operandCount) + " argument(s), got " +
                    std::to_string(given));
    }
    command.operands.assign(args.begin() + static_cast<std::ptrdiff_t>(next), args.end());

    if (command.kind == RequestCommandKind::SysCommand ||
        command.kind == RequestCommandKind::PostSysCommand) {
        const auto id = ParseNumber(command.operands[0]);
        if (!id || *id > 0xFFFFFFFFu) {
            return Fail(first + ": not a command identifier: " + command.operands[0]);
        }
        command.commandId = static_cast<std::uint32_t>(*id);
    }
    return {command, {}};
}

std::string RequestUsage() {
    return R"(Usage: zelkar-request [--window HANDLE] VIDEO OUTPUT
       zelkar-request [--window HANDLE] OPTION [ARGUMENT]

Reaches a running Zelkar helper through its hidden window titled "ZelkarWnd"
(or the window HANDLE given with --window, for when several helpers run).

  VIDEO OUTPUT            Ask for a thumbnail of VIDEO written to OUTPUT as a BMP file,
                          and wait until the helper has served the request.
                          Relative paths are made absolute from the current folder.
                          Neither path may be empty or hold a "*", the separator.
  --text TEXT             Send TEXT unchanged as the request text (with its zero byte)
                          and wait until served.
  --quit                  Post the quit message: the helper ends with exit code 0.
  --running               Succeed when a helper window exists; print its handle.
  --list                  List the session's windows: handle, process, class, title,
                          visible, rectangle.
  --menu                  Print the window's system-menu entries: identifier and text
                          (a separator is shown as "separator").
  --syscommand ID         Send the system command ID (WM_SYSCOMMAND) and wait until it has
                          been handled (0x0010 waits until the About box is closed).
  --post-syscommand ID    Post the system command ID and return at once.
  --close                 Send WM_CLOSE to the window.
  --text-of TITLE         Print the text of the window titled TITLE and of its controls.
  --dismiss TITLE         End the box or dialog titled TITLE as its OK button does.
  --help                  Print this text.

ID and HANDLE are decimal or hexadecimal with "0x".

Exit codes:
  0  done; for a thumbnail request: a complete BMP file (as long as its header
     says) was put at OUTPUT during the request
  1  the request was served but no complete BMP file was put at OUTPUT (the error
     log says why)
  2  no helper (or no window TITLE) is running, or the arguments are wrong
  3  the window went away before the message was delivered or answered
)";
}

}  // namespace zelkar::tools
