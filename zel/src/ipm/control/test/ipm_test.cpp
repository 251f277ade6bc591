/*
 * Drives the control through its client ports while two stub servers play the alignment and the
 * inspection. The stubs log incoming requests in asked, and the first client logs state changes in
 * states, so a test compares whole sequences. With holds set, the alignment's answers wait for
 * release, which lets commands pile up behind one call. A test starts in state 0 with both logs
 * empty and climbs with reach.
 */
#include "zel/src/frmw/testing/rig.hpp"
#include "zel/src/ipm/control/ipm.hpp"

#include <gmock/gmock.h>

namespace zel::ipm {
namespace {

using testing::answer;
using vorn::cltpctxt;
using Lines = std::vector<std::string>;
using States = std::vector<int16_t>;
using Client = izelctrl::Client;

/// The control between a stub alignment, which can hold its answers, and a stub inspection.
struct IpmTest : ::testing::Test {
    // The alignment alone leaves the control closed; with the inspection it opens, stops both and
    // passes through 11 to 0. The exchanges empty the logs of this prelude.
    IpmTest() {
        alignment.provide("alg");
        inspection.provide("isp");
        rig.create<Ipm>("ipm", {{"spZelCtrl", "ctrl"}, {"scpAlgCtrl", "alg"}, {"scpIspActive", "isp"}});
        ctrl.attach("ctrl");
        second.attach("ctrl");
        alignment.open();
        test::settle();
        EXPECT_FALSE(ctrl.isopen());
        inspection.open();
        test::settle();
        EXPECT_EQ(std::exchange(asked, {}), (Lines{"stop", "isp stop"}));
        EXPECT_EQ(std::exchange(states, {}), (States{11, 0}));
    }

    // Keeps just the latest context, so a held request must be released before the next one
    // arrives.
    void take(const cltpctxt& client, std::string request) {
        asked.push_back(std::move(request));
        caller = client;
        if (!holds)
            client.respond(0);
    }

    void release(int status) {
        caller.respond(status);
        test::settle();
    }

    // The new state is announced before the answer. A nonzero ispStatus leaves ispState at 0.
    void switchInspection(const cltpctxt& client, bool on) {
        asked.emplace_back(on ? "isp start" : "isp stop");
        ispState = on && ispStatus == 0;
        inspection.cbState();
        client.respond(ispStatus);
    }

    int run(int sent) {
        const int status = answer(ctrl, sent);
        test::settle();
        return status;
    }

    /// Takes the next step on the way to inspecting.
    void advance() {
        // Each case takes the step that leaves its state; in 5 the stub reports refState 2 instead
        // of a command being sent. Other states take no step.
        switch (*ctrl.getState()) {
        case 0: run(ctrl.start(2.5)); break;
        case 2: run(ctrl.format_stabilize()); break;
        case 4: run(ctrl.format_train()); break;
        case 5: refState = 2, alignment.cbRefState(), test::settle(); break;
        case 6: run(ctrl.subformat_train()); break;
        case 8: run(ctrl.inspection_start()); break;
        }
    }

    // Six steps lead from 0 to 10, through 2, 4, 5, 6 and 8. The walk only climbs, so a lower
    // target needs a stop first.
    void reach(int16_t state) {
        for (int step = 0; step < 6 && ctrl.getState() != state; ++step)
            advance();
        ASSERT_EQ(ctrl.getState(), state);
    }

    Lines asked;
    States states;
    cltpctxt caller;
    bool holds = false;
    int16_t ctrlState = 0, refState = 0, ispState = 0, ispStatus = 0;
    vorn::Drect anchor;
    std::vector<vorn::Mrcrd> references;

