/*
 * Implements the chart as nested state classes whose constructors are the entry actions and whose
 * destructors are the exit actions. Nearly all derive from Step, which logs, reports the number
 * and calls the hook; the reactions then name the event that leads on. Everything between off and
 * inspecting lies inside stOn, so that one reaction there handles EvStop for all inner states. The
 * start-up steps are nested once more in stPrepareUnaligned, where useLinecam decides whether the
 * line camera steps are passed through.
 */
#include "zel/src/zel/states/zel_statemachine.hpp"

#include "zel/src/tools/log.hpp"

#include <boost/mpl/list.hpp>
#include <boost/statechart/custom_reaction.hpp>
#include <boost/statechart/state.hpp>
#include <boost/statechart/transition.hpp>

#include <array>

namespace zel::detail {

namespace sc = boost::statechart;
namespace mpl = boost::mpl;
using Machine = ZelStateMachine;
using tools::logDEBUG;
using tools::logDEBUG2;

// The position in the array is the number that a state hands to Step, so an entry may not be moved
// without changing that constructor too. Number 7 is not reported, as stInitUnaligned is no Step.
std::string nameOfZelState(int state) {
    // clang-format off
    static constexpr std::array stringStates{
        /*  0 */ "st_ZelRscFault", "st_ZelRscReady", "st_ZelUnknown", "st_ZelPrepareOff", "st_ZelOff",
        /*  5 */ "st_ZelOn", "st_ZelPrepareUnaligned", "st_ZelInitUnaligned", "st_ZelLinecamTurnOff",
        /*  9 */ "st_ZelLinecamResetRev", "st_ZelLinecamResetCount", "st_ZelStart", "st_ZelLinecamTurnOn",
        /* 13 */ "st_ZelUnaligned", "st_ZelPrepareStabilized", "st_ZelStabilized", "st_ZelPrepareFormatAligned",
        /* 17 */ "st_ZelFormatAligned", "st_ZelPrepareSubformatAligned", "st_ZelSubformatAligned",
        /* 20 */ "st_ZelPrepareInspecting", "st_ZelInspecting"};
    // clang-format on
    return state >= 0 && state < std::ssize(stringStates) ? stringStates[state] : "st_ZelUnknown";
}

// Internal to the chart: stInitUnaligned posts it to itself in order to leave again at once.
struct EvChoiceLinecam : sc::event<EvChoiceLinecam> {};

/// A state that logs its entry, reports its number and calls its hook, in this order.
template <class Self, class Outer, class Initial = mpl::list<>>
struct Step : sc::state<Self, Outer, Initial> {
    using my_context = typename sc::state<Self, Outer, Initial>::my_context;

    // The hook runs while the state is still being constructed. For a state with an inner initial
    // state this means that its own report and hook come before those of the inner one. The
    // default for `where` is evaluated at the derived constructor's call, not in here.
    Step(my_context c, int number, tools::TLogLevel level, const char* text, void (Machine::*hook)() = nullptr,
         tools::SourceLocation where = tools::SourceLocation::current())
        : sc::state<Self, Outer, Initial>(c) {
        ZEL_LOG_AT(level, where) << machine().logName() << "::Zel-State::" << text;
        machine().reportState(number);
        if (hook)
            (machine().*hook)();
    }

