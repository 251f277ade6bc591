// A real `brokerhost` on a port of its own. The test program NEEDS brokerhost.
#pragma once

#include "platform/testing/process.hpp"

namespace test {

class Broker {
public:
    /// Starts the broker and sets VORN_BROKER, so that this process and the children it starts find it.
    Broker();

    /// As host:port, for `-s`.
    std::string address() const;
    Process& process() { return *process_; }

    /// kill -9.
    void kill() { process_->kill(); }
    /// Kills the broker if it runs, starts a new one on the same port and waits until that listens.
    void restart();

private:
    std::uint16_t port_;
    std::optional<Process> process_;
};

} // namespace test
