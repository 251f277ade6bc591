// The statechart of a component, on Boost.Statechart: it waits in stRscFault until the component is ready and
// then enters the component's own ready state. A heavy header: keep it out of the component's own header.
#pragma once

#include "zel/src/frmw/component.hpp"

#include <boost/mpl/list.hpp>
#include <boost/statechart/custom_reaction.hpp>
#include <boost/statechart/event.hpp>
#include <boost/statechart/in_state_reaction.hpp>
#include <boost/statechart/simple_state.hpp>
#include <boost/statechart/state.hpp>
#include <boost/statechart/state_machine.hpp>
#include <boost/statechart/transition.hpp>

namespace zel::frmw::fsm {

namespace sc = boost::statechart;
namespace mpl = boost::mpl;

/// A choice point is to decide where it leads.
struct evMakeChoice : sc::event<evMakeChoice> {};
struct evRscReady : sc::event<evRscReady> {};
struct evRscFault : sc::event<evRscFault> {};
/// The attributes changed while the component stays ready.
struct evRscChange : sc::event<evRscChange> {};

struct stIni;
struct stRscFault;

class ZelCompFsm : public sc::state_machine<ZelCompFsm, stIni> {
public:
    using EnterReady = sc::result (*)(stRscFault&);

    ZelCompFsm(ZelComp& owner, EnterReady enter);
    ~ZelCompFsm() override;

    void start();
    void stop();
    void dispatch(const sc::event_base& event);

    ZelComp& component;
    const EnterReady enterReady;

private:
    void exclusively(const std::function<void()>& step);

    bool mBusy = false; ///< Boost.Statechart is not re-entrant
};

struct stRscFault : sc::simple_state<stRscFault, ZelCompFsm> {
    using reactions = sc::custom_reaction<evRscReady>;
    sc::result react(const evRscReady&) { return outermost_context().enterReady(*this); }
};

struct stRscReadyDflt : sc::simple_state<stRscReadyDflt, ZelCompFsm> {
    using reactions = sc::transition<evRscFault, stRscFault>;
};

/// The reactions of a ready state: the two that all have, and its own.
template <class Ready, class... Own>
using ReadyReactions = mpl::list<sc::transition<evRscFault, stRscFault>, sc::transition<evRscChange, Ready>, Own...>;

/// Logs "<label> entry" now and "<label> exit" at its end. An empty label stands for "<component class>::<state>";
/// one that begins with "::" or "." follows the component's name.
class StateTrace {
public:
    StateTrace(std::string label, const std::type_info& component, const std::type_info& state, tools::TLogLevel level,
               tools::SourceLocation where);
    ~StateTrace();

private:
    std::string label() const;

    std::string mLabel;
    const std::type_info& mComponent;
    const std::type_info& mState;
    tools::TLogLevel mLevel;
    tools::SourceLocation mWhere;
};

namespace detail {

template <class Outer>
struct Placement {
    using Component = typename Outer::inner_context_type::Component;
    using Context = Outer;
};

template <std::derived_from<ZelComp> Outer>
struct Placement<Outer> {
    using Component = Outer;
    using Context = ZelCompFsm;
};

} // namespace detail

/// A state that knows its component and logs its entry and exit. `Outer` is the enclosing state, one of its
/// `orthogonal<N>` regions or, for an outermost state, the component's class. The constructor is the entry action
/// and the destructor the exit action; a state with neither says `using State::State;`.
template <class Self, class Outer, class Initial = mpl::list<>>
class State : public sc::state<Self, typename detail::Placement<Outer>::Context, Initial> {
    using Base = sc::state<Self, typename detail::Placement<Outer>::Context, Initial>;

public:
    using Component = typename detail::Placement<Outer>::Component;
    using my_context = typename Base::my_context;

    explicit State(my_context context, std::string label = {}, tools::TLogLevel level = tools::logDEBUG,
                   tools::SourceLocation where = tools::SourceLocation::current())
        : Base(context),
          mComponent(static_cast<Component&>(this->outermost_context().component)),
          mTrace(label.starts_with("::") || label.starts_with(".") ? mComponent.name() + label : label,
                 typeid(Component), typeid(Self), level, where) {}

    Component& comp() const { return mComponent; }

private:
    Component& mComponent;
    StateTrace mTrace;
};

/// A passing state that decides in `sc::result react(const evMakeChoice&)`, once the transition into it is complete.
template <class Self, class Outer>
class choice_point : public State<Self, Outer> {
public:
    using reactions = sc::custom_reaction<evMakeChoice>;
    using my_context = typename State<Self, Outer>::my_context;

    explicit choice_point(my_context context, std::string label = {}, tools::TLogLevel level = tools::logDEBUG,
                          tools::SourceLocation where = tools::SourceLocation::current())
        : State<Self, Outer>(context, std::move(label), level, where) {
        this->post_event(evMakeChoice());
    }
};

} // namespace zel::frmw::fsm

namespace zel::frmw {

template <class ReadyState>
void ZelComp::initiate() {
    startMachine(
        std::make_unique<fsm::ZelCompFsm>(*this, [](fsm::stRscFault& from) { return from.transit<ReadyState>(); }));
}

template <class State>
bool ZelComp::isInState() const {
    return mMachine && mMachine->state_downcast<const State*>();
}

} // namespace zel::frmw
