// Signal pulses: small notes that a server sends a client without being asked. The client makes a handle for its
// own connection and hands it to the server, which fires it whenever it likes; the client's pulse handler gets the
// code on the main thread.
#pragma once

#include "platform/vorn/ipc/sender.hpp"

#include <array>
#include <cstdint>
#include <functional>

namespace vorn {

namespace ipc {
struct Delivery;
}

/// Opaque to the server, which stores and fires it. Reaches only the connection that made it: the other 6 bytes are
/// that connection's secret.
using sigpulse = std::array<std::uint8_t, 8>;

namespace ipcman {

/// A handle that reaches `sender`'s connection with `code`. While the sender is not open, one that reaches nobody.
sigpulse make_sigpulse(const ipcsnd& sender, std::int16_t code);

/// Sends the pulse to the client of this process's channels whose connection made the handle: 0. A handle of no
/// present connection, forged or left over, reaches nobody: -1. Never waits for the client. Main thread only.
int trigger_sigpulse(const sigpulse& pulse);

} // namespace ipcman

/// Receives the pulses of one sender's connection. Main thread only.
class pulshnd {
public:
    using Receive = std::function<void(std::int16_t code)>;

    explicit pulshnd(Receive receive);
    pulshnd(const pulshnd&) = delete;
    pulshnd& operator=(const pulshnd&) = delete;
    ~pulshnd() { unregister(); }

    /// From now until `unregister` or the connection's end, each pulse of the sender reaches `receive` from the loop,
    /// in the order fired, after the send during which it came, if any. 0; -1 if the sender is not open.
    int registerOn(ipcsnd& sender);
    /// No further pulse arrives, not even one already come.
    void unregister();

private:
    Receive receive_;
    std::weak_ptr<ipc::Delivery> delivery_;
};

} // namespace vorn
