// Turns the signals that ask a process to end into a readable descriptor.
#pragma once

#include <csignal>
#include <map>

namespace os {

/// Catches SIGINT, SIGTERM and (unless it is ignored, as under nohup) SIGHUP while it exists. Each is caught
/// once: its repetition ends even a process that hangs. At most one object at a time.
class TerminationSignals {
public:
    TerminationSignals();
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;
    ~TerminationSignals();

    /// Readable from a signal until `take`.
    int descriptor() const;
    /// The number of the latest signal.
    int take();
    /// Blocks until a signal has come, and takes it.
    int wait();

private:
    std::map<int, struct sigaction> previous_;
};

} // namespace os
