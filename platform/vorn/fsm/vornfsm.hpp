// The state machine of the `zel` components. It has no queue: an event that is raised during a step is
// reported on standard output and then handled at once, nested in that step.
#pragma once

#include "platform/vorn/fsm/engine.hpp"

namespace vorn {

/// Its destructor leaves no state and runs no exit action.
class vornfsm : public FsmEngine {
public:
    explicit vornfsm(Tables tables) : FsmEngine(tables) {}

    /// Enters `state`, then offers `evTrans` to all active states. Called once.
    void start(Symbol state);

    /// Handles one event; ignored before the start.
    void event(Symbol event);

private:
    int depth_ = 0; ///< dispatches in progress
};

} // namespace vorn
