/*
 * Serialises events: a call made at rest drains the queue through one walk, while a call made
 * during a step only appends to it.
 */
#include "platform/vorn/fsm/fsm.hpp"

namespace vorn {

void fsm::start() {
    if (running_ || walking())
        return;
    running_ = true;
    Walk walk(*this);
    walk.enter(0);
    walk.complete();
    drain(walk);
}

void fsm::stop() {
    if (!running_)
        return;
    running_ = false;
    waiting_.clear();
    abandonWalks();
    Walk(*this).leaveTo(chart::noState);
}

void fsm::event(Symbol event) {
    if (!running_)
        return;
    waiting_.push_back(event);
    if (walking())
        return;
    Walk walk(*this);
    drain(walk);
}

void fsm::drain(Walk& walk) {
    // `abandoned()` is tested first, because the queue no longer exists once an action has
    // destroyed the machine.
    while (!walk.abandoned() && !waiting_.empty()) {
        const Symbol next = waiting_.front();
        waiting_.pop_front();
        walk.dispatch(next);
    }
}

} // namespace vorn
