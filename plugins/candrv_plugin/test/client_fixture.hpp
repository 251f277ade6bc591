// What the tests' clients of a port share: attaching and settling, and a request that waits for its answer. A client
// is any struct with a `port` and an `std::optional<int16_t> answer` that its respond callback sets.
#pragma once

#include "platform/vorn/objects/testing/host.hpp"
#include "platform/vorn/testing/loop.hpp"

#include <chrono>
#include <functional>
#include <optional>

namespace test {

/// Attaches `port` at `address` and lets the attach settle.
template <class Port>
void attach(Port& port, const vorn::Str& address) {
    port.attach(address);
    test::settle();
}

/// Sends a request of `client` and calls `wait` with the answer to watch; the answer, or nothing when the request
/// was refused or none came.
template <class Client, class Wait>
std::optional<int16_t> ask(Client& client, const std::function<int()>& request, Wait wait) {
    client.answer.reset();
    if (request() != 0)
        return std::nullopt;
    wait(std::as_const(client.answer));
    return client.answer;
}

/// A request answered within the loop's settling.
template <class Client>
std::optional<int16_t> ask(Client& client, const std::function<int()>& request) {
    return ask(client, request, [](const auto&) { test::settle(); });
}

/// A request answered while the fixture's time, `now`, moves in poll periods of 10 ms by `run`, at most `limit`.
template <class Client, class Run>
std::optional<int16_t> askWithin(Client& client, const std::function<int()>& request,
                                 const std::chrono::milliseconds& now, std::chrono::milliseconds limit, Run run) {
    return ask(client, request, [&](const std::optional<int16_t>& answer) {
        for (auto end = now + limit; now < end && !answer; run(std::chrono::milliseconds(10)))
            test::settle();
    });
}

} // namespace test
