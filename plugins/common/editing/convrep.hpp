// What an edit session knows of one converter: whether its channel is open, whether it converts for the session, and
// its last answer. A small machine whose first state chooses open or closed, as the channel is when the session is
// set up; the job manager's and the service's sessions each keep one per channel of their `ConvertTools`.
#pragma once

#include "platform/vorn/fsm/fsm.hpp"
#include "platform/vorn/values/basic.hpp"

namespace editing {

class convrep {
public:
    convrep(vorn::Str channel, bool open);
    convrep(const convrep&) = delete;
    convrep& operator=(const convrep&) = delete;

    void open() { fsm_.event(evOpen); }
    void close() { fsm_.event(evClose); }
    void convert() { fsm_.event(evConvert); }
    /// Whatever the answer, a conversion is over; the session looks at the code.
    void rsp(std::int16_t code);
    /// The conversion still out was given up and its answer will not come: the converter is idle again, its answer
    /// counting as failed, so that the next transfer converts with it again. A closed converter stays closed.
    void abort() { fsm_.event(evAbort); }

    bool isIdle() const { return fsm_.in(stIdle); }
    bool isClosed() const { return fsm_.in(stClosed); }
    bool isWaiting() const { return fsm_.in(stConverting); }

    const vorn::Str& channel() const { return channel_; }
    std::int16_t answer() const { return answer_; }

private:
    enum State { stInit, stClosed, stOpen, stIdle, stConverting };
    enum Event { evOpen, evClose, evRsp, evConvert, evAbort };

    bool openAtStart() const { return openAtStart_; }
    void give_up() { answer_ = -1; }
    vorn::Tables tables();

    vorn::Str channel_;
    bool openAtStart_;
    std::int16_t answer_ = 0;
    vorn::fsm fsm_{tables()};
};

} // namespace editing
