/*
 * Tests the Ccm component, which drives two processes and a line camera as one group and offers
 * that group to clients through a single port. Requests go in through a recording client; the
 * scripted processes a and b and the camera write down what reaches them. A scripted server
 * answers by itself unless its holds flag is set, in which case the test lets each answer out with
 * release. Processes change state only when a test reports it, so the test decides which of the
 * two is slower. A step shows an odd state while it runs and an even one once settled; 0 is off
 * and 11 is shown while stopping.
 */
#include "zel/src/ccm/control/ccm.hpp"

#include "zel/src/ccm/common/testing/peers.hpp"

#include <gmock/gmock.h>

namespace zel::ccm {
namespace {

using namespace izelctrl;
using testing::answer;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using vorn::cltpctxt;
using vorn::Drect;

/// Changes its state only when the test says so.
struct Process : testing::ScriptedServer<Server> {
    explicit Process(const std::string& address) {
        // Builds a handler that joins the request name and its arguments into one text. Nothing is
        // put between the parts, hence the blank at the end of "start ": an argument of 2.5 is
        // recorded as "start 2.5". The handler keeps only the pointer to the name, so the name has
        // to be a string literal.
        const auto note = [this](const char* request) {
            return [this, request](const cltpctxt& client, const auto&... argument) {
                std::ostringstream text;
                ((text << request) << ... << argument);
                receive(client, text.str());
            };
        };
        serve(address, {.getState = [this] { return state; },
                        .getAnchor = [this] { return anchor; },
                        .setAnchor = note("setAnchor"),
                        .start = note("start "),
                        .stop = note("stop"),
                        .format_stabilize = note("format_stabilize"),
                        .format_train = note("format_train"),
                        .format_shift = note("format_shift"),
                        .subformat_train = note("subformat_train"),
                        .inspection_start = note("inspection_start")});
    }

    // The state is stored before the callback goes out, because cbState carries no value and the
    // new state can only be read through getState. Tests that assign state directly send no
    // callback; they prepare what a peer finds when it connects.
    void report(int16_t next) {
        state = next;
        cbState();
        test::settle();
    }

    void reportAnchor(const Drect& next) {
        anchor = next;
        cbAnchor();
        test::settle();
    }

    // Sends a single row whose range is one unit wide: left = 20 gives {20, 0, 21, 1}. Different
    // left values let a test tell which process, and which of several reports, a combined row came
    // from.
    void reportReference(uint32_t format, double left) {
        vorn::Mrcrd rows(rdfRefdata());
        rows.append().set(Refdata::FormatId, format).set(Refdata::IpmRange, {left, 0, left + 1, 1});
        cbReference(Reference{rows});
        test::settle();
    }

    int16_t state = State::Off;
    Drect anchor;
};

struct LineCamera : testing::ScriptedServer<ilinecam::Server> {
    LineCamera() {
        serve("linecam",
              {.reset_rev_comp = [this](const cltpctxt& client) { receive(client, "reset_rev_comp"); },
               .enable_outp = [this](const cltpctxt& client, bool on) { receive(client, on ? "on" : "off"); },
               .reset_line_cnt = [this](const cltpctxt& client) { receive(client, "reset_line_cnt"); }});
    }
};

// Leaves the component uncreated, so that a test can first set the states of the peers or close
// them. ccm stays null until create() has run.
struct CcmStartUp : ::testing::Test {
    void create() {
        // The client connects before the component exists, so it also hears the very first "open".
        client.connect("ctrl", {.cbState = [this](int16_t state) { client.heard.push_back(std::to_string(state)); },
                                .cbAnchor = [this] { client.heard.push_back("anchor"); },
                                .cbReference =
                                    [this](const Reference& combined) {
                                        client.heard.push_back("reference");
                                        reference = combined.Data;
                                    }});
        // The order of this list matters: combined references put the range of A before that of B,
        // whichever process reports first.
        ccm = &rig.create<Ccm>("ccm", {{"spZelCtrl", "ctrl"},
                                       {"scpLinecam", "linecam"},
                                       {"mcpIpmCtrl", vorn::Mstrpair{{"A", "a"}, {"B", "b"}}},
                                       {"JobDataBase", "default"}});
    }

    // Settles first, so that a command sent just before gets through before the processes report
    // its effect.
    void bothReport(int16_t state) {
        test::settle();
        a.report(state);
        b.report(state);
    }

