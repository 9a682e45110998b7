// Polls a condition until it holds or a bound passes. Used instead of fixed sleeps: the bound
// only limits how long a broken run takes to fail.
#pragma once

#include <chrono>
#include <thread>

namespace zelkar::test {

constexpr std::chrono::milliseconds kPatience = std::chrono::seconds(30);

template <typename Condition>
bool WaitUntil(Condition condition, std::chrono::milliseconds bound = kPatience) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace zelkar::test
