// A TCP relay on loopback between the programs of one computer and the broker, which a test can hold still to cut
// their link as a lost cable would: nothing is forwarded, but nothing is closed either.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace zel::testing {

/// Forwards every connection made to `address()` to the target, on a thread of its own.
class Relay {
public:
    /// `target` is host:port on loopback.
    explicit Relay(const std::string& target);
    ~Relay();

    /// As host:port, for VORN_BROKER.
    std::string address() const;
    /// From now on the relay neither reads nor writes until `release`: what is sent waits in the sockets.
    void hold() { mHeld = true; }
    void release() { mHeld = false; }

private:
    void run(std::stop_token stop);

    const std::uint16_t mTargetPort;
    std::uint16_t mPort = 0;
    int mListener = -1;
    std::atomic<bool> mHeld = false;
    std::jthread mThread;
};

} // namespace zel::testing
