// Runs the main loop from a test.
#pragma once

#include "platform/testing/wait.hpp"
#include "platform/vorn/loop/loop.hpp"

namespace test {

/// Dispatches until nothing is pending, without waiting for timers, threads or other processes.
/// Throws if the loop never comes to rest.
void settle();

/// Runs the loop until `done` holds; false if it still does not after `limit`.
[[nodiscard]] bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = patience);

} // namespace test