    // Reaching the machine from a constructor works because the base is sc::state, which receives
    // its context there; sc::simple_state would not allow it.
    Machine& machine() { return this->outermost_context(); }
};

// Needed because these are named before their definitions. stPrepareFormatAligned and
// stFormatAligned lead to each other, so no order of definition could spare that declaration.
struct stOn;
struct stPrepareUnaligned;
struct stInitUnaligned;
struct stPrepareFormatAligned;

struct stOff : Step<stOff, Machine> {
    using reactions = sc::transition<EvStart, stOn>;
    explicit stOff(my_context c) : Step(c, 4, logDEBUG, "stOff()") {}
};

// Lies outside stOn, so the inner states and stOn itself have been left before prepareOff is
// called. EvStart is dropped here; only EvOff leads on.
struct stPrepareOff : Step<stPrepareOff, Machine> {
    using reactions = sc::transition<EvOff, stOff>;
    explicit stPrepareOff(my_context c) : Step(c, 3, logDEBUG, "stPrepareOff()", &Machine::prepareOff) {}
};

// An event that the active inner state does not react to is passed outwards to this state, so
// EvStop ends the operation from any step, start-up included.
struct stOn : Step<stOn, Machine, stPrepareUnaligned> {
    using reactions = sc::transition<EvStop, stPrepareOff>;
    explicit stOn(my_context c) : Step(c, 5, logDEBUG, "stOn()") {}
    // Also runs when the machine is terminated while switched on, and then still calls the virtual
    // logName.
    ~stOn() override { ZEL_LOG(DEBUG) << machine().logName() << "::Zel-State::~stOn()"; }
};

// The states inside stOn, from the last to the first.

struct stInspecting : Step<stInspecting, stOn> {
    // Has no reactions of its own and is left through the EvStop of stOn.
    explicit stInspecting(my_context c) : Step(c, 21, logDEBUG, "stInspecting()") {}
};

struct stPrepareInspecting : Step<stPrepareInspecting, stOn> {
    using reactions = sc::transition<EvInspecting, stInspecting>;
    explicit stPrepareInspecting(my_context c)
        : Step(c, 20, logDEBUG, "stPrepareInspecting()", &Machine::prepareInspecting) {}
};

struct stSubformatAligned : Step<stSubformatAligned, stOn> {
    using reactions = sc::transition<EvInspectionStart, stPrepareInspecting>;
    explicit stSubformatAligned(my_context c) : Step(c, 19, logDEBUG, "stSubformatAligned()") {}
};

struct stPrepareSubformatAligned : Step<stPrepareSubformatAligned, stOn> {
    using reactions = sc::transition<EvIsSubformatTrained, stSubformatAligned>;
    explicit stPrepareSubformatAligned(my_context c)
        : Step(c, 18, logDEBUG, "stPrepareSubformatAligned()", &Machine::prepareSubformatAligned) {}
};

// The format can be trained again from here. Once subformat training has begun, no transition
// leads back to it except by way of EvStop and a new start.
struct stFormatAligned : Step<stFormatAligned, stOn> {
    using reactions = mpl::list<sc::transition<EvFormatTrain, stPrepareFormatAligned>,
                                sc::transition<EvSubformatTrain, stPrepareSubformatAligned>>;
    explicit stFormatAligned(my_context c) : Step(c, 17, logDEBUG, "stFormatAligned()") {}
};

struct stPrepareFormatAligned : Step<stPrepareFormatAligned, stOn> {
    using reactions = sc::transition<EvIsFormatTrained, stFormatAligned>;
    explicit stPrepareFormatAligned(my_context c)
        : Step(c, 16, logDEBUG, "stPrepareFormatAligned()", &Machine::prepareFormatAligned) {}
};

struct stStabilized : Step<stStabilized, stOn> {
    using reactions = sc::transition<EvFormatTrain, stPrepareFormatAligned>;
    explicit stStabilized(my_context c) : Step(c, 15, logDEBUG, "stStabilized()") {}
};

struct stPrepareStabilized : Step<stPrepareStabilized, stOn> {
    using reactions = sc::transition<EvStabilizing, stStabilized>;
    explicit stPrepareStabilized(my_context c)
        : Step(c, 14, logDEBUG, "stPrepareStabilized()", &Machine::prepareStabilized) {}
};

struct stUnaligned : Step<stUnaligned, stOn> {
    using reactions = sc::transition<EvFormatStabilize, stPrepareStabilized>;
    explicit stUnaligned(my_context c) : Step(c, 13, logDEBUG, "stUnaligned()") {}
};

// Encloses the steps from the line camera's switching off to its switching on, so prepareUnaligned
// is called once, ahead of them all. stUnaligned lies outside, and entering it runs the exit
// action below.
struct stPrepareUnaligned : Step<stPrepareUnaligned, stOn, stInitUnaligned> {
    explicit stPrepareUnaligned(my_context c)
        : Step(c, 6, logDEBUG2, "stPrepareUnaligned() Call: 'prepareUnaligned'", &Machine::prepareUnaligned) {}
    ~stPrepareUnaligned() override { ZEL_LOG(DEBUG2) << machine().logName() << "::Zel-State::~stPrepareUnaligned()"; }
};

struct stLinecamTurnOn : Step<stLinecamTurnOn, stPrepareUnaligned> {
    using reactions = sc::transition<EvLinecamRespond, stUnaligned>;
    explicit stLinecamTurnOn(my_context c)
        : Step(c, 12, logDEBUG2, "stLinecamTurnOn() Call: 'linecamTurnOn'", &Machine::linecamTurnOn) {}
};

struct stStartZel : Step<stStartZel, stPrepareUnaligned> {
    using reactions = sc::custom_reaction<EvStarted>;
    explicit stStartZel(my_context c) : Step(c, 11, logDEBUG2, "ststartZel() Call: 'startZel'", &Machine::startZel) {}

