#include "platform/vorn/ports/fanout.hpp"

#include <utility>

namespace vorn {

void Fanout::track(const Cltp& port, Handler<>& cbClose, Handler<std::int16_t>& cbRespond) {
    cbClose = [this, &port, own = std::move(cbClose)] { ended(port, true, own); };
    cbRespond = [this, &port, own = std::move(cbRespond)](std::int16_t status) {
        ended(port, status < 0, [&] { own(status); });
    };
}

void Fanout::reset() {
    mAwaited.clear();
    mDone = {};
    mFailed = false;
}

void Fanout::sent(const Cltp& port, int result) {
    if (result < 0)
        mFailed = true;
    else
        mAwaited.push_back({&port, port.lifetime()});
}

void Fanout::await(Handler<> done) {
    mDone = std::move(done);
    finishIfComplete();
}

void Fanout::dropDestroyed() {
    mFailed |= std::erase_if(mAwaited, [](const Awaited& awaited) { return awaited.alive.expired(); }) > 0;
    finishIfComplete();
}

void Fanout::ended(const Cltp& port, bool failed, const Handler<>& own) {
    // The books are kept first, as the port's own handler may start the next round.
    if (std::erase_if(mAwaited, [&](const Awaited& awaited) { return awaited.port == &port; }) > 0)
        mFailed |= failed;
    const auto alive = port.lifetime();
    own();
    if (!alive.expired())
        finishIfComplete();
}

void Fanout::finishIfComplete() {
    if (mAwaited.empty())
        std::exchange(mDone, {})();
}

} // namespace vorn
