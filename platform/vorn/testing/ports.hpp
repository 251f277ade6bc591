// Works a client port from a test as if its requests were plain calls.
//
//     test::connect(lamp, "lamp");
//     EXPECT_EQ(test::answer(lamp, lamp.blink(pattern)), 0);
#pragma once

#include "platform/vorn/ports/cltp.hpp"
#include "platform/vorn/testing/loop.hpp"

namespace test {

/// The status of a request that was not sent, or whose port closed before the answer.
inline constexpr int unanswered = -2;

/// Attaches the port and runs the loop until it is open. Throws if it does not open.
void connect(vorn::Cltp& port, const std::string& address);

/// Waits for the answer to the outstanding request, leaves the loop at rest and returns the status.
/// `sent` is what sending the request returned.
int answer(const vorn::Cltp& port, int sent = 0);

} // namespace test