    ialgctrl::Server alignment{{
        .getCtrlState = [this] { return ctrlState; },
        .getRefState = [this] { return refState; },
        .getAnchor = [this] { return anchor; },
        .setAnchor = [this](const cltpctxt& c, const vorn::Drect& r) { take(c, fmt::format("anchor {}", r.x1)); },
        .start = [this](const cltpctxt& c, double x) { take(c, fmt::format("start {}", x)); },
        .stop = [this](const cltpctxt& c) { take(c, "stop"); },
        .format_shift = [this](const cltpctxt& c, vorn::Dpnt by) { take(c, fmt::format("shift {}", by.y)); },
        .reference_cmd = [this](const cltpctxt& c, int16_t cmd) { take(c, fmt::format("reference {}", cmd)); },
    }};
    iipmenable::Server inspection{{.getState = [this] { return ispState; },
                                   .start = [this](const cltpctxt& c) { switchInspection(c, true); },
                                   .stop = [this](const cltpctxt& c) { switchInspection(c, false); }}};
    // Declared after the stubs and before the clients, so it is destroyed while the stubs and the
    // logs they write to still exist.
    testing::Rig rig;
    Client ctrl{{.cbState = [this](int16_t state) { states.push_back(state); },
                 .cbReference = [this](const izelctrl::Reference& r) { references.push_back(r.Data); }}};
    Client second;
};

TEST_F(IpmTest, WalksFromOffToInspectingAndBack) {
    reach(6);
    EXPECT_EQ(run(ctrl.format_shift({0, 1.5})), 0);
    EXPECT_EQ(run(ctrl.format_train()), 0);
    reach(10);
    ctrlState = 1;
    alignment.cbCtrlState();
    EXPECT_EQ(run(ctrl.stop()), 0);
    EXPECT_EQ(ctrl.getState(), 11) << "the alignment still runs";
    ctrlState = 0;
    alignment.cbCtrlState();
    test::settle();
    // The second 5, 6 comes from the training sent in state 6: refState is still 2, so 5 passes
    // without another step.
    EXPECT_EQ(states, (States{1, 2, 4, 5, 6, 5, 6, 7, 8, 9, 10, 11, 0}));
    EXPECT_EQ(asked, (Lines{"start 2.5", "reference 2", "shift 1.5", "reference 2", "reference 2", "isp start", "stop",
                            "isp stop"}));
}

TEST_F(IpmTest, RefusesEveryCommandOutsideItsStates) {
    const std::pair<std::function<int()>, std::set<int>> commands[] = {
        {[&] { return ctrl.start(0); }, {0}},
        {[&] { return ctrl.format_stabilize(); }, {2}},
        {[&] { return ctrl.format_train(); }, {4, 6}},
        {[&] { return ctrl.format_shift({}); }, {6}},
        {[&] { return ctrl.subformat_train(); }, {6}},
        {[&] { return ctrl.inspection_start(); }, {8}},
        {[&] { return ctrl.setAnchor({}); }, {2, 4, 5, 6, 8, 10}},
        {[&] { return ctrl.subformat_shift(1); }, {}},
        {[&] { return ctrl.reference_set({}); }, {}},
    };
    EXPECT_EQ(run(ctrl.stop()), 0);
    // In climbing order, because reach cannot go back.
    for (const int16_t state : {0, 2, 4, 5, 6, 8, 10}) {
        reach(state);
        asked.clear();
        // The short circuit keeps allowed commands from being sent, since they could change the
        // state or the log.
        for (const auto& [send, allowed] : commands)
            EXPECT_TRUE(allowed.contains(state) || run(send()) == -1) << state;
        EXPECT_EQ(ctrl.getState(), state);
        EXPECT_EQ(asked, Lines{});
    }
}

// The client gets 0 for both commands while the alignment still owes its answer to the start.
// State 2 is skipped because the stop is already pending when that answer comes.
TEST_F(IpmTest, AStopWaitsBehindTheUnansweredStart) {
    holds = true;
    EXPECT_EQ(run(ctrl.start(1.5)), 0);
    EXPECT_EQ(run(ctrl.stop()), 0);
    release(0);
    EXPECT_EQ(asked, (Lines{"start 1.5", "stop"})) << "the start's answer is not the stop's";
    release(0);
    EXPECT_EQ(states, (States{1, 11, 0}));
}

TEST_F(IpmTest, AFailedStartOfTheAlignmentStillReachesUnaligned) {
    holds = true;
    EXPECT_EQ(run(ctrl.start(1.5)), 0);
    release(-1);
    EXPECT_EQ(ctrl.getState(), 2) << "the central control waits for this state";
    EXPECT_EQ(states, (States{1, 2}));
}

TEST_F(IpmTest, EachCommandGetsItsOwnAnswer) {
    holds = true;
    EXPECT_EQ(run(ctrl.start(1.5)), 0);
    // Sent without waiting, so the anchor queues behind the start, and the second client's command
    // behind the anchor.
    ctrl.setAnchor({0, 0, 7.5, 7});
    second.format_stabilize();
    test::settle();
    release(0);
    EXPECT_EQ(asked.back(), "anchor 7.5");
    EXPECT_EQ(ctrl.getState(), 2);
    EXPECT_FALSE(ctrl.isready() || second.isready());
    // Answers the anchor: -1 goes to the first client, and the waiting format_stabilize then moves
    // the state from 2 to 4.
    release(-1);
    EXPECT_EQ(ctrl.retval(), -1);
    EXPECT_EQ(ctrl.getState(), 4) << "the second client's turn";

    holds = false;
    EXPECT_EQ(run(ctrl.stop()), 0);
    reach(8);
    ispStatus = -1;
    EXPECT_EQ(run(ctrl.inspection_start()), -1);
    EXPECT_EQ(ctrl.getState(), 9);
}

TEST_F(IpmTest, RelaysAnchorAndReferenceAndStartsAfreshAfterLosingTheAlignment) {
    reach(4);
    anchor = {1, 2, 3, 4};
    vorn::Mrcrd reference(ialgctrl::rdfRefdata());
    reference.append().set(ialgctrl::Refdata::FormatId, 9);
    alignment.cbAnchor();
    alignment.cbReference(reference);
    test::settle();
    EXPECT_EQ(ctrl.getAnchor(), anchor);
    EXPECT_EQ(references, std::vector{reference});
    // The stub has no handler for a query; the control answers with the record it kept from
    // cbReference.
    EXPECT_EQ(run(ctrl.reference_query()), 0);
    EXPECT_EQ(ctrl.reference_query_readres(), reference);

    // Leaves a reference command unanswered when the alignment closes. The final climb to 10 shows
    // that it does not block later commands.
    holds = true;
    ctrl.format_train();
    test::settle();
    alignment.close();
    test::settle();
    EXPECT_FALSE(ctrl.isopen());

    holds = false;
    states.clear();
    // The inspection has stayed open, so this alone reopens the control.
    alignment.open();
    test::settle();
    EXPECT_EQ(states, (States{11, 0}));
    EXPECT_EQ(run(ctrl.reference_query()), 0);
    EXPECT_TRUE(ctrl.reference_query_readres().empty());
    reach(10);
}

} // namespace
} // namespace zel::ipm
