// What every motor that this plug-in serves keeps of the client whose move runs: one move at a time, which ends with
// `cbDone` or `cbFault` to that client alone, and which its detach or abort gives up.
#pragma once

#include "platform/vorn/interfaces/imotor.hpp"

namespace vistral {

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

/// Doubles of configuration and positions count as equal when they differ by less than 2^-52 times the larger
/// magnitude (exactly against 0).
inline bool sameValue(double a, double b) {
    if (a == b)
        return true;
    const double larger = std::max(std::abs(a), std::abs(b));
    return std::abs(a - b) < larger * 0x1p-52;
}

} // namespace vistral
