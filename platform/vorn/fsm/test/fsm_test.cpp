/*
 * Checks the machines by their traces: a probe logs guards, actions, entries and exits as text,
 * and the tests compare that text with the expected sequence. One table serves both `fsm` and
 * `vornfsm`, first for the behaviour they share, then for completion at the start and for nested
 * events, where they differ. Further tests cover states drawn from two enumerations and the faults
 * that the table check reports.
 */
#include "platform/vorn/fsm/fsm.hpp"
#include "platform/vorn/fsm/tables.hpp"
#include "platform/vorn/fsm/vornfsm.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using namespace vorn;

// stA holds stA1, stA2 and stSkip, stA2 holds stA21, and stB holds stB1; the others are top
// states.
enum State { stIni, stA, stA1, stA2, stA21, stB, stB1, stSkip, stLoop };
enum Event { evSibling, evSelf, evDown, evUp, evOut, evNamed, evInternal, evGuarded, evHook, evBare, evSkip, evLoop };

/// Writes "+state" for an entry, "-state" for an exit, "?" for a guard and "!" for an action.
template <class Machine>
struct Probe {
    // As the first member it is built before `log` and `hook` and destroyed after them. This works
    // for `fsm` because `tables()` only binds the probe's address, and neither constructor nor
    // destructor runs an action.
    Machine machine{tables()};
    std::string log;
    bool pass = false;
    bool completeB = false;
    int laps = 0;
    std::function<void()> hook = [] {};

    void enter() { log += "+" + std::string(machine.stateName()) + " "; }
    void leave() { log += "-" + std::string(machine.stateName()) + " "; }
    void act() { log += "! "; }
    bool guard() {
        // Logged whatever the result, so that the trace also counts the guards that fail.
        log += "? ";
        return pass;
    }
    void callHook() {
        // The hook may destroy this probe and `hook` with it; the copy keeps the running closure
        // alive until it returns.
        const auto survivor = hook;
        survivor();
    }
    bool lapsLeft() const { return laps > 0; }

    std::string after(Symbol event) {
        log.clear();
        machine.event(event);
        return log;
    }

