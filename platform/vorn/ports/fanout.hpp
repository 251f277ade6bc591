// Gathers the answers to one request that was sent on several client ports. `MultiPort::askAll` is its everyday form.
#pragma once

#include "platform/vorn/ports/cltp.hpp"
#include "platform/vorn/ports/handler.hpp"

namespace vorn {

class Fanout {
public:
    /// Extends the handlers that `port` is about to get; its own run first. The port must not outlive this object.
    void track(const Cltp& port, Handler<>& cbClose, Handler<std::int16_t>& cbRespond);

    /// Forgets the round in hand.
    void reset();
    /// Notes what sending the request on `port` returned.
    void sent(const Cltp& port, int result);
    /// Calls `done` after the last answer, or at once if none is outstanding.
    void await(Handler<> done);
    /// Counts the ports that have been destroyed as failed.
    void dropDestroyed();

    /// -1 if a request could not be sent, was lost or had a negative answer; else 0.
    int status() const { return mFailed ? -1 : 0; }

private:
    struct Awaited {
        const Cltp* port;
        std::weak_ptr<const void> alive;
    };

    void ended(const Cltp& port, bool failed, const Handler<>& own);
    void finishIfComplete();

    std::vector<Awaited> mAwaited;
    Handler<> mDone;
    bool mFailed = false;
};

} // namespace vorn
