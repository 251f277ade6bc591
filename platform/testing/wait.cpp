/*
 * Polls a condition against a deadline on the steady clock, which changes of the system time do
 * not move.
 */
#include "platform/testing/wait.hpp"

#include <thread>

namespace test {

bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit, std::chrono::milliseconds interval) {
    const auto end = std::chrono::steady_clock::now() + limit;
    // The condition comes before the clock, so it is tested at least once, even with a limit of 0.
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(interval);
    }
    return true;
}

} // namespace test
