/*
 * Finds the row that answers an event by searching from the current state outwards, then runs
 * exits, action and entries while moving a single stored state index. Ancestors count as active
 * through their parent links, so no list of active states is kept. Walks nested in one another
 * form a linked list headed by the machine. Because an action may end the machine, the steps test
 * `engine_` again before they touch it.
 */
#include "platform/vorn/fsm/engine.hpp"

#include <stdexcept>
#include <utility>

namespace vorn {

using chart::Index;
using chart::noState;

bool FsmEngine::in(Symbol state) const {
    const chart::States states = tables_.chart->states;
    for (Index active = current_; active != noState; active = states[active].parent)
        if (states[active].id.matches(state))
            return true;
    return false;
}

std::string_view FsmEngine::stateName() const {
    return started() ? tables_.chart->states[current_].name : "stNull";
}

Index FsmEngine::indexOf(Symbol state) const {
    const chart::States states = tables_.chart->states;
    for (std::size_t i = 0; i < states.size(); ++i)
        if (states[i].id.matches(state))
            return static_cast<Index>(i);
    throw std::invalid_argument("the state is not in the machine's state table");
}

void FsmEngine::abandonWalks() {
    // Clearing `engine_` also keeps the destructors of these walks from writing to a machine that
    // may be gone by then.
    for (Walk* walk = std::exchange(innermostWalk_, nullptr); walk; walk = walk->outer_)
        walk->engine_ = nullptr;
}

FsmEngine::Walk::Walk(FsmEngine& engine)
    : engine_(&engine), outer_(engine.innermostWalk_), chart_(*engine.tables_.chart), owner_(engine.tables_.owner) {
    engine.innermostWalk_ = this;
}

FsmEngine::Walk::~Walk() {
    if (engine_)
        engine_->innermostWalk_ = outer_;
}

void FsmEngine::Walk::enter(Index state) {
    const Index resting = chart::restingState(chart_.states, state);
    if (engine_ && engine_->current_ != resting)
        enterFromOutside(resting);
}

void FsmEngine::Walk::enterFromOutside(Index state) {
    const Index parent = chart_.states[state].parent;
    if (parent != engine_->current_ && parent != noState)
        enterFromOutside(parent);
    // The recursion ran an ancestor's entry action, which may have abandoned this walk.
    if (!engine_)
        return;
    // Set before the action, so that `stateName()` gives the state being entered; `leaveTo`
    // likewise moves to the parent only after the exit action.
    engine_->current_ = state;
    chart_.enter(owner_, state);
}

void FsmEngine::Walk::leaveTo(Index kept) {
    while (engine_ && engine_->started() && engine_->current_ != kept) {
        chart_.leave(owner_, engine_->current_);
        if (engine_ && engine_->started())
            engine_->current_ = chart_.states[engine_->current_].parent;
    }
}

void FsmEngine::Walk::dispatch(Symbol event) {
    for (Index state = engine_->current_; state != noState; state = chart_.states[state].parent)
        if (offer(state, event))
            return complete();
}

void FsmEngine::Walk::complete() {
    // Asks only the current state, not its ancestors, and loops so that a long chain of completion
    // rows needs no deeper stack.
    while (engine_ && offer(engine_->current_, evTrans)) {
    }
}

bool FsmEngine::Walk::offer(Index state, Symbol event) {
    for (std::size_t i = 0; engine_ && i < chart_.rows.size(); ++i) {
        const chart::Row& row = chart_.rows[i];
        if (row.state == state && row.event.matches(event) && chart_.guard(owner_, i)) {
            take(i);
            return true;
        }
    }
    return false;
}

void FsmEngine::Walk::take(std::size_t index) {
    const chart::Row& row = chart_.rows[index];
    const bool internal = row.target == noState;
    if (!internal)
        leaveTo(chart::keptState(chart_.states, row));
    if (engine_)
        chart_.act(owner_, index);
    if (!internal)
        enter(row.target);
}

} // namespace vorn
