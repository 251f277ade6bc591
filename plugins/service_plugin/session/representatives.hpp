// What an edit session knows of one edit tool (`serviceetrep`) and of one converter (`serviceconvrep`): whether its
// channel is open, whether the session started it or waits for its answer, and its last answer. Each is a small
// machine whose first state chooses open or closed, as the channel is when the session is set up.
#pragma once

#include "platform/vorn/fsm/fsm.hpp"
#include "platform/vorn/values/basic.hpp"
#include "plugins/common/editing/convrep.hpp"

namespace service {

/// An edit tool, one channel of the manager's `EditTools`.
class serviceetrep {
public:
    serviceetrep(vorn::Str channel, bool open);
    serviceetrep(const serviceetrep&) = delete;
    serviceetrep& operator=(const serviceetrep&) = delete;

    void open() { fsm_.event(evOpen); }
    void close() { fsm_.event(evClose); }
    void start() { fsm_.event(evStart); }
    void stop() { fsm_.event(evStop); }
    void apply() { fsm_.event(evApply); }
    void cancel() { fsm_.event(evCancel); }
    void commit() { fsm_.event(evCommit); }
    void rsp(std::int16_t code);
    /// Back to idle, an awaited answer counting as failed; a closed tool stays closed.
    void abort();

    bool isIdle() const { return fsm_.in(stIdle); }
    bool isStarted() const { return fsm_.in(stStarted); }
    bool isClosed() const { return fsm_.in(stClosed); }
    bool isWaiting() const;
    /// Started in this edit and not yet committed or cancelled: the tool is still held for the session.
    bool isHeld() const { return held_; }

    const vorn::Str& channel() const { return channel_; }
    std::int16_t answer() const { return answer_; }

    std::int16_t toolState = 0; ///< as the tool last told it; 2 or more counts as prepared
    bool modified = false;
    bool error = false;

private:
    enum State { stInit, stClosed, stOpen, stIdle, stStarting, stStarted, stStopping, stApply, stCancel, stCommit };
    enum Event { evOpen, evClose, evStart, evStop, evApply, evCancel, evCommit, evRsp, evAbort };

    bool openAtStart() const { return openAtStart_; }
    bool failed() const { return answer_ < 0; }
    void hold() { held_ = true; }
    void release() { held_ = false; }
    vorn::Tables tables();

    vorn::Str channel_;
    bool openAtStart_;
    bool held_ = false;
    std::int16_t answer_ = 0;
    vorn::fsm fsm_{tables()};
};

/// A converter, one channel of the manager's `ConvertTools`.
class serviceconvrep : public editing::convrep {
public:
    using convrep::convrep;
};

} // namespace service
