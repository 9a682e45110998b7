// The process's own settings: error mode and command line.
#pragma once

#include <string>
#include <vector>

#include "platform/base/windef.h"

constexpr UINT SEM_FAILCRITICALERRORS = 0x0001;
constexpr UINT SEM_NOGPFAULTERRORBOX = 0x0002;
constexpr UINT SEM_NOALIGNMENTFAULTEXCEPT = 0x0004;
constexpr UINT SEM_NOOPENFILEERRORBOX = 0x8000;

// Sets the process error mode and returns the previous one. Nothing on this machine shows a
// system error box, so the mode is kept for whoever asks and changes nothing else.
UINT SetErrorMode(UINT uMode);
UINT GetErrorMode();

// The command line, rebuilt once from the process arguments (/proc/self/cmdline): each
// argument that is empty or holds a space or a tab is put in double quotes, and the arguments
// are joined by single spaces. The program's own path comes first.
LPSTR GetCommandLineA();

namespace zelkar::platform {
// The command line that GetCommandLineA gives for these arguments.
std::string CommandLineOf(const std::vector<std::string>& arguments);
}  // namespace zelkar::platform

DWORD GetCurrentProcessId();

// Ends the process with the exit code. The C library's exit handlers run (they take the
// process's socket and window entries along), and open files are flushed.
[[noreturn]] void ExitProcess(UINT uExitCode);
