#include "ifaces/vistral_ifc/ischedule.hpp"
#include "plugins/common/testing/press_host.hpp"
#include "plugins/common/testing/process_owner.hpp"
#include "plugins/vistral_plugin/classes.hpp"

#include <gmock/gmock.h>

namespace {

using testing::ElementsAre;
using testing::IsEmpty;

/// A worker of the scheduler: its requests return their answers, and its callbacks go to a log shared by all.
struct Worker {
    Worker(vorn::Str name, vorn::Mstr& log) : name(std::move(name)), log(log) { test::connect(port, "autoctrl"); }

    int schedule() { return test::answer(port, port.schedule()); }
    int terminate() { return test::answer(port, port.terminate()); }

    vorn::Str name;
    vorn::Mstr& log;
    ischedule::Client port{
        {.cbStartAssign = [this] { log.push_back("start " + name); },
         .cbState = [this](std::int16_t state) { log.push_back(name + " state " + std::to_string(state)); },
         .cbWork = [this] { log.push_back(name + " work"); }}};
};

/// The scheduler over the real process coordination, where "rival" suspends its process "Auto".
struct Autoctrl : testing::Test {
    Autoctrl() {
        host.add(vorn::Module{"auto", {class_autoctrl}});
        host.configure(R"([autoctrl.sched]
            AutoCtrl = "autoctrl"
            CopCtrl = "copctrl"
            AutoCtrlProc = ["Auto", ""])");
    }

    /// The turns assigned since the last call.
    vorn::Mstr starts() {
        test::settle();
        vorn::Mstr found;
        for (const vorn::Str& line : std::exchange(log, {}))
            if (line.starts_with("start "))
                found.push_back(line);
        return found;
    }

    test::PressHost host{R"([System.CopDepend]
        rows = [{Proc = ["rival", ""], RelProc = ["Auto", ""], RelState = 3}])"};
    vorn::Mstr log;
};

TEST_F(Autoctrl, ANewWorkerIsEnabledAtOnceAndTwoWorkersTakeTurns) {
    Worker a{"A", log}, b{"B", log};
    EXPECT_EQ(a.port.getState(), ischedule::State::Enabled);
    EXPECT_EQ(test::processState({"Auto", ""}), "Idle 2");

    ASSERT_EQ(a.schedule(), 0);
    EXPECT_THAT(starts(), ElementsAre("start A"));
    EXPECT_EQ(test::processState({"Auto", ""}), "Ready 2");
    ASSERT_EQ(b.schedule(), 0);
    EXPECT_THAT(starts(), IsEmpty()); // A keeps its turn until it schedules again
    EXPECT_EQ(a.port.getWork(), 2);

    ASSERT_EQ(a.schedule(), 0);
    ASSERT_EQ(b.schedule(), 0);
    EXPECT_THAT(starts(), ElementsAre("start B", "start A"));
}

TEST_F(Autoctrl, ALoneWorkerKeepsTheTurnAndItsTerminateHaltsTheProcess) {
    Worker a{"A", log};
    ASSERT_EQ(a.schedule(), 0);
    ASSERT_EQ(a.schedule(), 0);
    EXPECT_THAT(starts(), ElementsAre("start A", "start A"));

    ASSERT_EQ(a.terminate(), 0);
    test::settle();
    EXPECT_EQ(test::processState({"Auto", ""}), "Idle 2");
    EXPECT_THAT(log, ElementsAre("A work"));

    ASSERT_EQ(a.schedule(), 0); // and the next schedule runs it again
    EXPECT_THAT(starts(), ElementsAre("start A"));
    EXPECT_EQ(test::processState({"Auto", ""}), "Ready 2");
}

TEST_F(Autoctrl, ASuspensionWaitsUntilEveryWorkerHasGivenBackItsTurnOnce) {
    Worker a{"A", log}, b{"B", log};
    ASSERT_EQ(a.schedule(), 0);
    ASSERT_EQ(b.schedule(), 0);
    starts();

    test::ProcessOwner rival;
    EXPECT_EQ(rival.begin({"rival", ""}, true), test::waiting);
    test::settle();
    EXPECT_EQ(a.port.getState(), ischedule::State::Suspended);
    ASSERT_EQ(a.schedule(), 0);
    EXPECT_EQ(rival.status(), test::waiting);
    ASSERT_EQ(b.terminate(), 0);
    test::settle();
    EXPECT_EQ(rival.status(), 0);
    EXPECT_EQ(test::processState({"Auto", ""}), "Suspend 1");

    ASSERT_EQ(rival.halt(), 0);
    EXPECT_THAT(starts(), ElementsAre("start A")); // the one that still wants work goes on
    EXPECT_EQ(test::processState({"Auto", ""}), "Ready 2");
    EXPECT_EQ(b.port.getState(), ischedule::State::Enabled);
}

TEST_F(Autoctrl, AWorkerThatDetachesGivesUpItsTurn) {
    Worker b{"B", log};
    {
        Worker a{"A", log};
        ASSERT_EQ(a.schedule(), 0);
        ASSERT_EQ(b.schedule(), 0);
        EXPECT_THAT(starts(), ElementsAre("start A"));
    }
    EXPECT_THAT(starts(), ElementsAre("start B"));
    EXPECT_EQ(b.port.getWork(), 1);
    ASSERT_EQ(b.terminate(), 0);
    test::settle();
    EXPECT_EQ(test::processState({"Auto", ""}), "Idle 2");
}

} // namespace
