// Waiting for something that another thread or process does.
#pragma once

#include <chrono>
#include <functional>

namespace test {

/// How long a test waits for what must happen. Generous, because only a failing test waits it out.
inline constexpr std::chrono::milliseconds patience = std::chrono::seconds(30);

/// Tests `done` every `interval` until it holds; false if it still does not after `limit`.
[[nodiscard]] bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = patience,
                           std::chrono::milliseconds interval = std::chrono::milliseconds(2));

} // namespace test