    testing::Rig rig;
    Process a{"a"}, b{"b"};
    LineCamera camera;
    testing::RecordingClient<Client> client;
    vorn::Mrcrd reference;
    Ccm* ccm = nullptr;
};

struct CcmTest : CcmStartUp {
    // A command without arguments and the settled state it leads to. While it runs the client sees
    // the number just below, so format_train shows 5 and then 6.
    struct Step {
        const char* name;
        int (Client::*send)();
        int16_t reaches;
    };
    // runTo walks this table from the top and breaks at the first entry beyond its target, so
    // reaches has to rise from entry to entry.
    static constexpr Step steps[] = {{"format_stabilize", &Client::format_stabilize, 4},
                                     {"format_train", &Client::format_train, 6},
                                     {"subformat_train", &Client::subformat_train, 8},
                                     {"inspection_start", &Client::inspection_start, 10}};

    CcmTest() {
        // The "open" heard while the component comes up is dropped, so that a test sees only the
        // effects of its own calls.
        create();
        forget();
    }

    /// From Off to a settled state.
    void runTo(int16_t state) {
        // start takes an argument and so has no entry in the table; it leads to 2. For a target of
        // 6 the loop then sends format_stabilize and format_train and breaks at subformat_train,
        // since 8 is above 6.
        client.start(0);
        bothReport(2);
        for (const Step& step : steps) {
            if (step.reaches > state)
                break;
            (client.*step.send)();
            bothReport(step.reaches);
        }
        // ASSERT_EQ leaves the function with a plain return, which is why runTo has to stay void.
        // An odd target fails here, because the loop ends in settled states only.
        ASSERT_EQ(client.getState(), state);
        forget();
    }

