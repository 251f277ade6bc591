// The two kinds of client that the server tells of changes by signal pulses: the application client and the
// camera-parameter client. At most one of each is registered at a time. Main thread only.
#pragma once

#include "platform/vorn/ipc/pulses.hpp"
#include "platform/vorn/loop/timer.hpp"

#include <deque>
#include <functional>
#include <vector>

namespace imgserver {

/// Fires a pulse handle that a client gave: 0, or -1 when it reaches nobody.
using PulseFirer = std::function<int(const vorn::sigpulse&)>;

class AppClient {
public:
    /// A client with `pulses` handles; pulse 0 is its alive pulse, fired every period while it is registered.
    AppClient(int pulses, PulseFirer fire, std::chrono::milliseconds alivePeriod);

    bool registered() const { return registered_; }
    int32_t pid() const { return pid_; }
    /// -1 when one is registered already.
    int registerClient(int32_t pid, int32_t connection, std::vector<vorn::sigpulse> handles);
    /// -1 unless that process is the registered one; else the handles and the queued results go.
    int unregisterClient(int32_t pid);
    /// Nothing while no client is registered.
    void fire(int pulse);

    /// The camera-parameter client's results, oldest first.
    void queueResult(int16_t camera, int16_t result);
    std::optional<std::pair<int16_t, int16_t>> takeResult();
    void removeResult(int16_t camera);

private:
    void alive();

    int pulses_;
    PulseFirer fire_;
    std::chrono::milliseconds period_;
    int32_t pid_ = 0, connection_ = 0;
    bool registered_ = false;
    std::vector<vorn::sigpulse> handles_;
    std::deque<std::pair<int16_t, int16_t>> results_;
    vorn::Timer timer_;
};

} // namespace imgserver
