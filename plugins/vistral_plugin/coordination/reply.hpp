// The latest answer on one client port of an application object. The port's cbRespond traces and keeps the status
// and raises the port's event; a request that could not be sent counts as refused and raises it just the same, so
// that the state that waits for the answer always gets one.
#pragma once

#include "platform/vorn/objects/applobjct.hpp"

#include <cstdint>

namespace vistral {

class Reply {
public:
    /// `port` names the port in the trace ".<port>_cbRespond(): <status>".
    Reply(vorn::applobjct& owner, vorn::Symbol event, const char* port) : owner_(owner), event_(event), port_(port) {}

    /// The port's cbRespond.
    void operator()(std::int16_t status) {
        owner_.diagn(".%s_cbRespond(): %d\n", port_, status);
        status_ = status;
        owner_.fsm_event(event_);
    }

    /// Takes what sending a request gave: a request that was not sent is answered -1 at once.
    void sent(int result) {
        if (result >= 0)
            return;
        status_ = -1;
        owner_.fsm_event(event_);
    }

    bool failed() const { return status_ < 0; }

private:
    vorn::applobjct& owner_;
    vorn::Symbol event_;
    const char* port_;
    std::int16_t status_ = 0;
};

} // namespace vistral
