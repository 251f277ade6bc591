// What a job session knows of one edit tool (`jobetrep`) and of one converter (`jobconvrep`): whether its channel is
// open, whether it was started or converts for the session, and its last answer; and the job manager's record of one
// of its coordinated processes (`jobproc`). Each representative is a small machine whose first state chooses open or
// closed, as the channel is when the session is set up.
#pragma once

#include "platform/vorn/fsm/fsm.hpp"
#include "plugins/common/coordination/cop_port.hpp"
#include "plugins/common/editing/convrep.hpp"

#include <functional>

namespace jobs {

/// An edit tool, one channel of the manager's `EditTools`.
class jobetrep {
public:
    jobetrep(vorn::Str channel, bool open, std::int16_t state = 0);
    jobetrep(const jobetrep&) = delete;
    jobetrep& operator=(const jobetrep&) = delete;

    void open() { fsm_.event(evOpen); }
    void close() { fsm_.event(evClose); }
    void start() { fsm_.event(evStart); }
    void stop() { fsm_.event(evStop); }
    /// The tool's answer to a start or a stop; anywhere else it changes only the stored code.
    void rsp(std::int16_t code);
    /// The request still out was given up and its answer will not come: a tool that was starting or stopping counts
    /// as idle, so that the next edit starts it again. A started tool stays started.
    void abort() { fsm_.event(evAbort); }

    bool isIdle() const { return fsm_.in(stIdle); }
    bool isStarted() const { return fsm_.in(stStarted); }
    bool isClosed() const { return fsm_.in(stClosed); }
    /// Starting or stopping.
    bool isWaiting() const { return fsm_.in(stStarting) || fsm_.in(stStopping); }

    const vorn::Str& channel() const { return channel_; }
    std::int16_t answer() const { return answer_; }

    std::int16_t toolState; ///< as the tool last told it for the session; 2 or more counts as prepared
    bool modified = false;  ///< the tool's last notice
    bool error = false;     ///< an error notice came

private:
    enum State { stInit, stClosed, stOpen, stIdle, stStarting, stStarted, stStopping };
    enum Event { evOpen, evClose, evStart, evStop, evRsp, evAbort };

    bool openAtStart() const { return openAtStart_; }
    bool failed() const { return answer_ < 0; }
    vorn::Tables tables();

    vorn::Str channel_;
    bool openAtStart_;
    std::int16_t answer_ = 0;
    vorn::fsm fsm_{tables()};
};

/// A converter, one channel of the manager's `ConvertTools`.
class jobconvrep : public editing::convrep {
public:
    using convrep::convrep;
};

/// One process that the job manager declares to the coordinator. Its handle and level are those of `process`, which
/// the manager's `CopPort` keeps; `level_chg` follows the level: to 0 it calls `halt`, to 2 `run`.
class jobproc {
public:
    using Callback = std::function<void()>;

    void define(vorn::Str type, Callback halt, Callback run);
    /// After a level notice; nothing when the level is the one already followed.
    void level_chg();
    /// Authorised, perhaps only suspended.
    bool can_run() const { return process.level() != icopctrl::Level::lvNone; }
    /// The level followed goes back to 0, as the process's after an abort.
    void reset() { level_ = icopctrl::Level::lvNone; }

    vorn::Strpair name() const { return {type_, ""}; }

    CopProcess process;

private:
    vorn::Str type_;
    Callback halt_;
    Callback run_;
    std::int16_t level_ = icopctrl::Level::lvNone;
};

} // namespace jobs
