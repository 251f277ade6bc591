// Both ends of a channel for tests: a server process that a test scripts, and the bytes that requests are made of.
// A client process is `test::Process("ipcpeer", {"client", channel, steps...})`; see
// platform/vorn/ipc/test/peer/ipcpeer.cpp. The test program NEEDS brokerhost and ipcpeer, and runs a `test::Broker`.
#pragma once

#include "platform/testing/process.hpp"
#include "platform/vorn/ipc/pulses.hpp"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace test {

std::string hex(std::string_view bytes);
/// Throws `std::invalid_argument` for anything but pairs of hexadecimal digits.
std::string unhex(std::string_view text);

/// The values one after the other, little-endian and without padding: `le(std::int32_t(3), std::uint16_t(2))`.
template <class... Values>
std::string le(Values... values) {
    std::string bytes;
    (bytes.append(reinterpret_cast<const char*>(&values), sizeof values), ...);
    return bytes;
}

/// The pulse handle that lies at `offset` of a request; one that reaches nobody if the request is too short.
vorn::sigpulse pulseAt(std::string_view request, std::size_t offset);

/// What the scripted server has seen.
struct IpcEvent {
    enum Kind { Request, Death, Fired } kind;
    int pid = 0;
    int connection = 0;
    /// The request, or for Fired the outcome of firing (0 or -1) as text.
    std::string bytes;
};

/// A process that serves a channel as scripted. Requests that begin with an int32 code get the reply set for it,
/// else int32 -1.
class IpcServer {
public:
    /// Waits until the channel is provided.
    explicit IpcServer(const std::string& channel);

    void answer(std::int32_t code, const std::string& reply);
    /// Requests with this code get no reply.
    void silence(std::int32_t code);
    /// Before it answers a request with this code, the server fires the handles at these offsets of the request.
    void pulseFirst(std::int32_t code, const std::vector<std::size_t>& offsets);
    /// Fires a handle now: what `trigger_sigpulse` returned.
    int fire(const vorn::sigpulse& pulse);
    /// Everything so far, in order.
    std::vector<IpcEvent> events();
    /// Waits until `events` holds `count` of this kind, and returns those. Throws if they do not come.
    std::vector<IpcEvent> waitFor(IpcEvent::Kind kind, std::size_t count = 1);

    Process& process() { return process_; }

private:
    std::string command(const std::string& text);

    Process process_;
    vorn::ipcsnd control_;
};

} // namespace test
