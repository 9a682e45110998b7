/*
 * Keeps the process error mode and builds the command line from /proc/self/cmdline, and wraps
 * getpid and exit. ProcessArguments splits the NUL-separated arguments, CommandLineOf quotes and
 * joins them, and GetCommandLineA keeps the result in a function-local static.
 */
#include "platform/kernel/process.h"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace {

// Atomic, so threads can set and read the mode without a lock.
std::atomic<UINT> g_errorMode{0};

// Each argument ends in a NUL: "prog\0a b\0" gives {"prog", "a b"}, with no empty argument after
// the last NUL. An unreadable file gives no arguments.
std::vector<std::string> ProcessArguments() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> arguments;
    std::string::size_type start = 0;
    while (start < raw.size()) {
        const auto end = raw.find('\0', start);
        const auto stop = end == std::string::npos ? raw.size() : end;
        arguments.push_back(raw.substr(start, stop - start));
        start = stop + 1;
    }
    return arguments;
}

}  // namespace

UINT SetErrorMode(UINT uMode) {
    return g_errorMode.exchange(uMode);
}

UINT GetErrorMode() {
    return g_errorMode.load();
}

namespace zelkar::platform {

std::string CommandLineOf(const std::vector<std::string>& arguments) {
    std::string line;
    for (const auto& argument : arguments) {
        // Compared by address, so only the first element goes without a leading space, even when
        // arguments repeat.
        if (&argument != &arguments.front()) {
            line += ' ';
        }
        // For {"prog", "a b", ""} the line is: prog "a b" "".
        const bool quote = argument.empty() || argument.find_first_of(" \t") != std::string::npos;
        line += quote ? "\"" + argument + "\"" : argument;
    }
    return line;
}

}  // namespace zelkar::platform

LPSTR GetCommandLineA() {
    // Built once and kept for the life of the process, as the caller may hold on to it.
    static std::string commandLine = zelkar::platform::CommandLineOf(ProcessArguments());
    return commandLine.data();
}

DWORD GetCurrentProcessId() {
    return static_cast<DWORD>(::getpid());
}

void ExitProcess(UINT uExitCode) {
    std::exit(static_cast<int>(uExitCode));
}