    // Empties the records only. Flags such as holds, the status and answers still owed stay as
    // they are.
    void forget() {
        for (testing::Heard* heard : {&a.heard, &b.heard, &camera.heard, &client.heard})
            heard->clear();
    }
};

TEST_F(CcmStartUp, OpensOnlyWhenAllPeersAreThereAndRunningProcessesAreStopped) {
    a.state = b.state = State::Inspecting;
    b.close();
    camera.close();
    create();
    b.setUp(true);
    // Both processes are there now, but the camera is still missing, so nobody is stopped yet.
    EXPECT_THAT(a.heard, IsEmpty());

    // Holding the camera's answer shows the order: the camera is turned off first, and the
    // processes get their stop only after it has answered.
    camera.holds = true;
    camera.setUp(true);
    EXPECT_THAT(camera.heard, ElementsAre("off"));
    EXPECT_THAT(a.heard, IsEmpty());
    camera.release();
    EXPECT_THAT(a.heard, ElementsAre("stop"));
    EXPECT_THAT(b.heard, ElementsAre("stop"));

    a.report(0);
    EXPECT_THAT(client.news(), IsEmpty());
    b.report(0);
    EXPECT_THAT(client.news(), ElementsAre("open"));
    EXPECT_EQ(client.getState(), 0);
    // The log names the process by its configured key B, not by its address b.
    EXPECT_TRUE(rig.log.contains("DEBUG:\tCcmSvrRep.CcmSvrRep() name=CCMipmsvr_B"));
}

// b is already on its way to off, so it gets no stop of its own; the port just stays closed until
// b reports 0.
TEST_F(CcmStartUp, AProcessThatIsStoppingIsOnlyWaitedFor) {
    b.state = State::PrepOff;
    create();
    EXPECT_FALSE(client.isopen());
    b.report(0);
    EXPECT_TRUE(client.isopen());
    EXPECT_THAT(b.heard, IsEmpty());
}

TEST_F(CcmTest, StartResetsTheCameraAndTurnsItOnOnlyWhenAllProcessesRun) {
    // Two camera resets come before the start, and each answer is held. After the first release
    // the processes have still heard nothing; after the second both get their start.
    camera.holds = true;
    client.start(2.5);
    EXPECT_THAT(client.news(), ElementsAre("1"));
    camera.release();
    EXPECT_THAT(a.heard, IsEmpty());
    camera.release();
    EXPECT_THAT(a.heard, ElementsAre("start 2.5"));
    EXPECT_THAT(b.heard, ElementsAre("start 2.5"));

    a.report(2);
    EXPECT_THAT(camera.heard.take(), ElementsAre("reset_line_cnt", "reset_rev_comp"));
    b.report(2);
    EXPECT_THAT(camera.heard, ElementsAre("on"));
    // Both processes run by now, yet the client gets its answer and state 2 only when the camera
    // has confirmed that it is on.
    EXPECT_THAT(client.news(), IsEmpty());
    camera.release();
    EXPECT_THAT(client.news(), ElementsAre("answer 0", "2"));
}

TEST_F(CcmTest, EachStepIsAnsweredByTheProcessesAndSettlesWithTheSlowerOne) {
    runTo(2);
    // format_train is sent twice because it may be repeated from its own settled state, 6.
    for (const Step& step : {steps[0], steps[1], steps[1], steps[2], steps[3]}) {
        (client.*step.send)();
        EXPECT_THAT(client.news(), ElementsAre(std::to_string(step.reaches - 1), "answer 0"));
        EXPECT_THAT(b.heard.take(), ElementsAre(step.name));
        // The slower process decides. In the first round a reports 3 and b 4, which is no news for
        // the client; 4 follows when a gets there too.
        a.report(step.reaches - 1);
        b.report(step.reaches);
        EXPECT_THAT(client.news(), IsEmpty());
        a.report(step.reaches);
        EXPECT_THAT(client.news(), ElementsAre(std::to_string(step.reaches)));
    }
}

TEST_F(CcmTest, RequestsOutOfTheirStateReachNobody) {
    // Stopping a group that is off succeeds without any traffic, while the other requests tried
    // here are refused with -1.
    EXPECT_EQ(answer(client, client.stop()), 0);
    EXPECT_EQ(answer(client, client.setAnchor({})), -1);
    EXPECT_THAT(a.heard, IsEmpty());
    runTo(2);
    EXPECT_EQ(answer(client, client.start(0)), -1);
    // steps[0] is left out, since format_stabilize is the one step of the table that state 2
    // permits.
    for (const Step& step : {steps[1], steps[2], steps[3]})
        EXPECT_EQ(answer(client, (client.*step.send)()), -1) << step.name;
    EXPECT_EQ(answer(client, client.format_shift({1, 2})), -1);
    EXPECT_EQ(answer(client, client.subformat_shift(1)), -1);
    EXPECT_EQ(answer(client, client.reference_set({})), -1);
    EXPECT_THAT(a.heard, IsEmpty());
    EXPECT_EQ(client.getState(), 2);
    EXPECT_TRUE(rig.log.contains("WARNING:\tccm.format_train() no effect in:2"));
}

TEST_F(CcmTest, OneRefusalFailsACommandAndTheNextClientWaitsItsTurn) {
    runTo(6);
    testing::RecordingClient<Client> other;
    other.connect("ctrl");
    // a refuses at once while b still owes its answer. The command stays undecided until both have
    // answered, so the client hears nothing yet.
    a.status = -1;
    b.holds = true;
    client.format_shift({1, 2});
    EXPECT_THAT(client.news(), IsEmpty());
    other.setAnchor({1, 2, 3, 4});
    EXPECT_THAT(other.news(), ElementsAre("open"));
    EXPECT_THAT(a.heard.take(), ElementsAre("format_shift(1, 2)"));

    // Has to be reset before the release, because b's answer lets the waiting setAnchor out to the
    // processes and a would refuse that one as well.
    a.status = 0;
    b.release();
    EXPECT_THAT(client.news(), ElementsAre("answer -1"));
    EXPECT_THAT(a.heard, ElementsAre("setAnchor(1, 2, 3, 4)"));

    // The request of a client that has gone still runs to its end: reference_query is answered
    // only after b has answered the setAnchor.
    other.abort();
    client.reference_query();
    EXPECT_THAT(client.news(), IsEmpty());
    b.release();
    EXPECT_THAT(client.news(), ElementsAre("answer 0"));
    EXPECT_THAT(other.news(), IsEmpty());
}

TEST_F(CcmTest, StopReopensThePortWithoutAnchorAndReference) {
    runTo(10);
    a.reportAnchor({1, 2, 3, 4});
    b.reportAnchor({1, 2, 3, 4});
    a.reportReference(5, 0);
    b.reportReference(5, 1);
    EXPECT_THAT(client.news(), ElementsAre("anchor", "reference"));
    EXPECT_EQ(client.getAnchor(), (Drect{1, 2, 3, 4}));

    // With the camera's answer held, the stop is already answered, but the port closes and reopens
    // only once the camera has confirmed "off".
    camera.holds = true;
    client.stop();
    bothReport(0);
    EXPECT_THAT(client.news(), ElementsAre("11", "answer 0"));
    EXPECT_THAT(camera.heard, ElementsAre("off"));
    camera.release();
    EXPECT_THAT(client.news(), ElementsAre("close", "open"));
    EXPECT_THAT(a.heard, ElementsAre("stop"));
    EXPECT_EQ(client.getState(), 0);
    // Both processes still hold {1, 2, 3, 4}, so the empty anchor comes from the component and not
    // from them.
    EXPECT_EQ(client.getAnchor(), Drect{});
    EXPECT_EQ(answer(client, client.reference_query()), 0);
    EXPECT_THAT(client.reference_query_readres(), IsEmpty());
}

TEST_F(CcmTest, StopIsAnsweredAlsoWhenTheCameraIsFasterThanTheProcesses) {
    for (const int status : {0, -1}) {
        // b still holds its answers from the first round; the group could not be brought up and
        // stopped the same way again without this.
        b.holds = false;
        runTo(2);
        b.holds = true;
        client.stop();
        EXPECT_THAT(client.news(), ElementsAre("11"));
        // A refused stop hands its -1 to the client, but the port reopens all the same once both
        // processes report 0.
        b.release(status);
        bothReport(0);
        EXPECT_THAT(client.news(), ElementsAre(fmt::format("answer {}", status), "close", "open"));
    }
}

TEST_F(CcmTest, ReferencesAreCombinedOncePerFormatInTheConfiguredOrder) {
    // Format 5 is complete only when both have reported it. Format 4 has no partner from b and
    // format 6 none from a. The second report of 5 from a causes no further callback, and its
    // range starting at 11 does not replace the one starting at 10.
    b.reportReference(5, 20);
    a.reportReference(4, 10);
    EXPECT_THAT(client.news(), IsEmpty());
    a.reportReference(5, 10);
    a.reportReference(5, 11);
    b.reportReference(6, 21);
    EXPECT_THAT(client.news(), ElementsAre("reference"));
    EXPECT_THAT(reference.column(Refdata::IpmRange), ElementsAre(Drect{10, 0, 11, 1}, Drect{20, 0, 21, 1}));
    answer(client, client.reference_query());
    EXPECT_EQ(client.reference_query_readres(), reference);
}

TEST_F(CcmTest, AJobChangeAdoptsTheRunningGroupButALostCameraStopsIt) {
    runTo(10);
    // Committing the value already in force is no change, so the port stays open.
    rig.commit(*ccm, {{"JobDataBase", "default"}});
    EXPECT_THAT(client.news(), IsEmpty());
    rig.commit(*ccm, {{"JobDataBase", "labels"}});
    EXPECT_THAT(client.news(), ElementsAre("close", "open"));
    EXPECT_EQ(client.getState(), 10);
    EXPECT_THAT(camera.heard, IsEmpty());

    camera.setUp(false);
    camera.setUp(true);
    // No "open" follows, because the processes are still at 10 and have yet to report 0.
    EXPECT_THAT(client.news(), ElementsAre("close"));
    EXPECT_THAT(a.heard, ElementsAre("stop"));
}

TEST_F(CcmTest, ALostProcessFailsItsCommandAndItsReturnStopsTheOthers) {
    runTo(10);
    b.holds = true;
    client.setAnchor({});
    test::settle();
    // b goes away while it owes the answer to setAnchor. The command then ends with -1, and the
    // client gets that before the port closes.
    b.setUp(false);
    EXPECT_THAT(client.news(), ElementsAre("answer -1", "close"));

    forget();
    a.holds = true;
    // b comes back off while a is still inspecting, so only a has to be stopped.
    b.state = State::Off;
    b.setUp(true);
    EXPECT_THAT(a.heard, ElementsAre("stop"));
    EXPECT_THAT(b.heard, IsEmpty());
    a.report(0);
    a.release();
    EXPECT_THAT(client.news(), ElementsAre("open"));
    EXPECT_EQ(client.getState(), 0);
}

/// A process that goes away and comes back in the state it had; the multi-inspection has meanwhile cleared its
/// references, which only a line that was inspecting needs.
struct ReturningProcess : CcmTest, ::testing::WithParamInterface<std::pair<int16_t, bool>> {};

TEST_P(ReturningProcess, IsTakenUpAgainUnlessTheLineWasInspecting) {
    const auto [state, stops] = GetParam();
    runTo(state);
    b.setUp(false);
    b.setUp(true);
    test::settle();
    // Short of inspecting, the group is taken over as it stands and the camera is not touched.
    if (!stops) {
        EXPECT_THAT(camera.heard, IsEmpty());
        EXPECT_THAT(client.news(), ElementsAre("close", "open"));
        EXPECT_EQ(client.getState(), state);
        return;
    }
    EXPECT_THAT(camera.heard, ElementsAre("off"));
    EXPECT_THAT(a.heard, ElementsAre("stop"));
    EXPECT_THAT(b.heard, ElementsAre("stop"));
    bothReport(State::Off);
    EXPECT_THAT(client.news(), ElementsAre("close", "open"));
    EXPECT_EQ(client.getState(), State::Off);
}

INSTANTIATE_TEST_SUITE_P(States, ReturningProcess,
                         ::testing::Values(std::pair{State::SubformatAligned, false},
                                           std::pair{State::Inspecting, true}));

TEST_F(CcmTest, ARefusedStartFailsAndLeavesTheGroupOff) {
    b.holds = true;
    client.start(0);
    test::settle();
    // a already runs when b refuses, so a has to be stopped again.
    a.report(2);
    b.release(-1);
    EXPECT_THAT(client.news(), ElementsAre("1", "answer -1", "close"));
    EXPECT_THAT(a.heard, ElementsAre("start 0", "stop"));
    a.report(0);
    EXPECT_THAT(camera.heard, ElementsAre("reset_line_cnt", "reset_rev_comp", "off"));

    b.holds = false;
    runTo(2);
}

TEST_F(CcmTest, TheNextCommandWaitsForAProcessThatStillOwesItsAnswerToTheStart) {
    b.holds = true;
    // State 2 is reached although b's answer to the start is still held, since the state follows
    // the reports and not the answers.
    runTo(2);
    client.format_stabilize();
    EXPECT_THAT(client.news(), IsEmpty());
    b.holds = false;
    b.release();
    EXPECT_THAT(client.news(), ElementsAre("3", "answer 0"));
    EXPECT_THAT(b.heard, ElementsAre("format_stabilize"));
}

TEST_F(CcmTest, ACommandThatReachesNoProcessFails) {
    runTo(2);
    client.format_stabilize();
    ccm->detachPorts(); // closed at once, but the component hears of that only after the command
    EXPECT_THAT(client.news(), ::testing::Contains("answer -1"));
    EXPECT_TRUE(rig.log.contains("ERROR:\tccm.format_stabilize() failed"));
    ccm->attachPorts();
    // The processes still stand at 2 and have to report 0 before runTo can begin from off.
    bothReport(0);
    runTo(4);
}

TEST_F(CcmTest, ACameraErrorEndsTheStart) {
    camera.holds = true;
    client.start(0);
    test::settle();
    // The first reset fails with 1. No process has been started yet, so there is none to wait for
    // and the port reopens at once.
    camera.release(1);
    camera.release();
    EXPECT_THAT(client.news(), ElementsAre("1", "close", "open"));
    EXPECT_THAT(a.heard, IsEmpty());
}

TEST_F(CcmTest, TheCameraIsTurnedOffEvenWhileItOwesAnAnswer) {
    client.start(0);
    test::settle();
    camera.holds = true;
    bothReport(2);
    // Kept so that exactly this held "on" can be answered later, after the component has moved on
    // to turning the camera off.
    const cltpctxt turningOn = camera.caller;
    forget();

    rig.commit(*ccm, {{"JobDataBase", "labels"}});
    turningOn.respond(0);
    test::settle();
    // The late answer to "on" must not pass for the answer to "off": the processes get their stop
    // only after the second one.
    EXPECT_THAT(camera.heard, ElementsAre("off"));
    EXPECT_THAT(a.heard, IsEmpty());
    camera.release();
    EXPECT_THAT(a.heard, ElementsAre("stop"));
}

} // namespace
} // namespace zel::ccm