    Tables tables() {
        using namespace rows;
        using P = Probe;
        // clang-format off
        static constexpr StateRow<P, State> states[] = {
            {stIni},
            {stA,    top,  initial(stA21), &P::enter, &P::leave},
            {stA1,   stA,  leaf,           &P::enter, &P::leave},
            {stA2,   stA,  leaf,           &P::enter, &P::leave},
            {stA21,  stA2, leaf,           &P::enter, &P::leave},
            {stB,    top,  initial(stB1),  &P::enter, &P::leave},
            {stB1,   stB,  leaf,           &P::enter, &P::leave},
            {stSkip, stA,  initial(stA1),  &P::enter, &P::leave},
            {stLoop, top,  leaf,           [](P& probe) { --probe.laps; }},
        };
        // Order counts for evGuarded: stA21 has two rows with the same guard, so a failing guard
        // logs two question marks before the internal row of stA gets its turn.
        static constexpr Transition<P, State> transitions[] = {
            {stIni,  evTrans,    stA},
            {stA21,  evSibling,  stA1,     then(&P::act)},
            {stA,    evSelf,     stA,      then(&P::act)},
            {stA,    evDown,     stA1,     then(&P::act)},
            {stA21,  evUp,       stA,      then(&P::act)},
            {stA21,  evOut,      stB,      then(&P::act)},
            {stA21,  evNamed,    stA1,     then(&P::act), leaving(stA)},
            {stA,    evInternal, internal, then(&P::act)},
            {stA21,  evGuarded,  stB,      when(&P::guard)},
            {stA21,  evGuarded,  stA1,     when(&P::guard)},
            {stA,    evGuarded,  internal, unless(flag<&P::pass>), then(&P::act)},
            {stA21,  evHook,     stA1,     then(&P::callHook)},
            {stA1,   evHook,     internal, then(&P::callHook)},
            {stA1,   evOut,      stB},
            {stA21,  evBare,     stA2},
            {stA21,  evSkip,     stSkip},
            {stA21,  evLoop,     stLoop},
            {stLoop, evTrans,    stLoop,   when(&P::lapsLeft)},
            {stB,    evTrans,    stA,      when(flag<&P::completeB>)},
        };
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

TEST(Fsm, RowsLeaveAndEnterTheRightStatesUnderBothFronts) {
    // Each trace begins in stA21. evDown keeps stA, because the target lies inside it, while
    // evSelf and evNamed leave and re-enter it. evBare enters nothing, since its target stA2 is
    // already current once stA21 is left. evSkip comes to rest in stA1, the initial state of
    // stSkip; stSkip is no ancestor of stA1, so its own entry action does not run.
    const std::pair<Symbol, std::string> cases[] = {
        {evSibling, "-stA21 -stA2 ! +stA1 "},
        {evSelf, "-stA21 -stA2 -stA ! +stA +stA2 +stA21 "},
        {evDown, "-stA21 -stA2 ! +stA1 "},
        {evUp, "-stA21 -stA2 ! +stA2 +stA21 "},
        {evOut, "-stA21 -stA2 -stA ! +stB +stB1 "},
        {evNamed, "-stA21 -stA2 -stA ! +stA +stA1 "},
        {evInternal, "! "},
        {evGuarded, "? ? ! "},
        {evBare, "-stA21 "},
        {evSkip, "-stA21 -stA2 +stA1 "},
        {evRscReady, ""}, // the number of evUp, but another event
        {int{evInternal}, "! "},
        {65535, ""},
    };
    for (const auto& [event, expected] : cases) {
        Probe<fsm> queued;
        queued.machine.start();
        EXPECT_EQ(queued.after(event), expected) << event.number();
        Probe<vornfsm> direct;
        direct.machine.start(stIni);
        EXPECT_EQ(direct.after(event), expected) << event.number();
    }
}

TEST(Fsm, TheFirstPassingGuardEndsTheSearch) {
    Probe<fsm> probe;
    probe.machine.start();
    // The first guarded row leads to stB1. The completion row of its parent stB would now pass if
    // it were offered.
    probe.pass = probe.completeB = true;
    EXPECT_EQ(probe.after(evGuarded), "? -stA21 -stA2 -stA +stB +stB1 ") << "an ancestor's completion row is not tried";
}

TEST(Fsm, RunsOnlyBetweenStartAndStop) {
    Probe<fsm> probe;
    EXPECT_EQ(probe.after(evSelf), "");
    EXPECT_FALSE(probe.machine.in(stIni));
    probe.machine.start();
    // stIni has no entry action and leaves no mark. The evSelf sent before the start was dropped;
    // had it been queued, its exits and entries would follow here.
    EXPECT_EQ(probe.log, "+stA +stA2 +stA21 ");
    EXPECT_TRUE(probe.machine.in(stA) && probe.machine.in(stA21) && !probe.machine.in(stA1));
    probe.log.clear();
    probe.machine.stop();
    EXPECT_EQ(probe.log, "-stA21 -stA2 -stA ");
    EXPECT_EQ(probe.machine.stateName(), "stNull");
    EXPECT_EQ(probe.after(evSelf), "");
}

TEST(Fsm, EventsRaisedInAStepRunInOrderBeforeTheOuterCallReturns) {
    Probe<fsm> probe;
    probe.machine.start();
    // Both events wait in the queue: the hook's own mark and the entry of stA1 come first, then
    // the action for evInternal, then evOut, which the row of stA1 answers by that time.
    probe.hook = [&] {
        probe.machine.event(evInternal);
        probe.machine.event(evOut);
        probe.log += "hook ";
    };
    EXPECT_EQ(probe.after(evHook), "-stA21 -stA2 hook +stA1 ! -stA1 -stA +stB +stB1 ");
}

TEST(Fsm, LongCompletionChainsDoNotGrowTheStack) {
    Probe<fsm> probe;
    probe.machine.start();
    // Every entry into stLoop uses up one lap: evLoop makes the first and leaves 299,999, then the
    // completion row re-enters the state until `lapsLeft()` fails at 0.
    probe.laps = 300'000;
    probe.machine.event(evLoop);
    EXPECT_EQ(probe.laps, 0);
    EXPECT_EQ(probe.machine.stateName(), "stLoop");
}

TEST(Fsm, AnActionMayStopOrDestroyItsMachineOrThrow) {
    auto probe = std::make_unique<Probe<fsm>>();
    probe->machine.start();
    // The stop runs inside the action, when stA21 and stA2 have been left already. It leaves stA
    // itself, and the abandoned walk then does not enter stA1.
    probe->hook = [&] { probe->machine.stop(); };
    EXPECT_EQ(probe->after(evHook), "-stA21 -stA2 -stA ");

    probe->machine.start();
    probe->machine.event(evSibling);
    // The evHook row of stA1 is internal, so the throw leaves stA1 current. The walk unlinks
    // itself as the stack unwinds; otherwise the next event would only be queued.
    probe->hook = [] { throw std::runtime_error("fault"); };
    EXPECT_THROW(probe->machine.event(evHook), std::runtime_error);
    EXPECT_EQ(probe->after(evInternal), "! ");

    // evOut is still waiting when the machine goes, so the abandoned walk must not look at the
    // queue again.
    probe->hook = [&] {
        probe->machine.event(evOut);
        probe.reset();
    };
    // Called directly, because `after()` would go on to read the log of a destroyed probe.
    probe->machine.event(evHook);
    EXPECT_FALSE(probe);
}

/// A member of a family: the states its family shares, and its own, numbered from 0 as well.
namespace family {
enum Shared { stIni, stReady };
// stWork equals stIni in number and stDone equals stReady, so only the enumeration tells them
// apart.
enum Own { stWork, stDone };
enum Event { evGo, evBack };
using States = rows::StateOf<Shared, Own>;

struct Member {
    fsm machine{tables()};
    std::string log;

    void enter() { log += "+" + std::string(machine.stateName()) + " "; }

    Tables tables() {
        using namespace rows;
        using M = Member;
        // clang-format off
        static constexpr StateRow<M, States> states[] = {
            {stIni},
            {stReady, top,     initial(stWork), &M::enter},
            {stWork,  stReady, leaf,            &M::enter},
            {stDone,  stReady, leaf,            &M::enter},
        };
        static constexpr Transition<M, States> transitions[] = {
            {stIni,  evTrans, stReady},
            {stWork, evGo,    stDone},
            {stDone, evBack,  stWork, leaving(stReady)},
        };
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};
} // namespace family

TEST(Fsm, StatesOfASharedAndAnOwnEnumerationKeepTheirNamesAndStayApart) {
    family::Member member;
    member.machine.start();
    EXPECT_EQ(member.log, "+stReady +stWork ");
    EXPECT_TRUE(member.machine.in(family::stWork));
    EXPECT_FALSE(member.machine.in(family::stIni)) << "the number of stWork, but of the shared enumeration";
    member.log.clear();
    member.machine.event(family::evGo);
    EXPECT_EQ(member.log, "+stDone ");
    EXPECT_FALSE(member.machine.in(family::stReady) && member.machine.in(family::stWork));
    member.log.clear();
    // `leaving(stReady)` extends the exit beyond stDone, hence the second entry of stReady; by
    // default it would stay active, as it did for evGo.
    member.machine.event(family::evBack);
    EXPECT_EQ(member.log, "+stReady +stWork ");
    EXPECT_EQ(member.machine.stateName(), "stWork");
}

TEST(Vornfsm, TheStartTriesTheCompletionRowsOfAncestors) {
    Probe<vornfsm> probe;
    EXPECT_EQ(probe.after(evGuarded), "");
    probe.completeB = true;
    // The entries end in stB1, yet the completion row of its parent stB is taken, which `fsm`
    // would not do.
    probe.machine.start(stB);
    EXPECT_EQ(probe.log, "+stB +stB1 -stB1 -stB +stA +stA2 +stA21 ");
}

TEST(Vornfsm, ANestedEventIsReportedAndHandledAtOnce) {
    Probe<vornfsm> probe;
    probe.machine.start(stA1);
    probe.hook = [&] {
        probe.machine.event(evOut);
        probe.log += "hook ";
    };
    testing::internal::CaptureStdout();
    EXPECT_EQ(probe.after(evHook), "-stA1 -stA +stB +stB1 hook ");
    // Sent at rest, this adds no line to the captured output, and neither stB1 nor stB has a row
    // for it.
    probe.machine.event(evOut);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "!!! FSM RECURSION ERROR in 'stA1': 1 !!!\n");
}

TEST(Chart, MalformedTablesAreFound) {
    using namespace chart;
    using States = std::vector<chart::State>;
    // The fields are id, parent and initial state. State 1 lies in 0 and 3 in 2, and each id
    // equals its index.
    const States tree{{0}, {1, 0}, {2}, {3, 2}};
    // Row fields are state, event, target, source and whether there is a guard. In the
    // out-of-reach case the exits end with state 1, so 0 stays active although target 2 lies
    // outside it; the valid first row leaves 0 as well and can reach 3. The endless case is an
    // unguarded completion row without a target, which would pass again and again.
    const struct {
        States states;
        std::vector<Row> rows;
        Fault fault;
        // An index into `states` or `rows`, whichever the fault concerns.
        std::size_t position;
    } cases[] = {
        {tree, {{1, 7, 3, 0}}, Fault::none, 0},
        {{{0}, {0}}, {}, Fault::stateListedTwice, 1},
        {{{0}, {1, unlisted}}, {}, Fault::parentNotListed, 1},
        {{{0, 1}, {1, 0}}, {}, Fault::parentsFormALoop, 0},
        {{{0, noState, unlisted}}, {}, Fault::initialStateNotListed, 0},
        {{{0, noState, 0}}, {}, Fault::initialStatesFormALoop, 0},
        {{{0}, {1, 0}, {2, noState, 1}}, {}, Fault::initialStateLiesElsewhere, 2},
        {tree, {{0, 7, unlisted}}, Fault::rowNamesAnUnlistedState, 0},
        {tree, {{1, 7, 3, 3}}, Fault::sourceIsNotActive, 0},
        {tree, {{1, 7, 2, 1}}, Fault::targetOutOfReach, 0},
        {tree, {{1, 7, 2}, {1, 7, 3}}, Fault::rowHiddenByUnguardedRow, 1},
        {tree, {{1, evTrans}}, Fault::endlessCompletion, 0},
    };
    for (const auto& c : cases) {
        const Verdict verdict = check(c.states, c.rows);
        EXPECT_EQ(verdict.fault, c.fault);
        EXPECT_EQ(verdict.position, c.position);
    }
}

} // namespace
