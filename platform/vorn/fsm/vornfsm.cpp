#include "platform/vorn/fsm/vornfsm.hpp"

#include <fmt/core.h>

namespace vorn {

void vornfsm::start(Symbol state) {
    Walk(*this).enter(indexOf(state));
    event(evTrans);
}

void vornfsm::event(Symbol event) {
    if (depth_ > 0)
        fmt::print("!!! FSM RECURSION ERROR in '{}': {} !!!\n", stateName(), depth_);

    Walk walk(*this);
    struct Nesting {
        int& depth;
        const Walk& walk;
        ~Nesting() {
            if (!walk.abandoned())
                --depth;
        }
    } nesting{++depth_, walk};
    walk.dispatch(event);
}

} // namespace vorn
