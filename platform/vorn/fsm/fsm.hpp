// The state machine of plug-in objects and their helpers. Events run to completion: one that is raised
// during a step waits until that step and its completion rows are done.
#pragma once

#include "platform/vorn/fsm/engine.hpp"

#include <deque>

namespace vorn {

class fsm : public FsmEngine {
public:
    explicit fsm(Tables tables) : FsmEngine(tables) {}

    /// Enters the first state of the state table. Does nothing on a running machine.
    void start();

    /// Runs the exit actions of the active states and drops waiting events; the machine may be started
    /// again. The destructor runs no action, because the owner is half gone by then.
    void stop();

    /// At rest: handles the event, and all that it raises, inside the call. During a step: queues it.
    /// Before the start and after the stop: drops it.
    void event(Symbol event);

private:
    void drain(Walk& walk);

    std::deque<Symbol> waiting_;
    bool running_ = false;
};

} // namespace vorn
