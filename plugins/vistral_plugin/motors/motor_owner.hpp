// What every motor that this plug-in serves keeps of the client whose move runs: one move at a time, which ends with
// `cbDone` or `cbFault` to that client alone, which its detach or abort gives up, and which keeps other clients'
// requests out.
#pragma once

#include "platform/vorn/interfaces/imotor.hpp"

#include <optional>

namespace vistral {

/// What a served motor does, as its `getState` reports it.
enum class Act : std::int16_t { idle = 0, run = 2, go = 3 };

class MotorOwner {
public:
    explicit MotorOwner(imotor::Server& port) : port_(port) {}

    bool owns(const vorn::cltpctxt& client) const { return pending_ && pending_ == client; }
    bool idle() const { return !pending_; }
    const vorn::cltpctxt& current() const { return pending_; }
    void take(const vorn::cltpctxt& client) { pending_ = client; }
    /// True when it was the owner's, which is then forgotten without a callback.
    bool release(const vorn::cltpctxt& client) {
        if (!owns(client))
            return false;
        pending_ = {};
        return true;
    }
    void forget() { pending_ = {}; }

    /// Whether a request of `client` may be taken while the motor does `now`: never during a `busy` motion, and
    /// during an `owned` one only from its owner.
    bool allows(const vorn::cltpctxt& client, Act now, Act busy, std::optional<Act> owned = {}) const {
        return now != busy && !(now == owned && !owns(client));
    }

    /// End the move for its owner, if there is one.
    void done() { end(true); }
    void fault() { end(false); }

private:
    void end(bool arrived) {
        const vorn::cltpctxt owner = std::exchange(pending_, {});
        if (!owner)
            return;
        if (arrived)
            port_.cbDone(owner);
        else
            port_.cbFault(owner);
    }

    imotor::Server& port_;
    vorn::cltpctxt pending_;
};

/// Takes a run request at `relative` (-1 ... 1 of the maximum speed) into `speed`: answers -1 when it is not
/// `allowed` or out of range, else 0; a speed of 0 stops the motor by `stop`. True when the motor is to run.
template <class Stop>
bool takeRun(const vorn::cltpctxt& client, double relative, bool allowed, double& speed, Stop stop) {
    if (!allowed || relative < -1 || relative > 1) {
        client.respond(-1);
        return false;
    }
    speed = relative;
    client.respond(0);
    if (relative != 0)
        return true;
    stop();
    return false;
}

/// Doubles of configuration and positions count as equal when they differ by less than 2^-52 times the larger
/// magnitude (exactly against 0).
inline bool sameValue(double a, double b) {
    if (a == b)
        return true;
    const double larger = std::max(std::abs(a), std::abs(b));
    return std::abs(a - b) < larger * 0x1p-52;
}

} // namespace vistral
