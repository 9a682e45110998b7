/*
 * Turns the tool's argument list into a RequestCommand. The leading --window and --timeout options
 * are read first. Then comes either one option from a fixed table with its operand count, or the
 * two operands VIDEO OUTPUT. Each check returns through Fail with a one-line reason, so the first
 * error found is the one reported. Numbers must be consumed whole and carry no sign; seconds must
 * be plain decimals.
 */
#include "tools/RequestArguments.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <map>

namespace zelkar::tools {
namespace {

// Records which command an option selects and exactly how many operands must follow it.
struct OptionShape {
    RequestCommandKind kind;
    int operandCount;
};

const std::map<std::string, OptionShape>& Options() {
    // Built once, on the first call. An entry here is recognised only as the command word that
    // follows the leading options.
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
    // strtoull would accept a sign and turn "-1" into the largest value, so signs are refused
    // before it runs.
    if (text.empty() || text[0] == '-' || text[0] == '+') {
        return std::nullopt;
    }
    errno = 0;
    char* end = nullptr;
    // Base 0 picks the base from the prefix: "0x10" is 16, and a leading 0 reads as octal, so
    // "010" is 8.
    const unsigned long long value = std::strtoull(text.c_str(), &end, 0);
    // Rejects ERANGE on overflow, text with no digits at all, and trailing characters such as in
    // "12abc".
    if (errno != 0 || end == text.c_str() || *end != '\0') {
        return std::nullopt;
    }
    return value;
}

ParsedArguments Fail(std::string reason) {
    return {std::nullopt, std::move(reason)};
}

bool IsOption(const std::string& arg) {
    // Requires more than two characters, so a lone "--" is not an option and is taken as VIDEO.
    return arg.size() > 2 && arg.compare(0, 2, "--") == 0;
}

// A number of seconds above 0, decimal, with or without a fraction ("2", "0.5"); up to a year.
std::optional<double> ParseSeconds(const std::string& text) {
    constexpr double kYear = 365.0 * 24 * 3600;
    // Requiring a leading digit rules out signs, spaces, ".5", "inf" and "nan", all of which
    // strtod would read.
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0]))) {
        return std::nullopt;
    }
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // !(value > 0) also rejects NaN. The letter check refuses hex floats and exponents such as
    // "1e3" or "0x1p2". kYear is 31536000 seconds.
    if (errno != 0 || *end != '\0' || !(value > 0) || value > kYear ||
        text.find_first_of("xXeEpP") != std::string::npos) {
        return std::nullopt;
    }
    return value;
}

// The options that come before the command: --window HANDLE and --timeout SECONDS, each at most
// once, in either order. Empty when they are right (`next` is then past them), else the reason.
std::string ParseLeadingOptions(const std::vector<std::string>& args, std::size_t& next,
                                RequestCommand& command) {
    // Stops at the first argument that is neither option; that argument becomes the command word.
    while (next < args.size() && (args[next] == "--window" || args[next] == "--timeout")) {
        const std::string& option = args[next];
        const bool window = option == "--window";
        // A second --window or --timeout is an error, not an override.
        if ((window && command.window) || (!window && command.timeoutSeconds)) {
            return option + " given twice";
        }
        // Covers an option that is the last argument, with no value after it.
        if (next + 1 >= args.size()) {
            return option + (window ? " needs a window handle" : " needs a number of seconds");
        }
        const std::string& value = args[next + 1];
        if (window) {
            const auto handle = ParseNumber(value);
            // Zero is refused as a handle, so command.window is never 0.
            if (!handle || *handle == 0) {
                return "--window: not a window handle: " + value;
            }
            command.window = static_cast<std::uintptr_t>(*handle);
        } else {
            const auto seconds = ParseSeconds(value);
            if (!seconds) {
                return "--timeout: not a number of seconds above 0: " + value;
            }
            command.timeoutSeconds = *seconds;
        }
        // Moves past both the option and its value.
        next += 2;
    }
    return {};
}

}  // namespace

ParsedArguments ParseRequestArguments(const std::vector<std::string>& args) {
    RequestCommand command;
    std::size_t next = 0;
    // On success, `next` points at the command word.
    if (std::string reason = ParseLeadingOptions(args, next, command); !reason.empty()) {
        return Fail(std::move(reason));
    }
    if (next >= args.size()) {
        return Fail("nothing to do: give VIDEO OUTPUT or an option (see --help)");
    }

    const std::string& first = args[next];
    // 2 is the VIDEO OUTPUT operand count, kept when the first argument is not an option.
    std::size_t operandCount = 2;
    if (IsOption(first)) {
        const auto option = Options().find(first);
        // Any other word starting with "--", such as "--foo", is unknown.
        if (option == Options().end()) {
            return Fail("unknown option: " + first);
        }
        command.kind = option->second.kind;
        operandCount = static_cast<std::size_t>(option->second.operandCount);
        ++next;
    } else {
        command.kind = RequestCommandKind::Request;
    }

    // The operand count must match exactly: "--text" alone gives "--text: expected 1 argument(s),
    // got 0". Anything after the command word counts as an operand, so "--quit --window 5" fails
    // with 2 given.
    const std::size_t given = args.size() - next;
    if (given != operandCount) {
        const std::string what =
            command.kind == RequestCommandKind::Request ? "VIDEO OUTPUT" : first;
        return Fail(what + ": expected " + std::to_string(operandCount) + " argument(s), got " +
                    std::to_string(given));
    }
    // Operands keep their order and are checked only by count, apart from the identifier below.
    command.operands.assign(args.begin() + static_cast<std::ptrdiff_t>(next), args.end());

    if (command.kind == RequestCommandKind::SysCommand ||
        command.kind == RequestCommandKind::PostSysCommand) {
        // operands[0] exists because both of these options take exactly one operand.
        const auto id = ParseNumber(command.operands[0]);
        // Identifiers are limited to 32 bits, the width of commandId.
        if (!id || *id > 0xFFFFFFFFu) {
            return Fail(first + ": not a command identifier: " + command.operands[0]);
        }
        command.commandId = static_cast<std::uint32_t>(*id);
    }
    // error is left empty on success.
    return {command, {}};
}

std::string RequestUsage() {
    // A raw string, so its quotes, indentation and line breaks print exactly as written.
    return R"(Usage: zelkar-request [--window HANDLE] [--timeout SECONDS] VIDEO OUTPUT
       zelkar-request [--window HANDLE] [--timeout SECONDS] OPTION [ARGUMENT]

Reaches a running Zelkar helper through its hidden window titled "ZelkarWnd"
(or the window HANDLE given with --window, for when several helpers run).
Without --timeout it waits for the helper's answer as long as that takes;
with it, it gives up after SECONDS (a fraction such as 0.5 may be given).

  VIDEO OUTPUT            Ask for a thumbnail of VIDEO written to OUTPUT as a BMP file,
                          and wait until the helper has served the request.
                          Relative paths are made absolute from the current folder.
                          Neither path may be empty or hold a "*", the separator.
                          An OUTPUT that leads into /proc (/dev/stdout, /dev/stderr,
                          /dev/fd/N, /proc/self/...) is not sent: in the helper it
                          would name the helper's own files (exit 1).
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
     log says why), or it was not sent: OUTPUT leads into /proc
  2  no helper (or no window TITLE) is running, or the arguments are wrong
  3  the window went away before the message was delivered or answered
  4  no answer came within the SECONDS of --timeout (the helper may still
     serve the request afterwards)
)";
}

}  // namespace zelkar::tools
