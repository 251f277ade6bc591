#include "ifaces/cicontrol_ifc/iregadjst.hpp"
#include "platform/vorn/interfaces/idigin.hpp"
#include "platform/vorn/objects/testing/host.hpp"
#include "platform/vorn/testing/ports.hpp"
#include "plugins/cicontrol_plugin/core/regdrive.hpp"
#include "plugins/cicontrol_plugin/test/scripted_motor.hpp"

#include <gmock/gmock.h>

extern "C" const vorn::Module* cicontrol_plugin_getmodule();

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using vorn::Dpnt;
using vorn::Spair;

TEST(RegisterDriveDistances, CompensateTheLengthAndTurnTheSkewByThePivotSide) {
    using cicontrol::driveDistances;
    const cicontrol::DriveGains gains{0.5, 2, 3};
    struct Case {
        int pivot;
        bool side, length, skew;
        double wantSide, wantLength, wantSkew;
    };
    // Corrections: side 10, length 20, skew 4.
    const Case cases[] = {
        {1, true, true, true, 10, 0.5 * 10 + 20 + 2 * 2 * 4, -2 * 3 * 4},
        {-1, true, true, true, 10, 5 + 20 - 16, +24},
        {1, true, false, true, 10, 5, -24}, // the skew term rides only on a length that applies
        {1, false, true, false, 0, 20, 0},
        {0, false, false, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const auto d = driveDistances(gains, c.pivot, {10, c.side}, {20, c.length}, {4, c.skew});
        EXPECT_EQ(d.side, c.wantSide);
        EXPECT_EQ(d.length, c.wantLength) << c.pivot << c.side << c.length << c.skew;
        EXPECT_EQ(d.skew, c.wantSkew);
    }
}

struct DriveClient {
    std::vector<std::string> calls;
    std::vector<int16_t> answers;
    iregadjst::Client port{{.cbRespond = [this](int16_t status) { answers.push_back(status); },
                            .cbActive = [this](bool on) { calls.push_back(on ? "Active 1" : "Active 0"); },
                            .cbReady = [this] { calls.push_back("Ready"); },
                            .cbFault = [this] { calls.push_back("Fault"); }},
                           vorn::Delivery::MainLoop};
    DriveClient() { test::connect(port, "adjust"); }
    int move(Dpnt pos, Spair posApply, Dpnt def, Spair defApply) {
        return test::answer(port, port.move(pos, posApply, def, defApply));
    }
    std::vector<std::string> take() {
        test::settle();
        return std::exchange(calls, {});
    }
};

struct Drive : ::testing::Test {
    test::ScriptedMotor side{"mside"}, length{"mlength"}, skew{"mskew"};
    test::Host host{*cicontrol_plugin_getmodule(), R"(
        [ciadjust.adjust]
        ScMotorSide = 1
        DefLGain = 1
        scpMotposS = "mside"
        scpMotposL = "mlength"
        scpMotdefL = "mskew"
        spAdjust = "adjust")"};
    DriveClient client;

    std::vector<std::string> moves() {
        std::vector<std::string> all;
        for (auto* m : {&side, &length, &skew})
            for (const auto& line : m->script.take())
                all.push_back(line);
        return all;
    }
};

TEST_F(Drive, MovesTheCorrectionsAndIsReadyOnlyWhenNoMotorMovesAnyMore) {
    // Length -60, width 20 (no motor), skew -20 with the pivot on side 1.
    EXPECT_EQ(client.move({0, -60}, {1, 1}, {20, -20}, {1, 1}), 0);
    EXPECT_THAT(length.script.take(), ElementsAre("gotorel -60 1"));
    EXPECT_THAT(skew.script.take(), ElementsAre("gotorel 40 1"));
    EXPECT_THAT(side.script.take(), IsEmpty());
    EXPECT_THAT(client.take(), ElementsAre("Active 1"));
    EXPECT_EQ(client.port.getActive(), true);

    length.arrive();
    EXPECT_THAT(client.take(), IsEmpty()) << "the skew motor still moves";
    skew.arrive();
    EXPECT_THAT(client.take(), ElementsAre("Active 0", "Ready"));
}

TEST_F(Drive, AnswersAMoveWithNothingToMoveAtOnceAndRefusesWhatItCannotDo) {
    EXPECT_EQ(client.move({5, 5}, {0, 0}, {5, 5}, {0, 0}), 0);
    EXPECT_THAT(client.take(), ElementsAre("Ready"));

    DriveClient other;
    EXPECT_EQ(client.move({0, 7}, {1, 1}, {0, 0}, {0, 0}), 0);
    EXPECT_EQ(other.move({0, 3}, {1, 1}, {0, 0}, {0, 0}), -1) << "busy for another client until Ready";
    length.arrive();
    EXPECT_THAT(client.take(), ElementsAre("Active 1", "Active 0", "Ready"));
    EXPECT_THAT(other.take(), ElementsAre("Active 1", "Active 0"));
    EXPECT_THAT(moves(), ElementsAre("gotorel 7 1"));

    ASSERT_TRUE(host.update("adjust", {{"scpMotposS", vorn::Str()}}));
    EXPECT_EQ(client.move({1, 0}, {1, 1}, {0, 0}, {0, 0}), -1) << "no side motor";
    EXPECT_THAT(moves(), IsEmpty());
}

TEST_F(Drive, AMotorThatRefusesFailsTheMoveAndAbortsTheOthers) {
    length.script.hold("gotorel");
    skew.script.refuse("gotorel");
    EXPECT_EQ(client.move({0, 10}, {1, 1}, {0, 5}, {1, 1}), -1);
    EXPECT_THAT(skew.script.take(), ElementsAre("gotorel -10 1"));
    EXPECT_EQ(length.aborts, 1) << "its request was withdrawn";
    length.script.release("gotorel");
    EXPECT_THAT(client.answers, ElementsAre(-1)) << "the late grant is not heard";
}

TEST_F(Drive, ADoneThatComesWhileOtherMovesAreAnsweredIsNotLost) {
    EXPECT_EQ(client.move({4, 0}, {1, 0}, {0, 0}, {0, 0}), 0);
    side.script.hold("gotorel");
    ASSERT_EQ(client.port.move({4, 6}, {1, 1}, {0, 0}, {0, 0}), 0);
    test::settle();
    side.arrive(); // the first move of the side motor ends while its second one waits
    length.arrive();
    side.script.release("gotorel");
    EXPECT_THAT(client.answers, ElementsAre(0, 0));
    side.arrive();
    const auto calls = client.take();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), "Ready");
}

TEST_F(Drive, AFaultWhileIdleGoesToTheClientWhoseMovesRanAndTheActiveFlagFollowsTheMotor) {
    EXPECT_EQ(client.move({4, 0}, {1, 0}, {0, 0}, {0, 0}), 0);
    side.setMoving(true); // told twice
    side.fail();
    EXPECT_THAT(client.take(), ElementsAre("Active 1", "Active 0", "Fault"));
    EXPECT_EQ(client.port.getActive(), false);
}

TEST_F(Drive, ThePivotInputTurnsTheSkew) {
    bool pivotSet = false;
    idigin::Server pivot{{.getState = [&] { return pivotSet; }}};
    test::serveAt(pivot, "pivot");
    ASSERT_TRUE(host.update("adjust", {{"scpScMotSide", vorn::Str("pivot")}}));
    test::settle();
    EXPECT_EQ(client.move({0, 0}, {0, 0}, {0, 5}, {0, 1}), 0);
    skew.arrive();
    EXPECT_THAT(skew.script.take(), ElementsAre("gotorel 10 1")) << "clear: pivot -1";
    EXPECT_TRUE(host.traced(".spAdjust_move(): scpScMotSide is open."));
}

} // namespace
