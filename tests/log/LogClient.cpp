// A test-only copy of the program's logging, run as its own process; OPTIONS are any of
// [--uid N] [--file-size-limit BYTES]:
//   zelkar_log_client [OPTIONS] FOLDER write ID COUNT LONG_EVERY LONG_LENGTH
//       InitLog, then COUNT records "client=ID seq=S <payload>" into the information log; every
//       LONG_EVERY-th payload is LONG_LENGTH bytes long, the others are short. What the log
//       writes to standard error comes out on standard output, for the test to read.
//   zelkar_log_client [OPTIONS] FOLDER init
//       InitLog, one record "after init", prints "done", then waits for the end of its input.
//   zelkar_log_client [OPTIONS] FOLDER stay
//       InitLog, prints "ready", then waits for the end of its input.
//   zelkar_log_client [OPTIONS] FOLDER hold
//       InitLog, takes the log lock, prints "held", then waits for the end of its input.
//   zelkar_log_client [OPTIONS] FOLDER probe-lock [MS]
//       Opens the log lock and waits for it at most MS milliseconds (10,000 by default):
//       prints the wait result.
// --uid switches to that user (and group) first, to act as another user would;
// --file-size-limit makes every write beyond that many bytes of a file fail, as on a full disk: a
// write that crosses the limit is cut short there, and the next one fails.
#include <grp.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>

#include "log/LogSettings.h"
#include "log/LogSetup.h"
#include "log/WriteLog.h"
#include "platform/kernel/kernel.h"

namespace {

constexpr const char* kLockName = "Parvela Img Log";

void InitLogIn(const char* folder) {
    InitLog("aplimg.log", "errimg.log", folder, kLockName);
}

void WaitForEndOfInput() {
    std::string ignored;
    while (std::getline(std::cin, ignored)) {
    }
}

int WriteRecords(const char* folder, int id, int count, int longEvery, int longLength) {
    ::dup2(STDOUT_FILENO, STDERR_FILENO);
    InitLogIn(folder);
    const std::string longPayload(static_cast<std::size_t>(longLength),
                                  static_cast<char>('a' + id));
    for (int seq = 0; seq < count; ++seq) {
        const bool isLong = longEvery > 0 && seq % longEvery == 0;
        WriteLog("LogClient::Write", 77, 0, "client=%d seq=%d %s", id, seq,
                 isLong ? longPayload.c_str() : "short");
    }
    return 0;
}

bool LimitFileSize(rlim_t bytes) {
    std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead of ending the process
    const rlimit limit{bytes, bytes};
    return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

bool SwitchUser(uid_t uid) {
    return ::setgroups(0, nullptr) == 0 && ::setgid(uid) == 0 && ::setuid(uid) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    int next = 1;
    while (argc > next + 1 && argv[next][0] == '-') {
        const std::string option = argv[next];
        const unsigned long value = std::strtoul(argv[next + 1], nullptr, 10);
        if (option == "--uid" && SwitchUser(static_cast<uid_t>(value))) {
            next += 2;
        } else if (option == "--file-size-limit" && LimitFileSize(value)) {
            next += 2;
        } else {
            return 3;
        }
    }
    if (argc < next + 2) {
        return 2;
    }
    const char* folder = argv[next];
    const std::string command = argv[next + 1];
    if (command == "write" && argc == next + 6) {
        return WriteRecords(folder, std::atoi(argv[next + 2]), std::atoi(argv[next + 3]),
                            std::atoi(argv[next + 4]), std::atoi(argv[next + 5]));
    }
    if (command == "init") {
        InitLogIn(folder);
        WriteLog("LogClient::Init", 1, 0, "after init");
        std::cout << "done" << std::endl;
        WaitForEndOfInput();
        return 0;
    }
    if (command == "stay") {
        InitLogIn(folder);
        std::cout << "ready" << std::endl;
        WaitForEndOfInput();
        return 0;
    }
    if (command == "hold") {
        InitLogIn(folder);
        WaitForSingleObject(g_hLogMutex, INFINITE);
        std::cout << "held" << std::endl;
        WaitForEndOfInput();
        ReleaseMutex(g_hLogMutex);
        return 0;
    }
    if (command == "probe-lock") {
        const HANDLE lock = OpenMutexA(MUTEX_ALL_ACCESS, FALSE, kLockName);
        const DWORD timeout =
            argc > next + 2 ? static_cast<DWORD>(std::atol(argv[next + 2])) : 10000;
        const DWORD result = lock != nullptr ? WaitForSingleObject(lock, timeout) : WAIT_FAILED;
        std::cout << result << std::endl;
        return 0;
    }
    return 2;
}
