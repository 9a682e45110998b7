// A test-only process that exercises the kernel services on command, so that tests can see
// what other processes see. Usage:
//   zelkar_kernel_probe cmdline              prints GetCommandLineA()
//   zelkar_kernel_probe open|create NAME     opens or creates the mutex, prints
//                                            "<1 if handle> <last error>", then obeys lines:
//                                            "wait" (prints the wait result), "release" (prints
//                                            ReleaseMutex's result), "die" (ends at once, owning
//                                            or not); the end of input ends it normally.
#include <cstdio>
#include <iostream>
#include <string>
#include <unistd.h>

#include "platform/kernel/kernel.h"

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "cmdline") {
        std::cout << GetCommandLineA() << std::endl;
        return 0;
    }
    if ((mode != "open" && mode != "create") || argc < 3) {
        return 2;
    }
    const HANDLE mutex = mode == "open" ? OpenMutexA(MUTEX_ALL_ACCESS, FALSE, argv[2])
                                        : CreateMutexA(nullptr, FALSE, argv[2]);
    std::cout << (mutex != nullptr ? 1 : 0) << ' ' << GetLastError() << std::endl;
    std::string command;
    while (std::getline(std::cin, command)) {
        if (command == "wait") {
            std::cout << WaitForSingleObject(mutex, INFINITE) << std::endl;
        } else if (command == "release") {
            std::cout << ReleaseMutex(mutex) << std::endl;
        } else if (command == "die") {
            ::_exit(9);
        }
    }
    return 0;
}
