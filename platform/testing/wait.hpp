// Waiting for something that another thread or process does.
#pragma once

#include <chrono>
#include <functional>

namespace test {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr int slowness = 3;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr int slowness = 3;
#else
inline constexpr int slowness = 1;
#endif
#else
inline constexpr int slowness = 1;
#endif

/// How long a test waits for what must happen. Generous, because only a failing test waits it out; longer under a
/// sanitizer, whose processes run several times slower.
inline constexpr std::chrono::milliseconds patience = std::chrono::seconds(30 * slowness);

/// Tests `done` every `interval` until it holds; false if it still does not after `limit`.
[[nodiscard]] bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = patience,
                           std::chrono::milliseconds interval = std::chrono::milliseconds(2));

} // namespace test