    sc::result react(const EvStarted&) {
        // The answer is asked for anew and not kept from stInitUnaligned. It is taken and logged
        // before transit, which destroys this state.
        const bool linecam = machine().useLinecam();
        ZEL_LOG(DEBUG) << machine().logName()
                       << ".stStartZel react evStarted use Linecam: " << (linecam ? "'T'" : "'F'");
        return linecam ? transit<stLinecamTurnOn>() : transit<stUnaligned>();
    }
};

struct stLinecamResetCount : Step<stLinecamResetCount, stPrepareUnaligned> {
    using reactions = sc::transition<EvLinecamRespond, stStartZel>;
    explicit stLinecamResetCount(my_context c)
        : Step(c, 10, logDEBUG2, "stLinecamResetCount() Call: 'linecamResetCount'", &Machine::linecamResetCount) {}
};

struct stLinecamResetRev : Step<stLinecamResetRev, stPrepareUnaligned> {
    using reactions = sc::transition<EvLinecamRespond, stLinecamResetCount>;
    explicit stLinecamResetRev(my_context c)
        : Step(c, 9, logDEBUG2, "stLinecamResetRev() Call: 'linecamResetRev'", &Machine::linecamResetRev) {}
};

struct stLinecamTurnOff : Step<stLinecamTurnOff, stPrepareUnaligned> {
    using reactions = sc::transition<EvLinecamRespond, stLinecamResetRev>;
    explicit stLinecamTurnOff(my_context c)
        : Step(c, 8, logDEBUG2, "stLinecamTurnOff() Call: 'linecamTurnOff'", &Machine::linecamTurnOff) {}
};

// A constructor cannot make a transition, so the choice is put off by a posted event. That event
// is handled before the process_event that led here returns, so a caller does not find the machine
// resting in this state.
struct stInitUnaligned : sc::state<stInitUnaligned, stPrepareUnaligned> {
    using reactions = sc::custom_reaction<EvChoiceLinecam>;
    explicit stInitUnaligned(my_context c) : my_base(c) { post_event(EvChoiceLinecam()); }

    sc::result react(const EvChoiceLinecam&) {
        return outermost_context().useLinecam() ? transit<stLinecamTurnOff>() : transit<stStartZel>();
    }
};

// Defined here because the base's initiate constructs stOff, which the header only declares.
void ZelStateMachine::initiate() {
    state_machine::initiate();
}

// Like the other three defaults it only logs and posts nothing, so the chart stays in the step
// until somebody sends EvLinecamRespond.
void ZelStateMachine::linecamTurnOff() {
    ZEL_LOG(DEBUG) << "linecamTurnOff default-Imple";
}

void ZelStateMachine::linecamResetRev() {
    ZEL_LOG(DEBUG) << "linecamResetRev default-Imple";
}

void ZelStateMachine::linecamResetCount() {
    ZEL_LOG(DEBUG) << "linecamResetCount default-Imple";
}

void ZelStateMachine::linecamTurnOn() {
    ZEL_LOG(DEBUG) << "linecamTurnOn default-Imple";
}

} // namespace zel::detail
