// What the two fronts `fsm` and `vornfsm` share: the search for a row, and the walk through exit
// actions, the row's action and entry actions.
#pragma once

#include "platform/vorn/fsm/chart.hpp"

namespace vorn {

class FsmEngine {
public:
    FsmEngine(const FsmEngine&) = delete;
    FsmEngine& operator=(const FsmEngine&) = delete;

    /// Whether `state` is the current state or one of its ancestors.
    bool in(Symbol state) const;

    /// The current state's name; "stNull" while the machine is not started.
    std::string_view stateName() const;

protected:
    explicit FsmEngine(Tables tables) : tables_(tables) {}
    ~FsmEngine() { abandonWalks(); }

    /// One call into the machine. A guard or action may stop or destroy the machine, which abandons
    /// every walk in progress: an abandoned walk does nothing more and never touches the machine.
    class Walk {
    public:
        explicit Walk(FsmEngine& engine);
        ~Walk();
        Walk(const Walk&) = delete;
        Walk& operator=(const Walk&) = delete;

        bool abandoned() const { return engine_ == nullptr; }

        /// Enters `state` and its initial sub-states, with those of its ancestors that are not active.
        void enter(chart::Index state);
        /// Leaves states, innermost first, until `kept` is the current one.
        void leaveTo(chart::Index kept);
        /// Offers `event` to the active states from the inside out, and completes the row taken.
        void dispatch(Symbol event);
        /// Takes completion rows of the current state for as long as one passes.
        void complete();

    private:
        friend FsmEngine;

        /// Takes the first row of `state` for `event` whose guard passes.
        bool offer(chart::Index state, Symbol event);
        void take(std::size_t row);
        void enterFromOutside(chart::Index state);

        FsmEngine* engine_;
        Walk* outer_;
        const chart::Chart& chart_;
        void* owner_;
    };

    bool started() const { return current_ != chart::noState; }
    bool walking() const { return innermostWalk_ != nullptr; }
    void abandonWalks();
    /// Throws std::invalid_argument if the tables lack `state`.
    chart::Index indexOf(Symbol state) const;

private:
    Tables tables_;
    chart::Index current_ = chart::noState;
    Walk* innermostWalk_ = nullptr;
};

} // namespace vorn
